/*
 * Records from a sound card through PortAudio and hands the samples to a WaveInCapture, which
 * converts them and fills the caller's buffers. The constructor picks one input device, and Open
 * finds a rate that device accepts, builds the capture for it and wraps both in a PortAudioDevice.
 * From the first Start, PortAudio's thread pushes frames through Callback into Feed, while
 * queueing, Reset and Close act on the same capture from the caller's side. PortAudio must stay
 * initialized while device information or a stream is in use, so successful initializations are
 * paired with Pa_Terminate.
 */
#include "platform/WaveInPortAudio.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <mutex>
#include <portaudio.h>

#include "platform/WaveInCapture.h"

namespace platform {

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

// ALSA and JACK report every device they probe and fail to reach on standard error, some 65
// lines on a machine without a sound card or JACK server.
bool InitializePortAudio() {
    // The handlers are process-wide, so one installation serves later calls too. They go in before
    // Pa_Initialize because that call does the probing.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        snd_lib_error_set_handler(QuietAlsa);
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
    });
    return Pa_Initialize() == paNoError;
}

// Needs PortAudio initialized. A negative device count, which is PortAudio's error result, skips
// the loop and gives 0.
int OutputDevices() {
    int outputs = 0;
    for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n; ++i)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && info->maxOutputChannels > 0)
            ++outputs;
    return outputs;
}

int FromPaError(PaError error) {
    switch (error) {
    case paNoError:
        return wieNone;
    case paInvalidDevice:
        return wieBadDeviceId;
    case paDeviceUnavailable:
        return wieAllocated;
    case paInsufficientMemory:
        return wieNoMemory;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
        return wieBadFormat;
    default:
        return wieError;
    }
}

// The count is in frames, not samples: 256 stereo frames are 512 values. Returning paContinue
// keeps the stream running after a Reset, when Feed discards what arrives.
int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user) {
    if (input)
        static_cast<WaveInCapture*>(user)->Feed(static_cast<const qint16*>(input),
                                                qsizetype(frames));
    return paContinue;
}

// The stream runs from the first start until close; PortAudio calls back on its own thread,
// which only takes the capture's lock.
class PortAudioDevice : public WaveInDevice {
public:
    explicit PortAudioDevice(std::unique_ptr<WaveInCapture> capture)
        : FCapture(std::move(capture)) {}

    // Without a stream the open failed before its notice was posted, so no close notice is sent
    // either. The stream ends here in the body, before FCapture is destroyed, because the callback
    // holds a raw pointer to it.
    ~PortAudioDevice() override {
        if (FStream && !FCapture->Closed()) {
            FCapture->Reset();
            FCapture->Close();
        }
        EndStream();
    }

    PaError OpenStream(const PaStreamParameters& input, double rate) {
        PaStream* stream = nullptr;
        const PaError error =
            Pa_OpenStream(&stream, &input, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag,
                          Callback, FCapture.get());
        if (error == paNoError) FStream = stream;
        return error;
    }
    WaveInCapture& Capture() { return *FCapture; }

    int Prepare(WaveHeader* header) override { return FCapture->Prepare(header); }
    int Unprepare(WaveHeader* header) override { return FCapture->Unprepare(header); }
    int AddBuffer(WaveHeader* header) override { return FCapture->AddBuffer(header); }
    int Reset() override { return FCapture->Reset(); }
    qint64 FramesLost() const override { return FCapture->FramesLost(); }

    // Capture is on before the stream starts, so the first frames the card delivers are
    // recorded.
    int Start() override {
        if (const int error = FCapture->Start(); error != wieNone) return error;
        // After a Reset the stream is still running, so a new Start only has to switch the capture
        // on again.
        if (!FRunning) {
            if (const PaError error = Pa_StartStream(FStream); error != paNoError) {
                FCapture->Pause();
                return FromPaError(error);
            }
            FRunning = true;
        }
        return wieNone;
    }

    // While buffers are queued the capture refuses to close, and the stream is left running so
    // that they can still fill.
    int Close() override {
        const int error = FCapture->Close();
        if (error == wieNone) EndStream();
        return error;
    }

private:
    // Never with the capture's lock held: stopping waits for a callback that may be taking it.
    void EndStream() {
        if (!FStream) return;
        if (FRunning) Pa_AbortStream(FStream);
        Pa_CloseStream(FStream);
        FStream = nullptr;
        FRunning = false;
    }

    std::unique_ptr<WaveInCapture> FCapture;
    PaStream* FStream = nullptr;
    bool FRunning = false;
};

} // namespace

WaveInPortAudio::WaveInPortAudio(const QString& cardName) {
    FInitialized = InitializePortAudio();
    if (!FInitialized) return;
    FOutputs = OutputDevices();
    if (cardName.isEmpty()) {
        // Gives paNoDevice, a negative number, when there is no default input; the check below
        // then leaves the service without a device.
        FDevice = Pa_GetDefaultInputDevice();
    } else {
        // The first input device whose name contains the text wins, whatever the case of the
        // letters.
        for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n && FDevice < 0; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info && info->maxInputChannels > 0 &&
                QString::fromUtf8(info->name).contains(cardName, Qt::CaseInsensitive))
                FDevice = i;
        }
    }
    const PaDeviceInfo* info = FDevice >= 0 ? Pa_GetDeviceInfo(FDevice) : nullptr;
    if (!info || info->maxInputChannels < 1) {
        FDevice = -1;
        return;
    }
    FCardName = QString::fromUtf8(info->name);
}

WaveInPortAudio::~WaveInPortAudio() {
    if (FInitialized) Pa_Terminate();
}

int WaveInPortAudio::Open(std::unique_ptr<WaveInDevice>& device, int id, const WaveFormat& format,
                          QObject* receiver) {
    if (id != 0 && id != WaveMapper) return wieBadDeviceId;
    if (FDevice < 0) return id == WaveMapper ? wieNoDriver : wieBadDeviceId;
    if (!ValidWaveFormat(format)) return wieBadFormat;

    // Cards record 16-bit samples at least; a card that cannot take the rate records at its
    // own and the capture converts, as it does for the channels of a mono card.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(FDevice);
    PaStreamParameters input{};
    input.device = FDevice;
    // Stereo asked of a mono card gives min(2, 1) = 1 channel, which the capture doubles.
    input.channelCount = std::min(format.Channels, info->maxInputChannels);
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultHighInputLatency;
    double rate = format.SampleRate;
    if (Pa_IsFormatSupported(&input, nullptr, rate) != paFormatIsSupported) {
        // If 11025 is refused and the card's default is 48000, the stream runs at 48000 and the
        // capture converts down to 11025.
        rate = info->defaultSampleRate;
        if (Pa_IsFormatSupported(&input, nullptr, rate) != paFormatIsSupported) return wieBadFormat;
    }

    int error = wieNone;
    auto capture = WaveInCapture::Create(format, int(rate), input.channelCount,
                                         WaveInCapture::Source::Continuous, receiver, error);
    if (!capture) return error;
    auto opened = std::make_unique<PortAudioDevice>(std::move(capture));
    if (const PaError paError = opened->OpenStream(input, rate); paError != paNoError)
        return FromPaError(paError);
    // Posted once the stream is open but before it can be started, so the open notice precedes any
    // data notice. A failed open posts nothing and leaves the caller's pointer untouched.
    opened->Capture().PostOpen();
    device = std::move(opened);
    return wieNone;
}

int SoundCardOutputs() {
    if (!InitializePortAudio()) return 0;
    const int outputs = OutputDevices();
    // PortAudio counts initializations, so this ends only the one made above and a service that is
    // alive keeps its own.
    Pa_Terminate();
    return outputs;
}

} // namespace platform
