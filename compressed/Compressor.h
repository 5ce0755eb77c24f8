#pragma once

// Compressed output: FLAC, Opus, Ogg Vorbis and MP3 files, tagged, encoded in the program
// itself behind the recording. Each finished wave file of a run is handed over as a job; a
// worker thread (or several, when asked) takes the jobs in the order given and encodes each
// into a temporary name beside the target (".NAME.part", hidden from players) and renames it
// into place once the file is whole (and, for FLAC, decodes to the recorded samples). The
// window's thread never encodes and never waits for a job.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace compressed {

enum class TFormat { Flac, Opus, Vorbis, Mp3 };

// The setting of each format's quality; one number per format, as stored.
//   FLAC:   compression level 0..8 (default 5)
//   Opus:   bitrate in kb/s, 6..256 (default 160)
//   Vorbis: quality 0..10 (default 6)
//   MP3:    0..9 is VBR quality V0..V9 (default 2); 32..320 a constant rate in kb/s
int DefaultQuality(TFormat format);
bool ValidQuality(TFormat format, int quality);
// "flac", "opus", "vorbis", "mp3": as stored and as CORVELLE_COMPRESS names them.
QString FormatName(TFormat format);
bool FormatFromName(const QString& name, TFormat& format);
// The file name extension with its dot: ".flac", ".opus", ".ogg", ".mp3".
QString Extension(TFormat format);

struct TTags {
    QString Title;
    QString Artist; // the track's artist (the album's when the track has none of its own)
    QString Album;
    QString AlbumArtist;
    QString Date;  // a year, or empty
    int Track = 0; // 0: not known
    int TrackTotal = 0;
    int Disc = 0; // 0: not known
    int DiscTotal = 0;
    QString Comment; // names the program and its version
};

struct TJob {
    QString Wave;   // the recorded wave file: 44100 Hz 16-bit stereo, or the run's format
    QString Target; // the compressed file's final path; its folders are made as needed
    TFormat Format = TFormat::Flac;
    int Quality = 5;
    TTags Tags;
    bool ReplayGain = true;
    // The wave goes once its compressed file is written and checked (a run without wave
    // output); it stays whenever the job fails.
    bool DeleteWave = false;
    // Jobs of one album share a number: its album gain is written to all of them at the end.
    int Album = 0;
};

// How a job ended.
struct TResult {
    bool Ok = false;
    QString Target;     // where the file is, when Ok
    QString Reason;     // why not, in a few words for the marquee, when not Ok
    double Seconds = 0; // of audio encoded
};

// The queue. Its events come on the window's thread, in order: OnBegin when a job starts,
// OnEnd when it has ended (written and renamed, or failed with its partial file removed), and
// OnAlbumDone when an album's gain has been written to its files.
class TCompressor : public QObject {
    Q_OBJECT
public:
    explicit TCompressor(QObject* parent = nullptr);
    // Drops the jobs not started and abandons the running one (its partial file removed,
    // its wave kept), so that closing the program never waits for an encoder; then joins
    // the worker. No events come after it.
    ~TCompressor() override;

    // Queues a job; returns its index in this queue (0, 1, ...).
    int Add(const TJob& job);
    // No more jobs come for this album: once its jobs have ended, the album gain is measured
    // over them and written to each file (through a temporary copy renamed over it). An
    // album ends once: its number can then start a new album.
    void EndAlbum(int album);
    // Jobs not yet started are dropped (no events come for them, their waves stay), and so
    // are album ends not yet reached; the running one is finished. The albums begun before
    // are forgotten: a cut-short album gets no album gain.
    void Stop();
    // True from Add or EndAlbum until the last event of what was queued has come.
    bool Busy() const;
    // How many jobs are encoded at once, 1 to MaxWorkers: 1 unless set. With more than one,
    // the events of different jobs come as they happen, not in the queue's order; an album's
    // end still waits for every job of the album before it. Takes effect for jobs added after.
    static constexpr int MaxWorkers = 64;
    void SetWorkers(int count);
    int Workers() const;
    int Count() const; // jobs added since the queue was last empty
    int Index() const; // the job running or last run

    std::function<void(int index, const TJob& job)> OnBegin;
    std::function<void(int index, const TJob& job, const TResult& result)> OnEnd;
    std::function<void(int album)> OnAlbumDone;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The file's path below `folder` from `pattern` ("{albumartist}/{album}/{track:02} {title}"):
// fields {title} {artist} {album} {albumartist} {year} {track} {track:02} {tracktotal} {disc};
// a field that is not known is left out with the separators around it that it would leave
// dangling (no empty folders, no leading " - "); every part goes through the program's
// safe-name rule; a part left empty is dropped. No extension. Any other {name} is text. A
// part is cut to 200 bytes of UTF-8; a file part left empty is "Track N", as waves are named.
// Duplicates are the caller's: UnusedFileName (run/CopyRun.h) over the whole path with its
// extension keeps two tracks of one name two files, numbering the file, never a folder.
QString PathFromPattern(const QString& pattern, const TTags& tags, const QString& folder,
                        bool forWindows = false);

// The pattern a new installation starts with: "{albumartist}/{album}/{track:02} {title}".
QString DefaultPattern();
// What the default pattern becomes for a disc of a set of more than one, so that the set's
// discs share the album's folder apart: "{albumartist}/{album}/{disc}-{track:02} {title}".
QString DiscSetPattern();
// The pattern that names the file of `tags`: `pattern` as typed, except that the default one
// is DiscSetPattern() for a disc of a set of more than one.
QString PatternFor(const QString& pattern, const TTags& tags);

} // namespace compressed
