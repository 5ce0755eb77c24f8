// A capture in a process of its own, for the test that kills one: the recorder writes the
// fake device's audio (CapturePattern.h) to a wave file and prints a line after every
// buffer. Arguments: <settings folder> <wave file> [<n>]. With <n>, the process kills
// itself just before the n-th write call to the file (header and size patches included).

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "CapturePattern.h"
#include "FakeWaveIn.h"
#include "wave/Audio.h"

namespace {

int KillAt = 0;
int Calls = 0;

void CountCall() {
    if (++Calls == KillAt) std::raise(SIGKILL);
}

ssize_t CountedWrite(int fd, const void* buffer, size_t size) {
    CountCall();
    return SystemWaveFileCalls().Write(fd, buffer, size);
}

ssize_t CountedPWrite(int fd, const void* buffer, size_t size, off_t offset) {
    CountCall();
    return SystemWaveFileCalls().PWrite(fd, buffer, size, offset);
}

constexpr int MaxBuffers = 512;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: WaveCaptureChild <folder> <file> [<n>]\n");
        return 2;
    }
    if (args.size() > 3) {
        KillAt = args[3].toInt();
        WaveFileIo().Write = CountedWrite;
        WaveFileIo().PWrite = CountedPWrite;
    }
    auto sim = std::make_unique<WaveTestPlatform>(args[1]);
    FakeWaveIn& fake = sim->Fake();
    platform::Platform::Install(std::move(sim));
    {
        TAudio audio;
        TRecorder& r = *audio.Recorder();
        r.SetBitsPerSample(TBPS::_16);
        r.SetChannels(TChannels::Stereo);
        r.SetSampleRate(44100);
        r.SetTriggered(true);
        if (!r.Open()) return 2;
        r.CreateWaveFile(args[2]);
        if (!r.Start()) return 2;
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < MaxBuffers; ++i) {
            fake.Feed(CaptureBuffer(i));
            QCoreApplication::sendPostedEvents();
            if (r.WriteFailed()) return 4;
            std::printf("buffer %d\n", i + 1);
            std::fflush(stdout);
        }
        // A kill from inside that never came is a fault of the test.
        if (KillAt > 0) return 3;
        // Otherwise the test kills us; an open file is what it looks at.
        for (;;)
            ::pause();
    }
}
