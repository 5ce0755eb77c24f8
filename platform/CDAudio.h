#pragma once

// The CD audio service: the drive as the program's CD device relies on it. Positions and
// lengths are milliseconds, (frames x 1000) div 75, and positions count from the start of
// the disc including its two-second lead-in, as the classic CD audio device reported them.
// Every notice is a queued signal on the GUI thread: it arrives only when the event loop
// turns, never inside the call that caused it.

#include <QChar>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/CDContents.h"

namespace platform {

class SectorSource;

enum class CDMode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

// How a play that asked for a completion notice ended.
enum class CDNotify { Successful, Superseded, Aborted, Failure };

// Error numbers of the service; 0 is success. The texts come from ErrorText().
enum CDErrorNumber {
    cdeNone = 0,
    cdeNoDrive = 1,        // there is no CD drive
    cdeDeviceInUse = 2,    // the device is open and not shareable
    cdeNoPermission = 3,   // the drive cannot be opened: no rights
    cdeNotReady = 4,       // no disc, or the tray is open
    cdeBadTrack = 5,       // no such track
    cdeOutOfRange = 6,     // a position outside the disc
    cdeHardware = 7,       // the drive reported an error
    cdeNotSupported = 8,   // the drive cannot do this (a tray without motor, say)
    cdeReadFailed = 9,     // audio could not be read from the disc
    cdeNoAudioOutput = 10, // digital play found no sound card to play to
};

// One open handle of the CD audio device. Notices of its plays come through its own
// Notify signal.
class CDAudioDevice : public QObject {
    Q_OBJECT
public:
    ~CDAudioDevice() override = default;

    // Each call answers with an error number (cdeNone on success).
    virtual int SetTimeFormatMs() = 0;
    virtual int NumberOfTracks(int& tracks) = 0;
    virtual int TrackStart(int track, qint64& ms) = 0;
    virtual int TrackLength(int track, qint64& ms) = 0;
    virtual int Mode(CDMode& mode) = 0;
    virtual int Position(qint64& ms) = 0;
    // Plays [fromMs, toMs). A play already running is superseded: its notice says so. A play
    // may start before track 1, from the disc's first sector on (2000 ms), for the hidden
    // track its pregap may hold.
    virtual int Play(qint64 fromMs, qint64 toMs, bool notify) = 0;
    // Plays asked for from now on are fast, or no longer: a fast play reads the disc
    // digitally as fast as the listeners of the CD line take its audio (they are never
    // handed more than they have room for), and plays nothing to the sound card. A drive
    // that cannot read digitally (analog play) plays at the disc's pace all the same.
    virtual void SetFastPlay(bool fast) { (void)fast; }
    // Stops play and waits until it has stopped; the interrupted play's notice says aborted.
    virtual int Stop() = 0;
    virtual int SetDoor(bool open) = 0;
    // The disc's table of contents in sectors: what identifies the disc to a lookup.
    virtual int TableOfContents(DiscToc& toc) = 0;
    // The disc's CD-Text, empty when it has none; tracks as the player numbers them.
    virtual int ReadText(CDText& text) = 0;
    // Each track's pregap in sectors (its INDEX 00 up to its start), the player's tracks in
    // order; track 1's is all the disc holds before it (on a mixed-mode disc, after the data).
    // -1 for a gap the device does not know: a drive learns each one from the sub-channel
    // while the end of the track before it is read, and reports what it has learnt so far.
    virtual int Pregaps(std::vector<qint64>& sectors) {
        sectors.clear();
        return cdeNotSupported;
    }
    // Reads `count` audio sectors from `lsn` into `buffer` (2352 bytes each) as the disc holds
    // them, through the drive's read offset; unlike a play it reaches the sectors before
    // track 1 (where a hidden track may be). Blocks until they are read.
    virtual int ReadAudio(qint64 lsn, qint64 count, char* buffer) {
        Q_UNUSED(lsn);
        Q_UNUSED(count);
        Q_UNUSED(buffer);
        return cdeNotSupported;
    }
    // Why the last play that ended with a Failure notice failed, in words for the user: what
    // could not be read, and where. Empty before any has failed.
    virtual QString PlayFailure() const { return {}; }

    // Where the audio comes from, for the copy log: the drive's maker and model with its read
    // offset, or the disc image's file.
    virtual QString SourceText() const { return {}; }
    // A drive's read offset in samples (stereo frames): how far its reads lie from the disc's
    // true samples, which digital reads make up for. Nothing for a device that reads exactly.
    virtual void SetReadOffset(int samples) { Q_UNUSED(samples); }
    // What the drive's secure reader has done since the device was opened.
    struct ReadCounts {
        qint64 ReReads = 0;   // sectors read again to check or mend them
        qint64 Corrected = 0; // read errors it set right (jitter, scratches)
    };
    virtual ReadCounts ReadStats() const { return {}; }

signals:
    void Notify(platform::CDNotify result);
};

class CDAudio : public QObject {
    Q_OBJECT
public:
    ~CDAudio() override = default;

    // Opens the device. Not shareable: a second such open fails with cdeDeviceInUse while
    // the first is open. Shareable handles (the door's) may be opened alongside. Opening
    // succeeds with an empty drive too.
    virtual std::unique_ptr<CDAudioDevice> Open(bool shareable, int& error) = 0;

    // The text of an error number, at most 255 characters.
    virtual QString ErrorText(int error) const;

    // Drive letters A to Z: the CD drives in the order the system lists them.
    virtual bool IsCDDrive(QChar letter) = 0;
    // A readable medium is in the drive of that letter.
    virtual bool MediumPresent(QChar letter) = 0;

    // A reader of the audio sectors of the disc in the device's drive, apart from the device
    // and its plays: what measures or renders a disc reads it with, as fast as it goes, on a
    // thread of its own, while the program goes on (and plays). It holds the disc's true
    // samples as a copy does. Made on the GUI thread, then used by one thread at a time; its
    // reads fail once the disc it was made for has left. Nothing when the service has no
    // disc to read.
    virtual std::unique_ptr<SectorSource> OpenSectorReader();

signals:
    void MediumArrived(QChar letter);
    void MediumRemoved(QChar letter);
};

// The service for a machine without a CD drive.
std::unique_ptr<CDAudio> CreateNoCDAudio();

} // namespace platform
