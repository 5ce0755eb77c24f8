#pragma once

// The CD audio service on a real drive, through libcdio. Drive letters A, B, ... are the CD
// drives libcdio lists, in order; the device is the first of them. Play is digital by
// default (the audio sectors read and sent to the sound card and the CD line); with
// CORVELLE_CD_PLAY=analog the drive plays through its own audio output instead. Discs
// inserted or removed by hand are seen by polling the drives twice a second.

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/PlayEngine.h"

namespace platform {

// The service for the machine's CD drives; nothing, with `why` saying so, when there is none.
std::unique_ptr<CDAudio> CreateCdioCDAudio(CDLine& line, QString* why);
// The same service on the one drive at `device` (/dev/sr1), as drive A; nothing, with `why`
// saying so, when there is no such device.
std::unique_ptr<CDAudio> CreateCdioDriveCDAudio(CDLine& line, const QString& device, QString* why);

// The same service on a CUE sheet opened through libcdio's own image driver in place of a
// drive, so that every part of the real-drive code that needs no drive runs in tests (its
// BIN/CUE driver opens the BIN named after the sheet, whatever FILE says). Digital play only;
// `output`, when given, makes the sound output of its plays in place of the sound card's.
// Nothing, with `why` saying so, when libcdio cannot open the sheet.
using SoundOutputMaker = std::function<std::unique_ptr<SoundOutput>()>;
std::unique_ptr<CDAudio> CreateCdioImageCDAudio(const QString& cuePath, CDLine& line, QString* why,
                                                SoundOutputMaker output = {});

// What a secure reader shares with its device across threads: the drive's read offset, which
// it applies to every read, and counts of what it has done.
struct SecureReads {
    // Samples (stereo frames) by which the drive's reads lie after the disc's true samples:
    // true sample n is read at the drive's n + offset.
    std::atomic<int> OffsetSamples{0};
    std::atomic<qint64> ReReads{0};   // reads that failed and were made again
    std::atomic<qint64> Corrected{0}; // jitter and damage that the reader set right

    // The first sector of each player track's pregap that the sub-channel has told while the
    // disc was read: a drive's reader searches it when it comes to the track's start. The
    // disc is named by its track starts and lead-out, so that a gap of the disc before is
    // never taken for this one's.
    void SetPregapStart(const std::vector<qint64>& disc, int track, qint64 lsn);
    // Keyed by the player's track number; a track not searched yet is missing.
    std::map<int, qint64> PregapStarts(const std::vector<qint64>& disc) const;

private:
    mutable std::mutex FGapLock;
    std::vector<qint64> FGapDisc;
    std::map<int, qint64> FPregapStarts;
};

// Audio sectors read securely through libcdio-paranoia (overlapped, verified reads with
// jitter and scratch correction and re-reads), shifted by the read offset so that they hold
// the disc's true samples; what lies outside the audio reads as silence. `source` is a drive,
// or with `image` a CUE sheet for libcdio's image driver. Opened at the first read.
std::unique_ptr<SectorSource> CreateParanoiaSource(const QByteArray& source, bool image,
                                                   std::shared_ptr<SecureReads> shared);

// Time on a CD. A frame (sector) is 1/75 s. Absolute frames (LBA) count from the start of the
// disc, two-second lead-in included; logical sectors (LSN) start after it.
namespace cdtime {

constexpr int FramesPerSecond = 75;
constexpr int LeadIn = 150;

// Milliseconds as the classic CD audio service reported them: (frames x 1000) div 75.
constexpr qint64 FramesToMs(qint64 frames) {
    return frames * 1000 / FramesPerSecond;
}
// The first frame at or after `ms`; it undoes FramesToMs exactly.
constexpr qint64 MsToFrames(qint64 ms) {
    return (ms * FramesPerSecond + 999) / 1000;
}

struct Msf {
    int M = 0, S = 0, F = 0;
    friend bool operator==(const Msf&, const Msf&) = default;
};
constexpr Msf FramesToMsf(qint64 frames) {
    return {int(frames / (60 * FramesPerSecond)), int(frames / FramesPerSecond % 60),
            int(frames % FramesPerSecond)};
}
constexpr qint64 MsfToFrames(const Msf& msf) {
    return (qint64(msf.M) * 60 + msf.S) * FramesPerSecond + msf.F;
}

} // namespace cdtime

// A disc's table of contents: where each track starts and where the lead-out does, in
// absolute frames. Tracks count from 1, whatever number the disc gives its first.
struct CdToc {
    // The disc's number of its first track.
    int FirstTrack = 1;
    std::vector<qint64> Starts;
    qint64 LeadOut = 0;
    // A CD-Extra disc's data track, which follows the audio and is no track of the player;
    // -1 when the disc has none.
    qint64 DataStart = -1;
    // The lead-out of the whole disc, past that data track; -1 when the disc has none.
    qint64 DiscEnd = -1;
    // A mixed-mode disc's data track in front of the audio, which is no track of the player
    // either; -1 when the disc has none.
    qint64 LeadingData = -1;

    int Tracks() const { return int(Starts.size()); }
    // Starts rise and the lead-out comes after the last of them.
    bool Valid() const;
    qint64 StartMs(int track) const { return cdtime::FramesToMs(Starts.at(track - 1)); }
    // Up to the next track's start, or the lead-out for the last track.
    qint64 LengthMs(int track) const;
    // The same table in logical sectors.
    DiscToc Sectors() const;
    bool operator==(const CdToc&) const = default;
};

// The table of a disc whose tracks start at `starts`, `audio` telling which are audio tracks,
// the first of them numbered `first` on the disc. Data tracks after the audio (a CD-Extra
// disc's second session) are left out: the audio then ends where its session does, the
// session gap (the lead-out, the next session's lead-in and the data track's pregap) before
// the data track. A data track in front of the audio (a mixed-mode disc) is left out too:
// the player's track 1 is the first audio track.
CdToc AudioToc(const std::vector<qint64>& starts, const std::vector<bool>& audio, qint64 leadOut,
               int first = 1);
constexpr qint64 SessionGapFrames = 11400;

// The CD-Text that libcdio reads of the disc at `source`, for the audio tracks of `toc`
// (Tracks[0] is its first track): the texts of the first language block that has a title or
// a performer. `image` opens a CUE sheet through libcdio's own image driver in place of a
// drive, which lets the reading be tested without one. Nothing when the source cannot be
// opened.
std::optional<CDText> ReadCdioText(const QByteArray& source, bool image);

// What the drive's sub-channel says of its own audio play (its audio status byte).
CDMode ModeFromAudioStatus(int status);

// Whether an analog play that ends before absolute frame `end` goes on, by the audio status
// byte and the frame the drive is at.
enum class AnalogProgress { Running, Ended, Failed };
AnalogProgress AnalogProgressOf(int status, qint64 position, qint64 end);

// One look at a drive: its tray (1 open, 0 closed, below 0 when the drive cannot tell) and
// whether a readable medium is in it.
struct MediaSample {
    int Tray = -1;
    bool Medium = false;
};

// Turns samples taken one after another into arrivals and removals of a medium. The first
// sample only tells where things stand.
class MediaWatch {
public:
    enum class Change { None, Arrived, Removed };
    Change Feed(const MediaSample& sample);

private:
    std::optional<bool> FLoaded;
};

} // namespace platform
