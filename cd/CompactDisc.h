#pragma once

// The CD device: the program's only way to the CD drive. It finds the drive, knows whether a
// disc is in, reads the track table, plays one track at a time with a notice at its end,
// reports progress while it plays, opens and closes the door, and follows discs that are
// put in or taken out by hand.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/CDAudio.h"

class QTimer;
class TCDEvents;

enum TCDStatus { csUnknown, csDoorOpen, csNoDisc, csReady, csPlaying, csPaused };
enum TLastDoorAction { daNone, daClosed, daOpened, daArrived, daRemoved };

// An error of the CD audio device, with the device's text and, where known, its number.
class EMCIDeviceError : public std::runtime_error {
public:
    explicit EMCIDeviceError(const QString& text, int number = 0)
        : std::runtime_error(text.toStdString()), Number(number) {}
    QString Text() const { return QString::fromStdString(what()); }
    const int Number;
};

// A track length as it is shown: minutes, a colon and two-digit seconds ("3:35"), and from an
// hour on hours, minutes and seconds ("1:01:05"); milliseconds are dropped.
QString FormatTrackLength(qint64 ms);

struct TTrackLength {
    QString Text;
    qint64 Ms = 0;
};

// Sets the door of the CD drive through a shareable handle of its own; raises
// EMCIDeviceError("error") when that handle cannot be opened.
void SetCDDoor(bool open);
void SetCDDoor(bool open, platform::CDAudio& service);

// The hidden player of the device: the open handle of the CD audio device, reopened as the
// door commands need, and the completion handler that its notices go to.
class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    TMediaPlayer(QObject* owner, platform::CDAudio& service) : QObject(owner), FService(service) {}

    // Opens the device, not shareable. Raises EMCIDeviceError with the device's text.
    void Open();
    void Close();
    // The open handle, or none.
    platform::CDAudioDevice* Device() const { return FDevice.get(); }
    // Raises EMCIDeviceError when the device answers an error number.
    void Check(int error) const;

    std::function<void(platform::CDNotify)> OnNotify;

private:
    platform::CDAudio& FService;
    std::unique_ptr<platform::CDAudioDevice> FDevice;
};

class TCompactDisc : public QObject {
    Q_OBJECT
public:
    explicit TCompactDisc(QObject* owner);
    // A device of another service than the platform's CD drives: the drive the audio files
    // play through.
    TCompactDisc(QObject* owner, platform::CDAudio& service);
    ~TCompactDisc() override;

    TCDStatus Status();
    int CurrentTrack() const { return FCurrentTrack; }
    bool DoorOpen() const { return FLastDoorAction == daOpened || FLastDoorAction == daRemoved; }
    bool HasDisc();
    bool HasDrive() const { return FHasDrive; }
    qint32 PositionMS();
    quint16 PositionPC();
    qint32 ProgressInterval() const { return FProgressInterval; }
    void SetProgressInterval(qint32 ms);
    int TotalTracks();
    const std::vector<TTrackLength>& TrackLengths() const { return FTrackLengths; }

    std::function<void(QObject* sender, TLastDoorAction action)> OnDoorChange;
    std::function<void(QObject* sender)> OnProgress;
    std::function<void(QObject* sender)> OnTrackFinish;

    void Play(int track);
    // Plays the sectors before track 1, where a hidden track may be, as Play plays a track,
    // with OnTrackFinish at its end; CurrentTrack() is 0 meanwhile. Nothing on a disc that
    // has none: track 1 starts at its first sector, or data stands before it.
    void PlayHiddenTrack();
    bool HiddenTrackPlaying() const { return FHiddenPlaying; }
    void Stop();
    // Plays from the next on read the disc as fast as the audio is taken from it, playing
    // nothing to the sound card (a copy to files); off, they play at the disc's own pace.
    bool FastPlay() const { return FFastPlay; }
    void SetFastPlay(bool fast) { FFastPlay = fast; }
    void OpenDoor();
    void CloseDoor();
    void Refresh();

    // What the disc tells of itself beyond its track lengths: its table of contents in
    // sectors and its CD-Text (Tracks[0] is track 1). False, the value left alone, unless a
    // disc is ready.
    bool TableOfContents(platform::DiscToc& toc);
    bool Text(platform::CDText& text);

    // The open handle of the device, for what the copy log asks of it; null while none is
    // open.
    platform::CDAudioDevice* Device() const;

    TLastDoorAction LastDoorAction() const { return FLastDoorAction; }
    // The play that finished last ended because the disc could not be read; what could not
    // be read, and where, in words for the user.
    bool PlayFailed() const { return FPlayFailed; }
    const QString& PlayFailure() const { return FPlayFailure; }

private:
    void DetectDrive();
    bool DiscReady();
    void ReadTrackTable();
    void PlayRange(qint64 fromMs, qint64 toMs);
    void CompletionHandler(platform::CDNotify result);
    void ProgressTick();
    void Arrived(QChar letter);
    void Removed(QChar letter);
    void FireDoorChange(TLastDoorAction action);
    // A mode read that fails counts as no mode at all.
    bool ReadMode(platform::CDMode& mode);

    platform::CDAudio& FService;
    quint16 FDrive = 0; // 1 for drive A ... 26 for Z, 0 for none
    bool FHasDrive = false;
    TLastDoorAction FLastDoorAction = daNone;
    int FCurrentTrack = 0;
    bool FHiddenPlaying = false;
    qint32 FProgressInterval = 0;
    qint64 FRangeStart = 0;
    qint64 FRangeEnd = 0;
    std::vector<TTrackLength> FTrackLengths;
    bool FFastPlay = false;
    bool FPlayFailed = false;
    QString FPlayFailure;
    QTimer* FTimer = nullptr;
    TCDEvents* FEvents = nullptr;
    TMediaPlayer* FPlayer = nullptr;
};
