#pragma once

// A copy run's proof: it takes the checksums of each track from the CD line as the track
// plays (the disc's own samples, before the recorder converts them), keeps the copy log beside
// the run's files, and after the run asks AccurateRip about the disc and writes the answer
// into the log. Nothing of it holds the run up: the line's frames are summed as they pass,
// the log is a small file, and the lookup answers later or not at all (offline is quiet).
// GUI thread only, but for the line's listener.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "verify/CopyLog.h"

namespace platform {
class WebService;
}

namespace verify {

class ArLookup;
struct ArAnswer;

class TCopyVerifier : public QObject {
    Q_OBJECT
public:
    explicit TCopyVerifier(platform::CDLine& line, QObject* parent = nullptr);
    ~TCopyVerifier() override;

    // A run begins. Its log goes into `folder` once its first track starts, so that a run
    // that copies nothing (no disc in the drive) leaves none; `fromDisc` says whether the
    // files are made of the line's samples (digital play into the recorder), which the
    // checksums are taken of. An empty folder (a cassette alone) keeps no log. A run of audio
    // files (`ofDisc` false) has checksums but no disc ID, and no disc for the database to
    // know.
    void BeginRun(const QString& folder, const QString& source, const platform::DiscToc& toc,
                  bool fromDisc, bool ofDisc = true);
    // Track `track` (from 1) is about to play into `file`: its checksums take the next play
    // of the line.
    void TrackStarting(int track, const QString& file);
    // The track's play has ended, or was cut short, and its file is closed: it holds
    // `framesMade` frames of 44100 Hz audio (-1 when not known). Nothing when no track is
    // under way.
    void TrackDone(qint64 framesLost, const platform::CDAudioDevice::ReadCounts& reads,
                   qint64 framesMade = -1);
    // Each track's pregap as the device knows it now (CDAudioDevice::Pregaps); a drive
    // learns them as the disc is read, so the run gives them again before the log's last
    // writing.
    void SetPregaps(std::vector<qint64> sectors) { FLog.Pregaps = std::move(sectors); }
    // A track's wave has made way for the file it was encoded to: the log names that one.
    void FileReplaced(const QString& wave, const QString& file);
    // The file a track's wave was to become could not be made, for `reason`.
    void FileFailed(const QString& wave, const QString& file, const QString& reason);
    // The run has ended ("done", "aborted", "failed: ..."): the log is written, and the disc
    // looked up when every track of it has checksums; the log is written again with the
    // answer.
    void EndRun(const QString& outcome);

    // The log of the last run; empty when it kept none.
    QString LogPath() const { return FLogPath; }
    const CopyLog& Log() const { return FLog; }
    // The lookup of the last run has not answered yet.
    bool LookupBusy() const;

    // The AccurateRip answer has been written into the log: what the marquee should say of
    // it, empty when every track checked out or none could be checked.
    std::function<void(const QString& note)> OnVerified;

private:
    void Write();
    // The verdict of every track until the database has answered.
    void SetPending(const QString& why);
    void Verified(const ArAnswer& answer);

    platform::CDLine& FLine;
    int FListener = 0;
    std::unique_ptr<platform::WebService> FService;
    std::unique_ptr<ArLookup> FLookup;
    quint64 FRun = 0; // counts runs, so that a late answer finds its own

    CopyLog FLog;
    QString FFolder;
    QString FLogPath;
    bool FFromDisc = false;
    bool FOfDisc = true;
    bool FRunning = false;
    int FCurrent = -1; // the entry of the track that plays

    // Shared with the line's listener.
    std::mutex FMutex;
    bool FArmed = false;  // the next play is the current track's
    bool FTaking = false; // the line plays the current track
    std::optional<TrackChecksum> FSum;
};

} // namespace verify
