#include "platform/SoundOut.h"

#include "platform/SoundDevices.h"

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
#include <vector>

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

QString PaText(PaError error) {
    return QString::fromUtf8(Pa_GetErrorText(error));
}

// PortAudio is one for the process: it lists the devices as it starts, and a device index
// holds until it stops. The hub starts it when first needed, starts it again for a listing
// while no stream is open, and stops it when the last output and service have gone.
class PortAudioHub {
public:
    static std::shared_ptr<PortAudioHub> Instance() {
        static std::mutex lock;
        static std::weak_ptr<PortAudioHub> instance;
        std::lock_guard guard(lock);
        std::shared_ptr<PortAudioHub> hub = instance.lock();
        if (!hub) {
            hub = std::shared_ptr<PortAudioHub>(new PortAudioHub);
            instance = hub;
        }
        return hub;
    }

    // What is chosen and the filter, for every output of the process.
    static const std::shared_ptr<SoundShared>& Shared() {
        static const std::shared_ptr<SoundShared> shared = std::make_shared<SoundShared>();
        return shared;
    }

    ~PortAudioHub() {
        if (FStarted) Pa_Terminate();
    }

    std::vector<SoundDevice> List(bool* fresh = nullptr) {
        std::lock_guard lock(FLock);
        const bool again = FOpen == 0;
        if (again) {
            if (FStarted) Pa_Terminate();
            FStarted = false;
            StartLocked();
        } else {
            StartLocked();
        }
        if (fresh) *fresh = again;
        return FDevices;
    }

    // Whether PortAudio starts and has a device to play to; why not, in words, otherwise.
    bool Usable(QString* why) {
        std::lock_guard lock(FLock);
        if (!StartLocked()) {
            if (why) *why = FStartError;
            return false;
        }
        if (FDevices.empty()) {
            if (why) *why = QStringLiteral("There is no sound card to play the CD through.");
            return false;
        }
        return true;
    }

    // A stream for a play, on the device the choice routes to; nothing where none opens.
    // `message` says where it went when that is not the chosen device.
    PaStream* Open(const SoundChoice& choice, QString* message) {
        std::lock_guard lock(FLock);
        if (!StartLocked()) return nullptr;
        PaStream* stream = nullptr;
        const SoundRoute route = RouteSound(FDevices, choice, [&](int index) {
            return OpenLocked(FIndexes[size_t(index)], &stream);
        });
        if (message) *message = route.Message;
        if (route.Device < 0) return nullptr;
        ++FOpen;
        return stream;
    }

    void Close(PaStream* stream) {
        std::lock_guard lock(FLock);
        Pa_CloseStream(stream);
        --FOpen;
    }

private:
    PortAudioHub() = default;

    bool StartLocked() {
        if (FStarted) return true;
        SilenceAudioLibraries();
        FDevices.clear();
        FIndexes.clear();
        const PaError init = Pa_Initialize();
        if (init != paNoError) {
            FStartError =
                QStringLiteral("The sound system could not be started: %1").arg(PaText(init));
            return false;
        }
        FStarted = true;
        const PaDeviceIndex fallback = Pa_GetDefaultOutputDevice();
        for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info || info->maxOutputChannels < Channels) continue;
            const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
            FDevices.push_back({QString::fromUtf8(info->name),
                                api ? QString::fromUtf8(api->name) : QString(), i == fallback});
            FIndexes.push_back(i);
        }
        return true;
    }

    static bool OpenLocked(PaDeviceIndex device, PaStream** stream) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (!info) return false;
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = Channels;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = std::max(info->defaultHighOutputLatency, MinimumLatency);
        const PaError open =
            Pa_OpenStream(stream, nullptr, &parameters, Rate, paFramesPerBufferUnspecified,
                          paNoFlag, nullptr, nullptr);
        if (open != paNoError) {
            qCDebug(lcSound) << "The sound output" << info->name
                             << "could not be opened:" << PaText(open);
            *stream = nullptr;
            return false;
        }
        return true;
    }

    std::mutex FLock;
    bool FStarted = false;
    QString FStartError;
    int FOpen = 0; // streams open: PortAudio cannot start again under them
    std::vector<SoundDevice> FDevices;
    std::vector<PaDeviceIndex> FIndexes; // of FDevices, as PortAudio numbers them now
};

// The stream is opened as a play begins and closed as it ends, on the play thread, which
// alone touches it in between, as PortAudio's blocking calls require.
class CardOutput : public SoundOutput {
public:
    CardOutput(std::shared_ptr<PortAudioHub> hub, std::shared_ptr<SoundShared> shared)
        : FHub(std::move(hub)), FShared(std::move(shared)) {}

    ~CardOutput() override { CloseStream(false); }

    void Begin() override {
        FPacer.Begin();
        CloseStream(false);
        FFilter = FShared->CurrentFilter();
        if (FFilter) FFilter->Begin();
        QString message;
        FStream = FHub->Open(FShared->CurrentChoice(), &message);
        FShared->FellBack(message);
        if (!message.isEmpty()) qCWarning(lcSound).noquote() << message;
        if (!FStream) return;
        const PaError error = Pa_StartStream(FStream);
        if (error == paNoError)
            FStarted = true;
        else
            Fail(error);
    }

    bool Write(const qint16* frames, qsizetype count) override {
        if (FFilter) {
            FScratch.assign(frames, frames + count * Channels);
            FFilter->Process(FScratch.data(), count);
            frames = FScratch.data();
        }
        if (!FStream) return FPacer.Take(count);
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
        FFilter.reset();
        if (!FStream) return drain ? FPacer.Drain() : !FPacer.Interrupted();
        CloseStream(drain);
        return !FPacer.Interrupted();
    }

    void Interrupt() override { FPacer.Interrupt(); }

private:
    void CloseStream(bool drain) {
        if (!FStream) return;
        if (FStarted) {
            // Stopping plays out the buffer, which is no deeper than the latency asked for.
            const PaError error = drain ? Pa_StopStream(FStream) : Pa_AbortStream(FStream);
            if (error != paNoError)
                qCWarning(lcSound) << "The sound card did not stop cleanly:" << PaText(error);
        }
        FStarted = false;
        FHub->Close(FStream);
        FStream = nullptr;
    }

    // The rest of the play goes by the clock.
    void Fail(PaError error) {
        qCWarning(lcSound) << "The sound card stopped taking CD audio:" << PaText(error)
                           << "- the CD plays on without sound.";
        FStarted = false;
        Pa_AbortStream(FStream);
        FHub->Close(FStream);
        FStream = nullptr;
    }

    std::shared_ptr<PortAudioHub> FHub;
    std::shared_ptr<SoundShared> FShared;
    std::shared_ptr<PlayFilter> FFilter;
    std::vector<qint16> FScratch;
    PaStream* FStream = nullptr;
    Pacer FPacer;
    bool FStarted = false;
};

class PortAudioDevices : public SoundDevices {
public:
    PortAudioDevices() : SoundDevices(PortAudioHub::Shared()), FHub(PortAudioHub::Instance()) {}

    std::vector<SoundDevice> List() override {
        bool fresh = false;
        std::vector<SoundDevice> devices = FHub->List(&fresh);
        if (fresh) Listed();
        return devices;
    }

    std::unique_ptr<SoundOutput> CreateOutput() override {
        return std::make_unique<CardOutput>(FHub, Shared());
    }

private:
    std::shared_ptr<PortAudioHub> FHub;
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
    std::shared_ptr<PortAudioHub> hub = PortAudioHub::Instance();
    if (!hub->Usable(why)) return nullptr;
    return std::make_unique<CardOutput>(std::move(hub), PortAudioHub::Shared());
}

std::unique_ptr<SoundDevices> CreatePortAudioDevices() {
    return std::make_unique<PortAudioDevices>();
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
