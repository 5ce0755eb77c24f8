#include "platform/WaveInCapture.h"

#include <QCoreApplication>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <samplerate.h>

namespace platform {

namespace {

// Source frames converted per pass: the scratch buffers are sized for it once, at open.
constexpr qsizetype ChunkFrames = 1024;
// Room beyond ratio x input in a converter's output, for what it holds back between calls.
constexpr qsizetype OutputSlack = 512;
// libsamplerate converts by at most this factor in one pass.
constexpr double MaxStageFactor = 256.0;

} // namespace

bool ValidWaveFormat(const WaveFormat& format) {
    return (format.Channels == 1 || format.Channels == 2) &&
           (format.BitsPerSample == 8 || format.BitsPerSample == 16) && format.SampleRate >= 1 &&
           format.SampleRate <= 65535;
}

std::unique_ptr<WaveInCapture> WaveInCapture::Create(const WaveFormat& format, int sourceRate,
                                                     int sourceChannels, QObject* receiver,
                                                     std::atomic<qint64>& dropped, int& error) {
    if (!ValidWaveFormat(format) || sourceRate < 1 || sourceChannels < 1 || sourceChannels > 2) {
        error = wieBadFormat;
        return nullptr;
    }
    std::unique_ptr<WaveInCapture> capture(
        new WaveInCapture(format, sourceRate, sourceChannels, receiver, dropped));
    error = capture->MakeConverter();
    if (error != wieNone) return nullptr;
    return capture;
}

WaveInCapture::WaveInCapture(const WaveFormat& format, int sourceRate, int sourceChannels,
                             QObject* receiver, std::atomic<qint64>& dropped)
    : FFormat(format), FSourceRate(sourceRate), FSourceChannels(sourceChannels),
      FReceiver(receiver), FDropped(dropped) {}

WaveInCapture::~WaveInCapture() {
    for (Stage& stage : FStages)
        if (stage.State) src_delete(stage.State);
}

int WaveInCapture::MakeConverter() {
    const int channels = FFormat.Channels;
    FRatio = double(FFormat.SampleRate) / FSourceRate;
    qsizetype outFrames = ChunkFrames;
    if (FFormat.SampleRate != FSourceRate) {
        // Very low rates lie beyond one pass of the converter: two equal passes reach them.
        const bool twoPasses = FRatio < 1.0 / MaxStageFactor || FRatio > MaxStageFactor;
        const double stageRatio = twoPasses ? std::sqrt(FRatio) : FRatio;
        FStages.resize(twoPasses ? 2 : 1);
        qsizetype inFrames = ChunkFrames;
        for (Stage& stage : FStages) {
            int error = 0;
            stage.State = src_new(SRC_SINC_FASTEST, channels, &error);
            if (!stage.State) return wieNoMemory;
            stage.Ratio = stageRatio;
            stage.Capacity = qsizetype(std::ceil(inFrames * stageRatio)) + OutputSlack;
            stage.Out.resize(stage.Capacity * channels);
            inFrames = stage.Capacity;
        }
        outFrames = inFrames;
        FFloatIn.resize(ChunkFrames * channels);
    }
    FSamples.resize(std::max(outFrames, ChunkFrames) * channels);
    return wieNone;
}

void WaveInCapture::Post(WaveInEvent::Kind kind, WaveHeader* header) {
    if (QObject* receiver = FReceiver.data())
        QCoreApplication::postEvent(receiver, new WaveInEvent(kind, header));
}

void WaveInCapture::PostOpen() {
    std::lock_guard lock(FMutex);
    Post(WaveInEvent::Open, nullptr);
}

int WaveInCapture::Prepare(WaveHeader* header) {
    if (!header || !header->Data) return wieInvalidParam;
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    header->Flags |= whdrPrepared;
    return wieNone;
}

int WaveInCapture::Unprepare(WaveHeader* header) {
    if (!header) return wieInvalidParam;
    std::lock_guard lock(FMutex);
    if (header->Flags & whdrInQueue) return wieStillPlaying;
    header->Flags &= ~quint32(whdrPrepared);
    return wieNone;
}

int WaveInCapture::AddBuffer(WaveHeader* header) {
    if (!header) return wieInvalidParam;
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    if (!(header->Flags & whdrPrepared)) return wieUnprepared;
    if (header->Flags & whdrInQueue) return wieStillPlaying;
    // A buffer that cannot hold one frame would come back empty, which never happens.
    if (!header->Data || header->BufferLength < quint32(FFormat.BlockAlign()))
        return wieInvalidParam;
    header->BytesRecorded = 0;
    header->Flags = (header->Flags & ~quint32(whdrDone)) | whdrInQueue;
    header->Next = nullptr;
    if (FTail)
        FTail->Next = header;
    else
        FHead = header;
    FTail = header;
    return wieNone;
}

int WaveInCapture::Start() {
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    FStarted = true;
    return wieNone;
}

void WaveInCapture::Pause() {
    std::lock_guard lock(FMutex);
    FStarted = false;
}

int WaveInCapture::Reset() {
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    FStarted = false;
    while (FHead)
        Complete(FHead);
    // The next start begins a new recording; nothing of this one may come out in it.
    for (Stage& stage : FStages)
        src_reset(stage.State);
    return wieNone;
}

int WaveInCapture::Close() {
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    if (FHead) return wieStillPlaying;
    FClosed = true;
    FStarted = false;
    Post(WaveInEvent::Close, nullptr);
    return wieNone;
}

bool WaveInCapture::Closed() const {
    std::lock_guard lock(FMutex);
    return FClosed;
}

void WaveInCapture::Complete(WaveHeader* header) {
    FHead = header->Next;
    if (!FHead) FTail = nullptr;
    header->Next = nullptr;
    header->Flags = (header->Flags & ~quint32(whdrInQueue)) | whdrDone;
    Post(WaveInEvent::Data, header);
}

void WaveInCapture::Feed(const qint16* frames, qsizetype count) {
    std::lock_guard lock(FMutex);
    if (FClosed) return;
    while (count > 0) {
        if (!FStarted || !FHead) {
            FDropped += count;
            return;
        }
        const qsizetype n = std::min(count, ChunkFrames);
        if (FStages.empty()) {
            ToOutputLayout(frames, n, FSamples.data());
            FDropped += Emit(FSamples.data(), n);
        } else {
            const qsizetype produced = Resample(frames, n);
            src_float_to_short_array(FStages.back().Out.data(), FSamples.data(),
                                     int(produced * FFormat.Channels));
            const qsizetype lost = Emit(FSamples.data(), produced);
            if (lost > 0) FDropped += std::min<qint64>(n, std::llround(lost / FRatio));
        }
        frames += n * FSourceChannels;
        count -= n;
    }
}

void WaveInCapture::ToOutputLayout(const qint16* in, qsizetype count, qint16* out) const {
    if (FSourceChannels == FFormat.Channels) {
        std::memcpy(out, in, size_t(count) * size_t(FSourceChannels) * sizeof(qint16));
    } else if (FSourceChannels == 2) {
        for (qsizetype i = 0; i < count; ++i)
            out[i] = qint16((int(in[2 * i]) + int(in[2 * i + 1])) >> 1);
    } else {
        for (qsizetype i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
    }
}

qsizetype WaveInCapture::Resample(const qint16* in, qsizetype count) {
    constexpr float Scale = 1.0f / 32768.0f;
    float* f = FFloatIn.data();
    if (FSourceChannels == FFormat.Channels) {
        for (qsizetype i = 0; i < count * FSourceChannels; ++i)
            f[i] = in[i] * Scale;
    } else if (FSourceChannels == 2) {
        for (qsizetype i = 0; i < count; ++i)
            f[i] = (float(in[2 * i]) + float(in[2 * i + 1])) * (0.5f * Scale);
    } else {
        for (qsizetype i = 0; i < count; ++i)
            f[2 * i] = f[2 * i + 1] = in[i] * Scale;
    }

    const int channels = FFormat.Channels;
    const float* stageIn = f;
    qsizetype stageFrames = count;
    for (Stage& stage : FStages) {
        SRC_DATA data{};
        data.data_in = stageIn;
        data.input_frames = long(stageFrames);
        data.data_out = stage.Out.data();
        data.output_frames = long(stage.Capacity);
        data.src_ratio = stage.Ratio;
        qsizetype produced = 0;
        // A converter may take its input in more than one bite.
        while (data.input_frames > 0 && data.output_frames > 0) {
            if (src_process(stage.State, &data) != 0) break;
            if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
            produced += data.output_frames_gen;
            data.data_in += data.input_frames_used * channels;
            data.input_frames -= data.input_frames_used;
            data.data_out += data.output_frames_gen * channels;
            data.output_frames -= data.output_frames_gen;
        }
        stageIn = stage.Out.data();
        stageFrames = produced;
    }
    return stageFrames;
}

qsizetype WaveInCapture::Emit(const qint16* samples, qsizetype frames) {
    const int channels = FFormat.Channels;
    const quint32 align = quint32(FFormat.BlockAlign());
    while (frames > 0 && FHead) {
        WaveHeader* header = FHead;
        const qsizetype room = (header->BufferLength - header->BytesRecorded) / align;
        const qsizetype take = std::min(room, frames);
        char* dest = header->Data + header->BytesRecorded;
        const qsizetype values = take * channels;
        if (FFormat.BitsPerSample == 16) {
            qToLittleEndian<qint16>(samples, values, dest);
        } else {
            for (qsizetype i = 0; i < values; ++i)
                dest[i] = char(quint8((samples[i] >> 8) + 128));
        }
        header->BytesRecorded += quint32(take) * align;
        samples += values;
        frames -= take;
        if (header->BufferLength - header->BytesRecorded < align) Complete(header);
    }
    return frames;
}

} // namespace platform
