#include "cd/CompactDisc.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "cd/CDEvents.h"
#include "platform/Platform.h"

using platform::CDMode;

QString FormatTrackLength(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

void SetCDDoor(bool open) {
    SetCDDoor(open, platform::Platform::Get().CD());
}

void SetCDDoor(bool open, platform::CDAudio& cd) {
    int error = platform::cdeNone;
    std::unique_ptr<platform::CDAudioDevice> door = cd.Open(true, error);
    if (!door) throw EMCIDeviceError(QStringLiteral("error"), error);
    error = door->SetDoor(open);
    if (error != platform::cdeNone) throw EMCIDeviceError(cd.ErrorText(error));
}

void TMediaPlayer::Open() {
    Close();
    int error = platform::cdeNone;
    FDevice = FService.Open(false, error);
    if (!FDevice) throw EMCIDeviceError(FService.ErrorText(error));
    connect(FDevice.get(), &platform::CDAudioDevice::Notify, this, [this](platform::CDNotify n) {
        // The handler may detach itself while it runs.
        if (auto handler = OnNotify) handler(n);
    });
}

void TMediaPlayer::Close() {
    FDevice.reset();
}

void TMediaPlayer::Check(int error) const {
    if (error != platform::cdeNone) throw EMCIDeviceError(FService.ErrorText(error));
}

TCompactDisc::TCompactDisc(QObject* owner) : TCompactDisc(owner, platform::Platform::Get().CD()) {}

TCompactDisc::TCompactDisc(QObject* owner, platform::CDAudio& service)
    : QObject(owner), FService(service) {
    setObjectName(QStringLiteral("CD"));
    DetectDrive();
    FHasDrive = FDrive != 0;
    if (!FHasDrive) return;

    FTimer = new QTimer(this);
    FTimer->setInterval(platform::Platform::Get().Time().Interval(FProgressInterval));
    connect(FTimer, &QTimer::timeout, this, [this] { ProgressTick(); });

    FEvents = new TCDEvents(this, &FService);
    FEvents->AfterArrival = [this](QChar letter) { Arrived(letter); };
    FEvents->AfterRemove = [this](QChar letter) { Removed(letter); };
    try {
        // A tray left open is pulled in at start.
        FEvents->CloseDoor();
    } catch (const EMCIDeviceError& e) {
        // A drive the program cannot use is reported once; it then runs as without one.
        const QString why = e.Number ? FService.ErrorText(e.Number) : e.Text();
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The CD drive cannot be used: %1 Corvelle goes on without it.")
                .arg(why));
        delete FEvents;
        FEvents = nullptr;
        delete FTimer;
        FTimer = nullptr;
        FDrive = 0;
        FHasDrive = false;
        return;
    }
    FLastDoorAction = daNone;
    FPlayer = new TMediaPlayer(this, FService);
    try {
        FPlayer->Open();
        ReadTrackTable();
    } catch (const EMCIDeviceError&) {
        // The device stays closed or the table empty; the status says so.
    }
}

TCompactDisc::~TCompactDisc() {
    FTrackLengths.clear();
    if (!FHasDrive) return;
    FTimer->stop();
    delete FTimer;
    delete FEvents;
    if (FPlayer && FPlayer->Device()) {
        CDMode mode;
        if (ReadMode(mode) && (mode == CDMode::Playing || mode == CDMode::Paused))
            FPlayer->Device()->Stop();
        // Whatever the mode, the handle is closed with the player.
        FPlayer->OnNotify = nullptr;
        FPlayer->Close();
    }
}

void TCompactDisc::DetectDrive() {
    platform::CDAudio& cd = FService;
    FDrive = 0;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        if (cd.IsCDDrive(QChar(c))) {
            FDrive = static_cast<quint16>(c - u'A' + 1);
            return;
        }
    }
}

bool TCompactDisc::HasDisc() {
    if (FDrive == 0) DetectDrive();
    if (FDrive == 0) return false;
    return FService.MediumPresent(QChar(char16_t(u'A' + FDrive - 1)));
}

bool TCompactDisc::ReadMode(CDMode& mode) {
    if (!FPlayer || !FPlayer->Device()) return false;
    return FPlayer->Device()->Mode(mode) == platform::cdeNone;
}

TCDStatus TCompactDisc::Status() {
    if (!HasDrive()) return csUnknown;
    if (DoorOpen()) return csDoorOpen;
    if (!HasDisc()) return csNoDisc;
    if (!FPlayer) return csUnknown;
    CDMode mode;
    if (!ReadMode(mode)) return csUnknown;
    switch (mode) {
    case CDMode::Stopped:
    case CDMode::Open:
        return csReady;
    case CDMode::Playing:
        return csPlaying;
    case CDMode::Paused:
        return csPaused;
    default:
        return csUnknown;
    }
}

bool TCompactDisc::DiscReady() {
    const TCDStatus s = Status();
    return s == csReady || s == csPlaying || s == csPaused;
}

int TCompactDisc::TotalTracks() {
    if (!DiscReady() || DoorOpen()) return 0;
    int tracks = 0;
    if (FPlayer->Device()->NumberOfTracks(tracks) != platform::cdeNone) return 0;
    return tracks;
}

void TCompactDisc::ReadTrackTable() {
    if (!DiscReady()) return;
    platform::CDAudioDevice* device = FPlayer->Device();
    FPlayer->Check(device->SetTimeFormatMs());
    FTrackLengths.clear();
    int tracks = 0;
    FPlayer->Check(device->NumberOfTracks(tracks));
    for (int n = 1; n <= tracks; ++n) {
        qint64 ms = 0;
        FPlayer->Check(device->TrackLength(n, ms));
        FTrackLengths.push_back({FormatTrackLength(ms), ms});
    }
}

bool TCompactDisc::TableOfContents(platform::DiscToc& toc) {
    if (!FPlayer || !FPlayer->Device() || !DiscReady() || DoorOpen()) return false;
    platform::DiscToc read;
    if (FPlayer->Device()->TableOfContents(read) != platform::cdeNone) return false;
    toc = std::move(read);
    return true;
}

bool TCompactDisc::Text(platform::CDText& text) {
    if (!FPlayer || !FPlayer->Device() || !DiscReady() || DoorOpen()) return false;
    platform::CDText read;
    if (FPlayer->Device()->ReadText(read) != platform::cdeNone) return false;
    text = std::move(read);
    return true;
}

void TCompactDisc::SetProgressInterval(qint32 ms) {
    if (ms == FProgressInterval) return;
    FProgressInterval = ms;
    if (FTimer) FTimer->setInterval(platform::Platform::Get().Time().Interval(ms));
}

void TCompactDisc::Play(int track) {
    if (!FPlayer || !DiscReady()) return;
    if (track < 1) track = FCurrentTrack;
    if (track < 1 || track > TotalTracks()) return;
    FTimer->stop();
    platform::CDAudioDevice* device = FPlayer->Device();
    FPlayer->Check(device->SetTimeFormatMs());
    FCurrentTrack = track;
    FHiddenPlaying = false;
    qint64 start = 0, length = 0;
    FPlayer->Check(device->TrackStart(track, start));
    FPlayer->Check(device->TrackLength(track, length));
    PlayRange(start, start + length);
}

void TCompactDisc::PlayHiddenTrack() {
    if (!FPlayer || !DiscReady() || TotalTracks() < 1) return;
    platform::DiscToc toc;
    if (!TableOfContents(toc) || toc.LeadingData >= 0 || toc.Starts.front() <= 0) return;
    FTimer->stop();
    platform::CDAudioDevice* device = FPlayer->Device();
    FPlayer->Check(device->SetTimeFormatMs());
    qint64 start = 0;
    FPlayer->Check(device->TrackStart(1, start));
    FCurrentTrack = 0;
    FHiddenPlaying = true;
    // The disc's first sector, after the two seconds of lead-in that positions count.
    PlayRange(platform::LeadInSectors * 1000 / 75, start);
}

void TCompactDisc::PlayRange(qint64 fromMs, qint64 toMs) {
    platform::CDAudioDevice* device = FPlayer->Device();
    FRangeStart = fromMs;
    FRangeEnd = toMs;
    device->SetFastPlay(FFastPlay);
    // A play already running is superseded, not stopped first.
    FPlayer->Check(device->Play(FRangeStart, FRangeEnd, true));
    if (FProgressInterval > 0) FTimer->start();
    // A notice of the superseded play is handled now, by the handler attached before. The
    // new play's own notice may come in the same pass (a short track at a high pace): it is
    // this play's, and is never dropped.
    auto before = FPlayer->OnNotify;
    FPlayer->OnNotify = [this, before](platform::CDNotify n) {
        if (n != platform::CDNotify::Superseded) {
            CompletionHandler(n);
        } else if (before) {
            before(n);
        }
    };
    QCoreApplication::processEvents();
    FPlayer->OnNotify = [this](platform::CDNotify n) { CompletionHandler(n); };
}

void TCompactDisc::CompletionHandler(platform::CDNotify result) {
    CDMode mode;
    if (!ReadMode(mode) || mode != CDMode::Stopped || Status() != csReady) return;
    FTimer->stop();
    FPlayer->OnNotify = nullptr;
    FCurrentTrack = 0;
    FHiddenPlaying = false;
    FPlayFailed = result == platform::CDNotify::Failure;
    FPlayFailure = FPlayFailed ? FPlayer->Device()->PlayFailure() : QString();
    if (auto finish = OnTrackFinish) finish(this);
}

void TCompactDisc::ProgressTick() {
    if (auto progress = OnProgress) progress(this);
}

qint32 TCompactDisc::PositionMS() {
    if ((FCurrentTrack == 0 && !FHiddenPlaying) || !FPlayer || !FPlayer->Device()) return 0;
    qint64 position = 0;
    if (FPlayer->Device()->Position(position) != platform::cdeNone) return 0;
    return static_cast<qint32>(position - FRangeStart);
}

quint16 TCompactDisc::PositionPC() {
    if ((FCurrentTrack == 0 && !FHiddenPlaying) || !FPlayer || !FPlayer->Device() ||
        FRangeEnd <= FRangeStart)
        return 0;
    qint64 position = 0;
    if (FPlayer->Device()->Position(position) != platform::cdeNone) return 0;
    const qint64 percent = (position - FRangeStart) * 100 / (FRangeEnd - FRangeStart);
    return static_cast<quint16>(std::clamp<qint64>(percent, 0, 100));
}

void TCompactDisc::Stop() {
    if (!FPlayer) return;
    const TCDStatus s = Status();
    if ((s == csPlaying || s == csPaused) && FPlayer->Device())
        FPlayer->Check(FPlayer->Device()->Stop());
    // The interrupted play's notice reaches the handler still attached: a stop is a finish.
    QCoreApplication::processEvents();
    FPlayer->OnNotify = nullptr;
    FCurrentTrack = 0;
    FHiddenPlaying = false;
    QCoreApplication::processEvents();
}

void TCompactDisc::OpenDoor() {
    if (!FPlayer) return;
    const TCDStatus s = Status();
    if ((s == csPlaying || s == csPaused) && FPlayer->Device()) FPlayer->Device()->Stop();
    FPlayer->Close();
    FTrackLengths.clear();
    SetCDDoor(true);
    FLastDoorAction = daOpened;
    FPlayer->Open();
    FireDoorChange(daOpened);
}

void TCompactDisc::CloseDoor() {
    if (!FPlayer) return;
    const TCDStatus s = Status();
    if ((s == csPlaying || s == csPaused) && FPlayer->Device()) FPlayer->Device()->Stop();
    FPlayer->Close();
    SetCDDoor(false);
    FLastDoorAction = daClosed;
    FPlayer->Open();
    ReadTrackTable();
    FireDoorChange(daClosed);
}

void TCompactDisc::Refresh() {
    if (DiscReady()) ReadTrackTable();
}

void TCompactDisc::FireDoorChange(TLastDoorAction action) {
    if (auto change = OnDoorChange) change(this, action);
}

void TCompactDisc::Arrived(QChar) {
    // Any drive's medium counts; the program's own close has read the table already.
    if (FLastDoorAction == daClosed) return;
    FLastDoorAction = daArrived;
    try {
        ReadTrackTable();
    } catch (const EMCIDeviceError& e) {
        platform::Platform::Get().Dialog().ErrorBox(e.Text());
    }
    FireDoorChange(daArrived);
}

void TCompactDisc::Removed(QChar) {
    if (FLastDoorAction == daOpened) return;
    FLastDoorAction = daRemoved;
    FTrackLengths.clear();
    FireDoorChange(daRemoved);
}

platform::CDAudioDevice* TCompactDisc::Device() const {
    return FPlayer ? FPlayer->Device() : nullptr;
}
