#include "platform/VirtualDrive.h"

#include <QMetaObject>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/PlayEngine.h"

namespace platform {

namespace {

constexpr qint64 LeadIn = 150;                              // frames before LSN 0
constexpr qint64 SectorFrames = DiscImage::SectorBytes / 4; // stereo sample frames
constexpr qint64 CacheSectors = 8;                          // read a little ahead

qint64 FrameToMs(qint64 frame) {
    return frame * 1000 / 75;
}

// The frame a millisecond value came from: FrameToMs rounds down by less than one frame's
// 13.3 ms, so rounding up recovers it exactly.
qint64 MsToFrame(qint64 ms) {
    return (ms * 75 + 999) / 1000;
}

// The image read by a fast play's thread. The disc is changed only while no play runs.
class ImageSource : public SectorSource {
public:
    explicit ImageSource(std::unique_ptr<DiscImage>& disc) : FDisc(disc) {}
    bool Read(qint64 lsn, int count, char* buffer) override {
        FError.clear();
        if (!FDisc) return false;
        return FDisc->Read(lsn, count, buffer, &FError);
    }
    // Why the last read failed; read once the play has ended.
    const QString& Error() const { return FError; }
    // An image has no transfer limit, and each read opens its file anew: large reads.
    int FastReadSectors() const override { return 256; }

private:
    std::unique_ptr<DiscImage>& FDisc;
    QString FError;
};

// The disc a reader of the drive was made for, for as long as it stays in the drive: the
// drive lets go of it under the lock, so a read that is under way ends first.
struct DiscLink {
    std::mutex Lock;
    DiscImage* Disc = nullptr;
};

class LinkedReader : public SectorSource {
public:
    explicit LinkedReader(std::shared_ptr<DiscLink> link) : FLink(std::move(link)) {}
    bool Read(qint64 lsn, int count, char* buffer) override {
        std::lock_guard lock(FLink->Lock);
        QString ignored;
        return FLink->Disc && FLink->Disc->Read(lsn, count, buffer, &ignored);
    }
    int FastReadSectors() const override { return 256; }

private:
    std::shared_ptr<DiscLink> FLink;
};

} // namespace

struct VirtualDrive::State {
    State(VirtualDrive& drive, SimClock& clock, CDLine& line)
        : Drive(drive), Clock(clock), Line(line) {}

    VirtualDrive& Drive;
    SimClock& Clock;
    CDLine& Line;
    int ClientId = 0;

    std::unique_ptr<DiscImage> Disc;
    // What readers of this disc hold; a new disc gets a new one.
    std::shared_ptr<DiscLink> Link = std::make_shared<DiscLink>();
    bool TrayOpen = false;
    std::vector<Device*> Devices;
    Device* Exclusive = nullptr;
    int Refusal = cdeNone; // every open fails with this, as for a user without rights

    // The play in progress, in sample frames from LSN 0.
    bool Playing = false;
    qint64 Next = 0;
    qint64 End = 0;
    Device* Notifier = nullptr; // the handle that asked for a notice, if any
    qint64 Resting = 0;         // the LSN the drive stands on when nothing plays
    QString Failure;            // why the last play that failed did

    qint64 CacheLsn = -1;
    qint64 CacheCount = 0;
    std::vector<char> Cache;
    std::vector<qint16> Out;

    // Fast plays: the play in progress is the engine's; each counts, so that the notice of
    // one that has been ended here already is not taken for the next one's.
    bool Fast = false;
    quint64 FastPlays = 0;
    // A fast play that ran out or failed by itself, ended here (superseded, stopped) before
    // its notice came: the notice, when it comes, is its handle's.
    quint64 EndedUnheard = 0;
    Device* EndedNotifier = nullptr;
    ImageSource* Source = nullptr;
    // Last, so that its thread has stopped before anything it reads goes.
    std::unique_ptr<PlayEngine> Engine;

    bool Ready() const { return Disc && !TrayOpen; }
    void SetDisc(std::unique_ptr<DiscImage> disc);
    // The readers of the disc read nothing more of it.
    void Unlink() {
        std::lock_guard lock(Link->Lock);
        Link->Disc = nullptr;
    }
    void BeginPlay(qint64 from, qint64 to, Device* notifier, bool fast);
    // `told`: the engine's own notice of a fast play's end calls it.
    void EndPlay(CDNotify result, bool told = false);
    void FastPlayEnded(quint64 play, CDNotify result);
    // Where the play stands now, in frames from LSN 0.
    qint64 At() const;
    void Notice(Device* device, CDNotify result);
    void Medium(bool arrived);
    bool OpenTray();
    bool CloseTray();
    void OnStep(int frames);
    // Fills `out` with up to `frames` frames of the play; how many, and whether the play
    // ran out or failed (`ended`, with its result).
    qint64 PlayInto(qint16* out, qint64 frames, bool& ended, CDNotify& result);
};

// One open handle. Every call asks the drive; once the drive is gone, it answers "no drive".
class VirtualDrive::Device : public CDAudioDevice {
public:
    explicit Device(State* state) : FState(state) {}
    ~Device() override { Detach(); }

    void Detach() {
        if (!FState) return;
        std::erase(FState->Devices, this);
        if (FState->Exclusive == this) FState->Exclusive = nullptr;
        if (FState->Notifier == this) FState->Notifier = nullptr;
        if (FState->EndedNotifier == this) FState->EndedNotifier = nullptr;
        FState = nullptr;
    }

    int SetTimeFormatMs() override { return FState ? cdeNone : cdeNoDrive; }

    int NumberOfTracks(int& tracks) override {
        if (const int error = Ask()) return error;
        tracks = static_cast<int>(FState->Disc->Tracks().size());
        return cdeNone;
    }

    int TrackStart(int track, qint64& ms) override {
        const ImageTrack* t = nullptr;
        if (const int error = Find(track, t)) return error;
        ms = FrameToMs(t->Start + LeadIn);
        return cdeNone;
    }

    int TrackLength(int track, qint64& ms) override {
        const ImageTrack* t = nullptr;
        if (const int error = Find(track, t)) return error;
        ms = FrameToMs(t->Sectors);
        return cdeNone;
    }

    int Mode(CDMode& mode) override {
        if (!FState) return cdeNoDrive;
        if (FState->TrayOpen)
            mode = CDMode::Open;
        else if (!FState->Disc)
            mode = CDMode::NotReady;
        else
            mode = FState->Playing ? CDMode::Playing : CDMode::Stopped;
        return cdeNone;
    }

    int Position(qint64& ms) override {
        if (const int error = Ask()) return error;
        const qint64 lsn = FState->Playing ? FState->At() / SectorFrames : FState->Resting;
        ms = FrameToMs(lsn + LeadIn);
        return cdeNone;
    }

    int Play(qint64 fromMs, qint64 toMs, bool notify) override {
        if (const int error = Ask()) return error;
        if (fromMs < 0 || toMs < fromMs) return cdeOutOfRange;
        const qint64 from = MsToFrame(fromMs) - LeadIn;
        const qint64 to = MsToFrame(toMs) - LeadIn;
        if (from < 0 || to > FState->Disc->LeadOut()) return cdeOutOfRange;
        if (FState->Playing) FState->EndPlay(CDNotify::Superseded);
        FState->BeginPlay(from * SectorFrames, to * SectorFrames, notify ? this : nullptr, FFast);
        return cdeNone;
    }

    void SetFastPlay(bool fast) override { FFast = fast; }

    int Stop() override {
        if (const int error = Ask()) return error;
        if (FState->Playing) FState->EndPlay(CDNotify::Aborted);
        return cdeNone;
    }

    QString PlayFailure() const override { return FState ? FState->Failure : QString(); }

    QString SourceText() const override {
        if (!FState || !FState->Disc) return QStringLiteral("virtual drive, no disc");
        return QStringLiteral("disc image ") + FState->Disc->Name();
    }

    int TableOfContents(DiscToc& toc) override {
        if (const int error = Ask()) return error;
        const DiscImage& disc = *FState->Disc;
        toc = DiscToc();
        toc.FirstTrack = disc.FirstTrackNumber();
        for (const ImageTrack& track : disc.Tracks())
            toc.Starts.push_back(track.Start);
        toc.LeadOut = disc.LeadOut();
        toc.DataStart = disc.DataStart();
        toc.DiscEnd = disc.DiscEnd();
        toc.LeadingData = disc.LeadingDataStart();
        return cdeNone;
    }

    int ReadText(CDText& text) override {
        if (const int error = Ask()) return error;
        text = FState->Disc->Text();
        return cdeNone;
    }

    // An image knows every gap from its sheet.
    int Pregaps(std::vector<qint64>& sectors) override {
        sectors.clear();
        if (const int error = Ask()) return error;
        for (const ImageTrack& track : FState->Disc->Tracks())
            sectors.push_back(track.Pregap);
        return cdeNone;
    }

    int ReadAudio(qint64 lsn, qint64 count, char* buffer) override {
        if (const int error = Ask()) return error;
        if (lsn < 0 || count < 0 || lsn > FState->Disc->LeadOut() - count) return cdeOutOfRange;
        return FState->Disc->Read(lsn, count, buffer, nullptr) ? cdeNone : cdeReadFailed;
    }

    int SetDoor(bool open) override {
        if (!FState) return cdeNoDrive;
        if (open)
            FState->OpenTray();
        else
            FState->CloseTray();
        return cdeNone;
    }

private:
    // A question needs a disc behind a closed tray.
    int Ask() const {
        if (!FState) return cdeNoDrive;
        return FState->Ready() ? cdeNone : cdeNotReady;
    }

    int Find(int track, const ImageTrack*& found) const {
        if (const int error = Ask()) return error;
        const auto& tracks = FState->Disc->Tracks();
        if (track < 1 || track > static_cast<int>(tracks.size())) return cdeBadTrack;
        found = &tracks[track - 1];
        return cdeNone;
    }

    State* FState;
    bool FFast = false;
};

void VirtualDrive::State::SetDisc(std::unique_ptr<DiscImage> disc) {
    Unlink();
    Disc = std::move(disc);
    Link = std::make_shared<DiscLink>();
    Link->Disc = Disc.get();
    CacheLsn = -1;
    CacheCount = 0;
    Resting = Disc && !Disc->Tracks().empty() ? Disc->Tracks().front().Start : 0;
}

void VirtualDrive::State::Notice(Device* device, CDNotify result) {
    if (!device) return;
    // Queued on the handle itself: a handle closed before the loop turns gets nothing.
    QMetaObject::invokeMethod(
        device, [device, result] { emit device->Notify(result); }, Qt::QueuedConnection);
}

// The clock runs only while a play needs it, and the line hears where each play begins and
// ends, so that nothing but the played frames reaches it.
void VirtualDrive::State::BeginPlay(qint64 from, qint64 to, Device* notifier, bool fast) {
    Playing = true;
    Next = from;
    End = to;
    Notifier = notifier;
    Fast = fast;
    if (!fast) {
        Line.BeginPlay();
        Clock.Hold();
        return;
    }
    if (!Engine) {
        auto source = std::make_unique<ImageSource>(Disc);
        Source = source.get();
        Engine = std::make_unique<PlayEngine>(std::move(source), nullptr, Line);
    }
    const quint64 play = ++FastPlays;
    Engine->Play(
        from / SectorFrames, to / SectorFrames, Disc->LeadOut(), &Drive,
        [this, play](CDNotify result) { FastPlayEnded(play, result); }, true);
}

qint64 VirtualDrive::State::At() const {
    return Fast ? Engine->Position() * SectorFrames : Next;
}

// The engine ended a fast play by itself: it ran out or could not read the image.
void VirtualDrive::State::FastPlayEnded(quint64 play, CDNotify result) {
    const bool current = play == FastPlays && Playing && Fast;
    if (!current && play != EndedUnheard) return;
    if (result == CDNotify::Failure)
        Failure = Source->Error().isEmpty() ? Engine->Failure() : Source->Error();
    if (current) {
        EndPlay(result, true);
        return;
    }
    EndedUnheard = 0;
    Notice(std::exchange(EndedNotifier, nullptr), result);
}

void VirtualDrive::State::EndPlay(CDNotify result, bool told) {
    Playing = false;
    if (Fast) {
        // The play may have ended by itself already, its notice on the way: that notice
        // tells how, not this end.
        const bool ended = !told && !Engine->Playing();
        // Waits for the thread to let go of the image; the line has heard the end then.
        Next = Engine->Position() * SectorFrames;
        Engine->Stop(false);
        Fast = false;
        if (ended) {
            EndedUnheard = FastPlays;
            EndedNotifier = std::exchange(Notifier, nullptr);
            Resting = Next / SectorFrames;
            return;
        }
    } else {
        Line.EndPlay();
        Clock.Release();
    }
    // A play that ran out stands on its end; one cut short on the frame it had reached.
    Resting = (result == CDNotify::Successful ? End : Next) / SectorFrames;
    Device* notifier = std::exchange(Notifier, nullptr);
    Notice(notifier, result);
}

void VirtualDrive::State::Medium(bool arrived) {
    VirtualDrive* drive = &Drive;
    QMetaObject::invokeMethod(
        drive,
        [drive, arrived] {
            if (arrived)
                emit drive->MediumArrived(Letter);
            else
                emit drive->MediumRemoved(Letter);
        },
        Qt::QueuedConnection);
}

bool VirtualDrive::State::OpenTray() {
    if (TrayOpen) return false;
    if (Playing) EndPlay(CDNotify::Aborted);
    TrayOpen = true;
    if (Disc) Medium(false);
    return true;
}

bool VirtualDrive::State::CloseTray() {
    if (!TrayOpen) return false;
    TrayOpen = false;
    if (Disc) Medium(true);
    return true;
}

void VirtualDrive::State::OnStep(int frames) {
    if (!Playing || Fast) return;
    // The line carries the play's frames and no more: the last step of a play is cut where
    // the play ends, so what follows it is not silence but nothing.
    Out.resize(static_cast<size_t>(frames) * CDLine::Channels);
    bool ended = false;
    CDNotify result = CDNotify::Successful;
    const qint64 played = PlayInto(Out.data(), frames, ended, result);
    Line.Push(Out.data(), played);
    if (ended) EndPlay(result);
}

qint64 VirtualDrive::State::PlayInto(qint16* out, qint64 frames, bool& ended, CDNotify& result) {
    qint64 done = 0;
    while (done < frames && Next < End) {
        const qint64 lsn = Next / SectorFrames;
        if (lsn < CacheLsn || lsn >= CacheLsn + CacheCount) {
            // Whole sectors, a few at a time, never past the end of the play.
            const qint64 count = std::min(CacheSectors, End / SectorFrames - lsn);
            Cache.resize(static_cast<size_t>(count) * DiscImage::SectorBytes);
            if (!Disc->Read(lsn, count, Cache.data(), &Failure)) {
                CacheLsn = -1;
                CacheCount = 0;
                ended = true;
                result = CDNotify::Failure;
                return done;
            }
            CacheLsn = lsn;
            CacheCount = count;
        }
        const qint64 cached = (CacheLsn + CacheCount) * SectorFrames;
        const qint64 take = std::min({frames - done, End - Next, cached - Next});
        const char* bytes = Cache.data() + (Next - CacheLsn * SectorFrames) * 4;
        qFromLittleEndian<qint16>(bytes, take * CDLine::Channels, out + done * CDLine::Channels);
        Next += take;
        done += take;
    }
    if (Next >= End) {
        ended = true;
        result = CDNotify::Successful;
    }
    return done;
}

VirtualDrive::VirtualDrive(SimClock& clock, CDLine& line)
    : FState(std::make_unique<State>(*this, clock, line)) {
    State* state = FState.get();
    FState->ClientId = clock.AddClient([state](qint64, int frames) { state->OnStep(frames); });
}

VirtualDrive::~VirtualDrive() {
    // A play cut off here gives no notice, but the line and the clock hear that it is over.
    if (FState->Playing) {
        FState->Playing = false;
        if (FState->Fast) {
            FState->Engine->Stop(false);
        } else {
            FState->Line.EndPlay();
            FState->Clock.Release();
        }
    }
    FState->Engine.reset();
    FState->Unlink();
    FState->Clock.RemoveClient(FState->ClientId);
    // Handles still open answer "no drive" from now on.
    while (!FState->Devices.empty())
        FState->Devices.back()->Detach();
}

std::unique_ptr<CDAudioDevice> VirtualDrive::Open(bool shareable, int& error) {
    if (FState->Refusal != cdeNone) {
        error = FState->Refusal;
        return nullptr;
    }
    if (!shareable && FState->Exclusive) {
        error = cdeDeviceInUse;
        return nullptr;
    }
    auto device = std::make_unique<Device>(FState.get());
    FState->Devices.push_back(device.get());
    if (!shareable) FState->Exclusive = device.get();
    error = cdeNone;
    return device;
}

bool VirtualDrive::IsCDDrive(QChar letter) {
    return letter.toUpper() == Letter;
}

bool VirtualDrive::MediumPresent(QChar letter) {
    return IsCDDrive(letter) && FState->Ready();
}

std::unique_ptr<SectorSource> VirtualDrive::OpenSectorReader() {
    if (!FState->Ready()) return nullptr;
    return std::make_unique<LinkedReader>(FState->Link);
}

void VirtualDrive::RefuseOpens(int error) {
    FState->Refusal = error;
}

void VirtualDrive::Load(std::unique_ptr<DiscImage> disc) {
    if (FState->Playing) FState->EndPlay(CDNotify::Aborted);
    FState->TrayOpen = false;
    FState->SetDisc(std::move(disc));
}

void VirtualDrive::PressEject() {
    if (!FState->OpenTray()) FState->CloseTray();
}

void VirtualDrive::CloseTrayByHand() {
    FState->CloseTray();
}

bool VirtualDrive::PutDisc(std::unique_ptr<DiscImage> disc) {
    if (!FState->TrayOpen || FState->Disc || !disc) return false;
    FState->SetDisc(std::move(disc));
    return true;
}

std::unique_ptr<DiscImage> VirtualDrive::TakeDisc() {
    if (!FState->TrayOpen) return nullptr;
    FState->Unlink();
    std::unique_ptr<DiscImage> disc = std::move(FState->Disc);
    FState->SetDisc(nullptr);
    return disc;
}

bool VirtualDrive::TrayOpen() const {
    return FState->TrayOpen;
}

bool VirtualDrive::HasDisc() const {
    return FState->Disc != nullptr;
}

bool VirtualDrive::Playing() const {
    return FState->Playing;
}

qint64 VirtualDrive::FramesLeft() const {
    return FState->Playing ? FState->End - FState->At() : 0;
}

} // namespace platform
