#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/DiscDrive.h"
#include "platform/PlayEngine.h"

namespace platform {

namespace {

constexpr qint64 LeadIn = 150; // frames before LSN 0
constexpr QChar Letter = QChar(u'A');

qint64 FrameToMs(qint64 frame) {
    return frame * 1000 / 75;
}

// The frame a millisecond value came from (FrameToMs rounds down by less than one frame).
qint64 MsToFrame(qint64 ms) {
    return (ms * 75 + 999) / 1000;
}

// The disc's sectors for the play thread. The disc outlives the engine that reads it.
class ImageSource final : public SectorSource {
public:
    explicit ImageSource(DiscImage& disc) : FDisc(disc) {}
    bool Read(qint64 lsn, int count, char* buffer) override {
        QString ignored;
        return FDisc.Read(lsn, count, buffer, &ignored);
    }

private:
    DiscImage& FDisc;
};

class ImageDrive;

class ImageDevice final : public CDAudioDevice {
public:
    explicit ImageDevice(ImageDrive* drive) : FDrive(drive) {}
    ~ImageDevice() override;
    void Detach() { FDrive = nullptr; }

    int SetTimeFormatMs() override { return FDrive ? cdeNone : cdeNoDrive; }
    int NumberOfTracks(int& tracks) override;
    int TrackStart(int track, qint64& ms) override;
    int TrackLength(int track, qint64& ms) override;
    int Mode(CDMode& mode) override;
    int Position(qint64& ms) override;
    int Play(qint64 fromMs, qint64 toMs, bool notify) override;
    int Stop() override;
    int SetDoor(bool) override { return FDrive ? cdeNone : cdeNoDrive; }
    int TableOfContents(DiscToc& toc) override;
    int ReadText(CDText& text) override;
    QString PlayFailure() const override;
    // A fast play reads the files as fast as the recorder takes them, and plays nothing.
    void SetFastPlay(bool fast) override { FFast = fast; }

private:
    int Find(int track, const ImageTrack*& found) const;
    ImageDrive* FDrive;
    bool FFast = false;
};

class ImageDrive final : public DiscDrive {
public:
    ImageDrive(CDLine& line, std::function<std::unique_ptr<SoundOutput>()> output)
        : FLine(line), FOutput(std::move(output)) {}
    ~ImageDrive() override {
        FEngine.reset();
        for (ImageDevice* device : FDevices)
            device->Detach();
    }

    std::unique_ptr<CDAudioDevice> Open(bool shareable, int& error) override {
        if (!shareable && FExclusive) {
            error = cdeDeviceInUse;
            return nullptr;
        }
        auto device = std::make_unique<ImageDevice>(this);
        FDevices.push_back(device.get());
        if (!shareable) FExclusive = device.get();
        error = cdeNone;
        return device;
    }
    bool IsCDDrive(QChar letter) override { return letter.toUpper() == Letter; }
    bool MediumPresent(QChar letter) override { return IsCDDrive(letter) && FDisc; }

    void Load(std::unique_ptr<DiscImage> disc) override {
        // A play of the old disc ends. Its engine, and the disc it reads, go once the event
        // loop has delivered the notices it has queued, the one of that end among them.
        if (FEngine) {
            FEngine->Stop(true);
            auto retired = std::make_shared<
                std::pair<std::unique_ptr<PlayEngine>, std::unique_ptr<DiscImage>>>(
                std::move(FEngine), std::move(FDisc));
            QMetaObject::invokeMethod(
                this, [retired] { retired->first.reset(); }, Qt::QueuedConnection);
        }
        FDisc = std::move(disc);
        if (FDisc)
            FEngine = std::make_unique<PlayEngine>(std::make_unique<ImageSource>(*FDisc), FOutput(),
                                                   FLine);
    }

    void Forget(ImageDevice* device) {
        std::erase(FDevices, device);
        if (FExclusive == device) FExclusive = nullptr;
    }

    DiscImage* Disc() const { return FDisc.get(); }
    PlayEngine* Engine() const { return FEngine.get(); }

private:
    CDLine& FLine;
    std::function<std::unique_ptr<SoundOutput>()> FOutput;
    std::unique_ptr<DiscImage> FDisc;
    std::unique_ptr<PlayEngine> FEngine;
    std::vector<ImageDevice*> FDevices;
    ImageDevice* FExclusive = nullptr;
};

ImageDevice::~ImageDevice() {
    if (!FDrive) return;
    // A play this handle asked to hear of goes on; its notice has nobody to reach.
    FDrive->Forget(this);
}

int ImageDevice::NumberOfTracks(int& tracks) {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc()) return cdeNotReady;
    tracks = int(FDrive->Disc()->Tracks().size());
    return cdeNone;
}

int ImageDevice::Find(int track, const ImageTrack*& found) const {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc()) return cdeNotReady;
    const auto& tracks = FDrive->Disc()->Tracks();
    if (track < 1 || track > int(tracks.size())) return cdeBadTrack;
    found = &tracks[size_t(track - 1)];
    return cdeNone;
}

int ImageDevice::TrackStart(int track, qint64& ms) {
    const ImageTrack* t = nullptr;
    if (const int error = Find(track, t)) return error;
    ms = FrameToMs(t->Start + LeadIn);
    return cdeNone;
}

int ImageDevice::TrackLength(int track, qint64& ms) {
    const ImageTrack* t = nullptr;
    if (const int error = Find(track, t)) return error;
    ms = FrameToMs(t->Sectors);
    return cdeNone;
}

int ImageDevice::Mode(CDMode& mode) {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc())
        mode = CDMode::NotReady;
    else
        mode = FDrive->Engine()->Playing() ? CDMode::Playing : CDMode::Stopped;
    return cdeNone;
}

int ImageDevice::Position(qint64& ms) {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc()) return cdeNotReady;
    ms = FrameToMs(FDrive->Engine()->Position() + LeadIn);
    return cdeNone;
}

int ImageDevice::Play(qint64 fromMs, qint64 toMs, bool notify) {
    if (!FDrive) return cdeNoDrive;
    DiscImage* disc = FDrive->Disc();
    if (!disc) return cdeNotReady;
    if (fromMs < 0 || toMs < fromMs) return cdeOutOfRange;
    const qint64 from = MsToFrame(fromMs) - LeadIn;
    const qint64 to = MsToFrame(toMs) - LeadIn;
    if (from < 0 || to > disc->LeadOut()) return cdeOutOfRange;
    QPointer<ImageDevice> self(this);
    PlayEngine::Notice notice;
    if (notify)
        notice = [self](CDNotify result) {
            if (self) emit self->Notify(result);
        };
    FDrive->Engine()->Play(from, to, disc->LeadOut(), this, std::move(notice), FFast);
    return cdeNone;
}

int ImageDevice::Stop() {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc()) return cdeNotReady;
    FDrive->Engine()->Stop(true);
    return cdeNone;
}

int ImageDevice::TableOfContents(DiscToc& toc) {
    if (!FDrive) return cdeNoDrive;
    const DiscImage* disc = FDrive->Disc();
    if (!disc) return cdeNotReady;
    toc = DiscToc();
    toc.FirstTrack = disc->FirstTrackNumber();
    for (const ImageTrack& track : disc->Tracks())
        toc.Starts.push_back(track.Start);
    toc.LeadOut = disc->LeadOut();
    toc.DataStart = disc->DataStart();
    toc.DiscEnd = disc->DiscEnd();
    toc.LeadingData = disc->LeadingDataStart();
    return cdeNone;
}

int ImageDevice::ReadText(CDText& text) {
    if (!FDrive) return cdeNoDrive;
    if (!FDrive->Disc()) return cdeNotReady;
    text = FDrive->Disc()->Text();
    return cdeNone;
}

QString ImageDevice::PlayFailure() const {
    return FDrive && FDrive->Engine() ? FDrive->Engine()->Failure() : QString();
}

} // namespace

std::unique_ptr<DiscDrive> CreateImageDrive(CDLine& line,
                                            std::function<std::unique_ptr<SoundOutput>()> output) {
    return std::make_unique<ImageDrive>(line, std::move(output));
}

} // namespace platform
