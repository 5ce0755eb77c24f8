#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "cd/CompactDisc.h"

class QLineEdit;
class TAudio;
class TDiscLookup;
enum class TBPS : quint8;
enum class TChannels : quint8;
class TEmail;
class TRecorder;
class TRAEncoder;

namespace cd {
class TQDB;
}

namespace discinfo {
struct AlbumData;
}

namespace widgets {
class TBrowseFolder;
class TRotateLabel;
class TSortGrid;
} // namespace widgets

// The data module: the program's non-visual components and the state of a copy run, with
// the handlers of the CD device's events that drive the run track by track.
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
    // RealAudio output: the outside encoder and its queue.
    TRAEncoder* RA;
    TEmail* Email;
    // The disc's names from MusicBrainz, looked up in the background.
    TDiscLookup* Lookup;

    // The drive the audio files play through in a run from them: a disc of the files made
    // when the run starts. Null before the first such run.
    TCompactDisc* FilesCD = nullptr;
    // The control panel's audio files source is ticked.
    bool FromFiles() const;
    // The device the current (or next) run plays: the files' drive or the CD.
    TCompactDisc* Player() const { return FRunFromFiles && FilesCD ? FilesCD : CD; }
    // What the source of the next run offers, for the planner: whether it has tracks, their
    // names (names[n - 1] is track n's) and their lengths in milliseconds.
    bool SourceReady() const;
    QStringList SourceNames() const;
    std::vector<qint64> SourceLengths() const;
    // The name of track n of the source the run plays.
    QString SourceTrackName(int track) const;
    // A run from the files: their disc goes into their drive. False, with the user told,
    // when no file of the list can be played.
    bool LoadFilesDisc();

    bool Running() const { return FRunning; }
    bool DisableScreenSaver() const { return FDisableScreenSaver; }
    void SetDisableScreenSaver(bool v) { FDisableScreenSaver = v; }

    // What the run does, in order: track numbers (and, for a cassette, side markers).
    std::vector<int> TrackList;
    int TrackIndex = 0;
    QString CurrentWaveFile;
    // The wave files of the last run, with their tracks, in the order they were made.
    std::vector<std::pair<int, QString>> FilesMade;
    // What the captures of this run lost for want of a free buffer (the program was busy):
    // frames, their length, and the files that lack them.
    qint64 FramesLost = 0;
    double SecondsLost = 0;
    QStringList FilesLosing;
    // "frames lost: ..." for the marquee and the progress view; empty when none were lost.
    QString FramesLostText() const;
    // Stops and closes the recorder; what its capture lost counts for the run.
    void StopRecorder();
    bool ScreenSaverWasActive = false;

    // Lets the user choose an output folder for `edit` with the shared folder dialog, the
    // topmost windows lowered meanwhile.
    void BrowseOutputFolder(QLineEdit* edit);

    void BuildTrackList();
    bool AllTracksWanted();
    // Records and plays the entry at TrackIndex, or ends the run.
    void RecordNextTrack();
    QString ProgressText() const;
    // Shortens a label of the progress panel until it fits.
    void FitCaption(widgets::TRotateLabel* label);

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
    // The key of the disc the grid was last filled for: names typed for a disc that has
    // since left the drive are stored under it.
    QString GridKey() const { return FGridKey; }
    void SetGridKey(const QString& key);
    // The catalogue's file: beside a build tree or a portable copy that this user can write
    // to, otherwise (an installed program, or a folder of someone else) in the user's data
    // folder.
    static QString CatalogueFileName();

    void CDTrackFinish(QObject* sender);
    void CDProgress(QObject* sender);
    void CDDoorChange(QObject* sender, TLastDoorAction action);

    // --- RealAudio ---
    void RAEncodeBegin(const QString& strMsg, int Index);
    void RAEncodeEnd(const QString& strMsg, int Index);
    void RAEncodeError(const QString& strMsg, int Index);
    // The run was aborted while a file was being encoded: the screen saver comes back when
    // that file ends, since the files queued behind it are not encoded.
    bool EncodeStopped = false;
    // A run begins: the encoder's failures are told afresh, and a pending end is off.
    void RunStarting();
    // A run has ended: an encoder that could not be started during it is told now, when
    // the box holds nothing up.
    void RunEnded();
    // May the program end? An encoder still at work is waited for or stopped, as the user
    // answers; while waited for, the program ends by itself when it is done.
    bool EncoderLetsEnd();
    // --- end RealAudio ---

private:
    friend class TfrmMain;
    // Starts, or leaves, the run state; the control panel's run commands set it.
    void SetRunning(bool running) { FRunning = running; }
    QStringList GridNames() const;
    // An ordinary item of the open catalogue: nothing when there is none under the key or it
    // cannot be read. Storing replaces the item or adds it and writes the catalogue through;
    // a catalogue that cannot take it is left as it was.
    std::optional<QByteArray> ReadCatalogueItem(const QString& key);
    void WriteCatalogueItem(const QString& key, QByteArray item);
    // Opens the recorder, creates the track's file and starts capture; false when the run
    // cannot go on (the run has then been aborted and the user told why).
    bool StartRecording(int track, const QString& folder, QString& path);
    // Aborts the run as the abort button does and tells the user what went wrong.
    void FailRun(const QString& message);
    void RecorderWriteFailed();

    // --- RealAudio ---
    void ShowEncodeError(const QString& message);
    void EncoderIdle();
    std::unique_ptr<TRAEncoder> FRA;
    // The first failure to start the encoder in this run, not yet shown in a box.
    QString FEncodeError;
    bool FEncodeErrorTold = false;
    // The user chose to wait for the encoder before the program ends.
    bool FEndWhenEncoded = false;
    // --- end RealAudio ---
    bool FRunning = false;
    // The run plays the audio files.
    bool FRunFromFiles = false;
    bool FDisableScreenSaver = true;
    // File names used so far in this run.
    QSet<QString> FUsedNames;
    // This run hands its files to a Windows encoder: their names follow Windows' rules.
    bool FWindowsNames = false;
    // The format the wave window shows, kept while a run without wave output records at CD
    // quality in its place.
    struct TWaveFormat {
        TBPS Bits;
        TChannels Channels;
        quint16 Rate;
    };
    std::optional<TWaveFormat> FShownFormat;
    QString FGridKey;
    // The stored names of the grid's disc could not be loaded: its empty names must not
    // replace them.
    bool FGridLoadFailed = false;
};

extern TdmData* dmData;
