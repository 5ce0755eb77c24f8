#include "platform/SoundOut.h"

#include <QLoggingCategory>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <jack/jack.h>
#include <mutex>
#include <portaudio.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcSound, "corvelle.sound", QtWarningMsg)

constexpr int Rate = 44100;
constexpr int Channels = 2;
// Reads from the disc come a few sectors at a time and a drive may pause to re-seek: a
// buffer this deep rides over that without a gap.
constexpr double MinimumLatency = 0.25;

// The pace of the disc by the wall clock: frame n is due n / 44100 s after Begin().
class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    void Begin() {
        std::lock_guard lock(FMutex);
        FStart = Clock::now();
        FFrames = 0;
        FInterrupted = false;
    }

    // Waits until the next frame is due, then counts `count` more.
    bool Take(qsizetype count) {
        std::unique_lock lock(FMutex);
        if (!WaitUntil(lock, Due(FFrames))) return false;
        FFrames += count;
        return true;
    }

    // Counts frames that something else has paced.
    void Count(qsizetype count) {
        std::lock_guard lock(FMutex);
        FFrames += count;
    }

    // Waits until every frame counted so far has been heard.
    bool Drain() {
        std::unique_lock lock(FMutex);
        return WaitUntil(lock, Due(FFrames));
    }

    void Interrupt() {
        {
            std::lock_guard lock(FMutex);
            FInterrupted = true;
        }
        FWake.notify_all();
    }

    bool Interrupted() {
        std::lock_guard lock(FMutex);
        return FInterrupted;
    }

private:
    Clock::time_point Due(qint64 frames) const {
        return FStart + std::chrono::nanoseconds(frames * 1'000'000'000LL / Rate);
    }

    bool WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point due) {
        FWake.wait_until(lock, due, [this] { return FInterrupted; });
        return !FInterrupted;
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    Clock::time_point FStart = Clock::now();
    qint64 FFrames = 0;
    bool FInterrupted = false;
};

class ClockOutput : public SoundOutput {
public:
    void Begin() override { FPacer.Begin(); }
    bool Write(const qint16*, qsizetype count) override { return FPacer.Take(count); }
    bool Finish(bool drain) override { return drain ? FPacer.Drain() : !FPacer.Interrupted(); }
    void Interrupt() override { FPacer.Interrupt(); }

private:
    Pacer FPacer;
};

// One successful Pa_Initialize, undone when the output goes.
struct PortAudioSession {
    PortAudioSession() = default;
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
    ~PortAudioSession() { Pa_Terminate(); }
};

QString PaText(PaError error) {
    return QString::fromUtf8(Pa_GetErrorText(error));
}

// The stream is opened on the GUI thread and from then on touched by the play thread alone,
// as PortAudio's blocking calls require. It runs only while a play does.
class CardOutput : public SoundOutput {
public:
    CardOutput(std::unique_ptr<PortAudioSession> session, PaStream* stream)
        : FSession(std::move(session)), FStream(stream) {}

    ~CardOutput() override {
        if (FStarted) Pa_AbortStream(FStream);
        Pa_CloseStream(FStream);
    }

    void Begin() override {
        FPacer.Begin();
        if (FFailed || FStarted) return;
        const PaError error = Pa_StartStream(FStream);
        if (error == paNoError)
            FStarted = true;
        else
            Fail(error);
    }

    bool Write(const qint16* frames, qsizetype count) override {
        if (FFailed) return FPacer.Take(count);
        if (FPacer.Interrupted()) return false;
        const PaError error = Pa_WriteStream(FStream, frames, static_cast<unsigned long>(count));
        // An underflow means the card ran dry for a moment (a slow read); the audio went out.
        if (error != paNoError && error != paOutputUnderflowed) {
            Fail(error);
            return FPacer.Take(count);
        }
        FPacer.Count(count);
        return !FPacer.Interrupted();
    }

    bool Finish(bool drain) override {
        if (FFailed) return drain ? FPacer.Drain() : !FPacer.Interrupted();
        if (FStarted) {
            // Stopping plays out the buffer, which is no deeper than the latency asked for.
            const PaError error = drain ? Pa_StopStream(FStream) : Pa_AbortStream(FStream);
            FStarted = false;
            if (error != paNoError) Fail(error);
        }
        return !FPacer.Interrupted();
    }

    void Interrupt() override { FPacer.Interrupt(); }

private:
    void Fail(PaError error) {
        qCWarning(lcSound) << "The sound card stopped taking CD audio:" << PaText(error)
                           << "- the CD plays on without sound.";
        FFailed = true;
    }

    std::unique_ptr<PortAudioSession> FSession;
    PaStream* FStream;
    Pacer FPacer;
    bool FStarted = false;
    bool FFailed = false;
};

void QuietAlsa(const char* file, int line, const char* function, int error, const char* format,
               ...) {
    if (!lcSound().isDebugEnabled()) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCDebug(lcSound) << "ALSA:" << file << line << function << error << text;
}

void QuietJack(const char* message) {
    qCDebug(lcSound) << "JACK:" << message;
}

} // namespace

std::unique_ptr<SoundOutput> CreateClockOutput() {
    return std::make_unique<ClockOutput>();
}

std::unique_ptr<SoundOutput> OpenSoundCardOutput(QString* why) {
    auto say = [why](const QString& text) {
        if (why) *why = text;
        return nullptr;
    };
    SilenceAudioLibraries();
    const PaError init = Pa_Initialize();
    if (init != paNoError)
        return say(QStringLiteral("The sound system could not be started: %1").arg(PaText(init)));
    auto session = std::make_unique<PortAudioSession>();

    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) return say(QStringLiteral("There is no sound card to play the CD through."));

    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = Channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = std::max(info->defaultHighOutputLatency, MinimumLatency);
    PaStream* stream = nullptr;
    const PaError open = Pa_OpenStream(&stream, nullptr, &parameters, Rate,
                                       paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
    if (open != paNoError)
        return say(QStringLiteral("The sound card could not be opened: %1").arg(PaText(open)));
    return std::make_unique<CardOutput>(std::move(session), stream);
}

void SilenceAudioLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(QuietAlsa);
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
    });
}

} // namespace platform
