// What capture from the CD line costs: one second of CD audio per iteration, pushed in clock
// steps and converted to each format, with the buffers handed back and queued again as the
// recorder does. The time per iteration is the share of one core at real time.

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "platform/WaveInCDLine.h"

using namespace platform;

namespace {

class Requeue : public QObject {
public:
    WaveInDevice* Device = nullptr;
    bool event(QEvent* e) override {
        if (e->type() != WaveInEvent::EventType()) return QObject::event(e);
        const auto* notice = static_cast<WaveInEvent*>(e);
        if (notice->NoticeKind == WaveInEvent::Data) Device->AddBuffer(notice->Header);
        return true;
    }
};

void Capture(benchmark::State& state) {
    const WaveFormat format{int(state.range(0)), int(state.range(1)), int(state.range(2))};
    CDLine line;
    WaveInCDLine service(line, 0);
    Requeue receiver;
    std::unique_ptr<WaveInDevice> device;
    if (service.Open(device, 0, format, &receiver) != wieNone) {
        state.SkipWithError("open failed");
        return;
    }
    receiver.Device = device.get();
    std::vector<std::vector<char>> memory(4, std::vector<char>(8192 * format.BlockAlign()));
    std::vector<WaveHeader> headers(4);
    for (int i = 0; i < 4; ++i) {
        headers[i].Data = memory[i].data();
        headers[i].BufferLength = quint32(memory[i].size());
        device->Prepare(&headers[i]);
        device->AddBuffer(&headers[i]);
    }
    device->Start();

    std::vector<qint16> step(441 * 2);
    for (int i = 0; i < 441; ++i)
        step[2 * i] = step[2 * i + 1] = qint16(20000 * std::sin(i * 2 * M_PI / 441 * 10));
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            line.Push(step.data(), 441);
            QCoreApplication::sendPostedEvents(&receiver);
        }
    }
    device->Reset();
    device->Close();
    QCoreApplication::sendPostedEvents(&receiver);
    state.SetLabel("per second of CD audio");
}

BENCHMARK(Capture)
    ->ArgNames({"channels", "rate", "bits"})
    ->Args({2, 44100, 16})
    ->Args({1, 44100, 8})
    ->Args({2, 33075, 16})
    ->Args({1, 22050, 8})
    ->Args({2, 11025, 16})
    ->Args({2, 48000, 16})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
