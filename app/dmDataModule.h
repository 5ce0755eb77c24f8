#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "cd/CompactDisc.h"

class QLineEdit;
class TAudio;
class TCatalogueLock;
class TDiscLookup;
class TEmail;
class TRAEncoder;

namespace cassette {
class TCassetteOutput;
}

namespace compressed {
class TCompressedOutput;
}

namespace cd {
class TQDB;
}

namespace discinfo {
struct AlbumData;
}

namespace realaudio {
class TRealAudioOutput;
}

namespace run {
class TEngine;
}

namespace verify {
class TCopyVerifier;
}

namespace wave {
class TWaveOutput;
}

namespace widgets {
class TBrowseFolder;
class TSortGrid;
} // namespace widgets

// The data module: the program's non-visual components that the windows share (the CD
// device, the catalogue, the lookup, the components the tool windows configure) and the run
// engine with its outputs, which the control panel drives.
class TdmData : public QObject {
    Q_OBJECT
public:
    TdmData();
    ~TdmData() override;

    // Components, in their order.
    TCompactDisc* CD;
    std::unique_ptr<cd::TQDB> QDB;
    widgets::TBrowseFolder* dlgOutput;
    TAudio* Wave;
    // The outside encoder the RealAudio window configures.
    TRAEncoder* RA;
    TEmail* Email;
    // The disc's names from MusicBrainz, looked up in the background.
    TDiscLookup* Lookup;
    // The runs' checksums, their copy log and the disc's AccurateRip lookup.
    verify::TCopyVerifier* Verifier;
    // The copy runs, and the outputs they make their files through.
    run::TEngine* Engine;
    wave::TWaveOutput* WaveOut;
    compressed::TCompressedOutput* CompressedOut;
    realaudio::TRealAudioOutput* RealAudioOut;
    cassette::TCassetteOutput* CassetteOut;

    // The drive's read offset in samples, which digital reads of a real drive make up for.
    int ReadOffset() const { return FReadOffset; }
    void SetReadOffset(int samples) { FReadOffset = samples; }

    // The control panel's audio files source is ticked.
    bool FromFiles() const;
    // What the source of the next run offers, for the planner: whether it has tracks, their
    // names (names[n - 1] is track n's) and their lengths in milliseconds.
    bool SourceReady() const;
    QStringList SourceNames() const;
    std::vector<qint64> SourceLengths() const;

    // A copy run is under way.
    bool Running() const;
    bool DisableScreenSaver() const { return FDisableScreenSaver; }
    void SetDisableScreenSaver(bool v) { FDisableScreenSaver = v; }
    // The option of the Options menu: a run to files alone reads the disc as fast as the
    // files take its audio. A run with a cassette plays in real time all the same.
    bool FastCopy() const { return FFastCopy; }
    void SetFastCopy(bool v) { FFastCopy = v; }

    // Lets the user choose an output folder for `edit` with the shared folder dialog, the
    // topmost windows lowered meanwhile.
    void BrowseOutputFolder(QLineEdit* edit);

    // The disc catalogue: the key of the disc in the drive (empty without one), and the names
    // of the grid looked up, loaded and stored under a key.
    QString DiscKey() const;
    bool HasDiscNames(const QString& key);
    bool LoadDiscNames(const QString& key, widgets::TSortGrid* grid);
    void SaveDiscNames(const QString& key, widgets::TSortGrid* grid);
    // The album data kept beside a disc's names: nothing when the catalogue holds none for
    // the disc key. Empty album data is never stored.
    std::optional<discinfo::AlbumData> LoadAlbumData(const QString& key);
    void SaveAlbumData(const QString& key, const discinfo::AlbumData& album);
    // Other items the disc player keeps beside a disc's names (the hidden track's name).
    std::optional<QByteArray> ReadDiscItem(const QString& key) { return ReadCatalogueItem(key); }
    void WriteDiscItem(const QString& key, QByteArray item) {
        WriteCatalogueItem(key, std::move(item));
    }
    // The key of the disc the grid was last filled for: names typed for a disc that has
    // since left the drive are stored under it.
    QString GridKey() const { return FGridKey; }
    void SetGridKey(const QString& key);
    // The catalogue's file (CataloguePath), its folder made when it is the user's data folder.
    static QString CatalogueFileName();

    void CDTrackFinish(QObject* sender);
    void CDProgress(QObject* sender);
    void CDDoorChange(QObject* sender, TLastDoorAction action);

private:
    QStringList GridNames() const;
    // An ordinary item of the open catalogue: nothing when there is none under the key or it
    // cannot be read. Storing replaces the item or adds it and writes the catalogue through;
    // a catalogue that cannot take it is left as it was.
    std::optional<QByteArray> ReadCatalogueItem(const QString& key);
    void WriteCatalogueItem(const QString& key, QByteArray item);

    std::unique_ptr<TRAEncoder> FRA;
    std::unique_ptr<run::TEngine> FEngine;
    // Held while the windows run: a command then leaves the catalogue alone.
    std::unique_ptr<TCatalogueLock> FCatalogueLock;
    bool FDisableScreenSaver = true;
    int FReadOffset = 0;
    bool FFastCopy = true;
    QString FGridKey;
    // The stored names of the grid's disc could not be loaded: its empty names must not
    // replace them.
    bool FGridLoadFailed = false;
};

extern TdmData* dmData;
