#include "platform/WaveInCDLine.h"

#include "platform/WaveInCapture.h"

namespace platform {

namespace {

// Listens to the line from open to close. The line calls its listeners under its own lock,
// so once RemoveListener() has returned no call of ours is running or can start.
class CDLineDevice : public WaveInDevice {
public:
    CDLineDevice(CDLine& line, std::unique_ptr<WaveInCapture> capture)
        : FLine(line), FCapture(std::move(capture)) {
        FCapture->PostOpen();
        WaveInCapture* target = FCapture.get();
        FListener = FLine.AddListener(
            [target](const qint16* frames, qsizetype count) { target->Feed(frames, count); },
            [target](CDLine::Mark mark) {
                if (mark == CDLine::Mark::PlayBegins)
                    target->PlayBegins();
                else
                    target->PlayEnds();
            },
            [target] { return target->Room(); });
    }

    ~CDLineDevice() override {
        if (!FCapture->Closed()) {
            FCapture->Reset();
            FCapture->Close();
        }
        Detach();
    }

    int Prepare(WaveHeader* header) override { return FCapture->Prepare(header); }
    int Unprepare(WaveHeader* header) override { return FCapture->Unprepare(header); }
    int AddBuffer(WaveHeader* header) override {
        const int error = FCapture->AddBuffer(header);
        // Told with the capture's lock let go: a fast play may wait for this room.
        if (error == wieNone) FLine.RoomGrew();
        return error;
    }
    int Start() override {
        const int error = FCapture->Start();
        if (error == wieNone) FLine.RoomGrew();
        return error;
    }
    int Reset() override {
        const int error = FCapture->Reset();
        FLine.RoomGrew(); // a reset capture holds nothing back
        return error;
    }
    qint64 FramesLost() const override { return FCapture->FramesLost(); }

    int Close() override {
        const int error = FCapture->Close();
        if (error == wieNone) Detach();
        return error;
    }

private:
    // Never called with the capture's lock held: the line's listener takes it under the
    // line's lock, so the opposite order could deadlock.
    void Detach() {
        if (FListener == 0) return;
        FLine.RemoveListener(FListener);
        FListener = 0;
    }

    CDLine& FLine;
    std::unique_ptr<WaveInCapture> FCapture;
    int FListener = 0;
};

} // namespace

WaveInCDLine::WaveInCDLine(CDLine& line, int outputDevices)
    : FLine(line), FOutputs(outputDevices) {}

int WaveInCDLine::Open(std::unique_ptr<WaveInDevice>& device, int id, const WaveFormat& format,
                       QObject* receiver) {
    if (id != 0 && id != WaveMapper) return wieBadDeviceId;
    int error = wieNone;
    auto capture = WaveInCapture::Create(format, CDLine::Rate, CDLine::Channels,
                                         WaveInCapture::Source::Plays, receiver, error);
    if (!capture) return error;
    device = std::make_unique<CDLineDevice>(FLine, std::move(capture));
    return wieNone;
}

} // namespace platform
