#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "app/CopyRun.h"
#include "app/WorkFolders.h"
#include "cd/CompactDisc.h"
#include "compressed/Compressor.h"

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

namespace verify {
class TCopyVerifier;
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
    // The run's checksums, its copy log and the disc's AccurateRip lookup.
    verify::TCopyVerifier* Verifier;

    // The drive's read offset in samples, which digital reads of a real drive make up for.
    int ReadOffset() const { return FReadOffset; }
    void SetReadOffset(int samples) { FReadOffset = samples; }
    // How the run ended, for its log: empty while it goes through, "aborted", or "failed: "
    // and why.
    QString RunOutcome;
    // A run begins: its log is started and the drive told its read offset.
    void BeginVerifiedRun();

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
    // The option of the Options menu: a run to files alone reads the disc as fast as the
    // files take its audio. A run with a cassette plays in real time all the same.
    bool FastCopy() const { return FFastCopy; }
    void SetFastCopy(bool v) { FFastCopy = v; }
    // The run going on reads the disc fast.
    bool FastRun() const { return FFastRun; }

    // The folder the run's waves belong to: the wave folder, else the RealAudio folder (for
    // its encoder), else the compressed files' folder.
    QString WaveOutputFolder() const;
    // Where the run records its waves: the wave folder, or without wave output the working
    // folder inside the folder they belong to. False, with the user told, when that cannot
    // be made.
    bool ChooseRecordingFolder();
    QString RecordingFolder() const { return FRecordingFolder; }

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
    // The last run's word on the marquee: what it made and how it was checked, after `head`
    // ("encoding complete") when there is one; in the window's text colour, red for a fault.
    void ShowRunSummary(const QString& head = {});
    TRunSummary RunSummaryNow() const;
    // What the capture of the track recorded last lost (0 for a fast copy, which waits for
    // free buffers instead).
    qint64 LastCaptureFramesLost = 0;
    bool ScreenSaverWasActive = false;

    // Lets the user choose an output folder for `edit` with the shared folder dialog, the
    // topmost windows lowered meanwhile.
    void BrowseOutputFolder(QLineEdit* edit);

    void BuildTrackList();
    // A run begins, fast or at the disc's pace: the CD device is told, and a fast run's
    // pace is measured from now on.
    void BeginRunPace(bool fast);
    // The run has ended: plays are at the disc's pace again.
    void EndRunPace();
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

    // --- compressed output ---
    // The queue that encodes each recorded track to a compressed file behind the recording.
    compressed::TCompressor* Compressor;
    // A compressed file of the last run: its job, and how the job ended.
    struct TCompressedFile {
        int Track = 0;
        compressed::TJob Job;
        bool Ended = false;
        compressed::TResult Result;
    };
    std::vector<TCompressedFile> CompressedFiles;
    // Jobs to encode or at work, or an album's gain still to be written.
    // The compressor goes early when the module is taken down; then nothing is at work.
    bool CompressBusy() const { return Compressor && Compressor->Busy(); }
    void CompressBegin(int index, const compressed::TJob& job);
    void CompressEnd(int index, const compressed::TJob& job, const compressed::TResult& result);
    void CompressAlbumDone(int album);
    // --- end compressed output ---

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
    // What the drive's secure reader has done so far.
    platform::CDAudioDevice::ReadCounts ReadCountsNow() const;
    // A fast run's speed and time left, in the progress view.
    void ShowPace();

    // --- RealAudio ---
    void ShowEncodeError(const QString& message);
    void EncoderIdle();
    std::unique_ptr<TRAEncoder> FRA;
    // The waves this run handed to the encoder, which its RealAudio files are made of.
    QStringList FRunRealAudio;
    // The last run's word as the marquee last showed it, and what came before it.
    QString FSummaryShown, FSummaryHead;
    // The first failure to start the encoder in this run, not yet shown in a box.
    QString FEncodeError;
    bool FEncodeErrorTold = false;
    // The user chose to wait for the encoder before the program ends.
    bool FEndWhenEncoded = false;
    // --- end RealAudio ---
    // --- compressed output ---
    // Queues the track's wave for its compressed file.
    void QueueCompressed(int track, const QString& wave);
    // Hands a finished wave to the RealAudio encoder, as each track's end does.
    void QueueRealAudio(const QString& wave, bool deleteWave);
    // A run starts: its files and album are new; the queue may still hold the last run's.
    void CompressRunStarting();
    // Waves of an earlier run that the queue has still to encode, in `folder`: a new
    // recording must not take their names.
    void KeepQueuedWaves(const QString& folder);
    // A run ends: the album's gain is written when the run went through to its end.
    void CompressRunEnded();
    // Nothing encodes any more after the run: the marquee and the screen saver say so.
    void CompressSettled();
    // The current job's file, for the marquee.
    QString CompressingFile() const;
    // May the program end while compressed files are still to be made? Asked as for the
    // RealAudio encoder: wait for them, or stop after the file at work.
    bool CompressLetsEnd();
    // Drops the jobs not started; false while the one at work is still to be finished, after
    // which the program ends by itself.
    bool StopCompressing();
    std::unique_ptr<compressed::TCompressor> FCompressor;
    // The queue's jobs in its order (since it was last empty).
    struct TQueued {
        int File = -1; // in CompressedFiles; -1 for a job of an earlier run
        QString Wave;
        QString Target;
        bool Ended = false;
    };
    std::vector<TQueued> FQueued;
    // The compressed files' paths used so far in this run.
    QSet<QString> FUsedTargets;
    int FAlbum = 0;
    bool FAlbumHasJobs = false;
    // A run with RealAudio and compressed output but no wave output: one wave serves both,
    // so the RealAudio encoder gets it only once its compressed file is done, and deletes it.
    bool FChainToRA = false;
    // The run was aborted: its album gets no gain, and no further wave goes on to RealAudio.
    bool FRunAborted = false;
    // What the marquee said of the last file that could not be made.
    QString FLastFailure;
    // --- end compressed output ---
    bool FRunning = false;
    // A cassette run lets the tape run on before a track: the entry of TrackIndex whose
    // wait is under way or over, and the run it belongs to, so that a wait outlived by its
    // run starts nothing.
    int FTapeWaitIndex = -1;
    int FRunNumber = 0;
    // The run plays the audio files.
    bool FRunFromFiles = false;
    bool FDisableScreenSaver = true;
    int FReadOffset = 0;
    // The drive's read counts when the current track began.
    qint64 FReReadsAtTrack = 0;
    qint64 FCorrectedAtTrack = 0;
    // File names used so far in this run.
    QSet<QString> FUsedNames;
    bool FFastCopy = true;
    bool FFastRun = false;
    TCopyPace FPace;
    QElapsedTimer FRunClock;
    qint64 FRunDoneMs = 0; // audio of the tracks a fast run has finished
    // This run hands its files to a Windows encoder: their names follow Windows' rules.
    bool FWindowsNames = false;
    // Where the waves of this run are recorded, and the working folders of runs without
    // wave output.
    QString FRecordingFolder;
    TWorkFolders FWorkFolders;
    // Nothing needs the waves in the working folders any more (no run, no encoder at work):
    // those left go out into their output folders.
    void SettleWorkFolders();
    // A wave that nothing encodes any more stays where the user finds it; the copy log and
    // `wave` follow it there.
    void KeepWave(QString& wave);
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
