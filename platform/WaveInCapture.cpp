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
// What a converter is given when it is drained and has no input left: it wants a pointer.
constexpr float NoInput[2] = {0.0f, 0.0f};

} // namespace

bool ValidWaveFormat(const WaveFormat& format) {
    return (format.Channels == 1 || format.Channels == 2) &&
           (format.BitsPerSample == 8 || format.BitsPerSample == 16) && format.SampleRate >= 1 &&
           format.SampleRate <= 65535;
}

std::unique_ptr<WaveInCapture> WaveInCapture::Create(const WaveFormat& format, int sourceRate,
                                                     int sourceChannels, Source source,
                                                     QObject* receiver, int& error) {
    if (!ValidWaveFormat(format) || sourceRate < 1 || sourceChannels < 1 || sourceChannels > 2) {
        error = wieBadFormat;
        return nullptr;
    }
    std::unique_ptr<WaveInCapture> capture(
        new WaveInCapture(format, sourceRate, sourceChannels, source, receiver));
    error = capture->MakeConverter();
    if (error != wieNone) return nullptr;
    return capture;
}

WaveInCapture::WaveInCapture(const WaveFormat& format, int sourceRate, int sourceChannels,
                             Source source, QObject* receiver)
    : FFormat(format), FSourceRate(sourceRate), FSourceChannels(sourceChannels), FSource(source),
      FReceiver(receiver) {}

WaveInCapture::~WaveInCapture() {
    for (Stage& stage : FStages)
        if (stage.State) src_delete(stage.State);
}

int WaveInCapture::MakeConverter() {
    const int channels = FFormat.Channels;
    const double ratio = double(FFormat.SampleRate) / FSourceRate;
    qsizetype outFrames = ChunkFrames;
    if (FFormat.SampleRate != FSourceRate) {
        // Very low rates lie beyond one pass of the converter: two equal passes reach them.
        const bool twoPasses = ratio < 1.0 / MaxStageFactor || ratio > MaxStageFactor;
        const double stageRatio = twoPasses ? std::sqrt(ratio) : ratio;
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
    if (!FStarted) {
        FStarted = true;
        FLost = 0;
        // A sound card's stream begins now; the CD line's with the next play.
        if (FSource == Source::Continuous) BeginStream();
    }
    return wieNone;
}

void WaveInCapture::Pause() {
    std::lock_guard lock(FMutex);
    FStarted = false;
    FTaking = false;
}

int WaveInCapture::Reset() {
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    FStarted = false;
    FTaking = false;
    while (FHead)
        Complete(FHead);
    return wieNone;
}

int WaveInCapture::Close() {
    std::lock_guard lock(FMutex);
    if (FClosed) return wieInvalidHandle;
    if (FHead) return wieStillPlaying;
    FClosed = true;
    FStarted = false;
    FTaking = false;
    Post(WaveInEvent::Close, nullptr);
    return wieNone;
}

bool WaveInCapture::Closed() const {
    std::lock_guard lock(FMutex);
    return FClosed;
}

qint64 WaveInCapture::FramesLost() const {
    std::lock_guard lock(FMutex);
    return FLost;
}

qsizetype WaveInCapture::Room() const {
    std::lock_guard lock(FMutex);
    if (FClosed || !FStarted || !FTaking) return -1;
    const quint32 align = quint32(FFormat.BlockAlign());
    qint64 free = 0;
    for (const WaveHeader* h = FHead; h; h = h->Next)
        free += (h->BufferLength - h->BytesRecorded) / align;
    if (FStages.empty()) return qsizetype(free);
    // A stream of n source frames comes to ceil(n x rate / source rate) frames in all, its
    // end drained included; a few are kept in hand for the converter's rounding.
    constexpr qint64 Spare = 4;
    const qint64 total = FStreamOut + free - Spare;
    if (total <= 0) return 0;
    const qint64 in = total * FSourceRate / FFormat.SampleRate;
    return qsizetype(std::max<qint64>(0, in - FStreamIn));
}

void WaveInCapture::Complete(WaveHeader* header) {
    FHead = header->Next;
    if (!FHead) FTail = nullptr;
    header->Next = nullptr;
    header->Flags = (header->Flags & ~quint32(whdrInQueue)) | whdrDone;
    Post(WaveInEvent::Data, header);
}

void WaveInCapture::BeginStream() {
    // Nothing of an earlier stream may come out in this one.
    for (Stage& stage : FStages)
        src_reset(stage.State);
    FStreamIn = 0;
    FStreamOut = 0;
    FStreamLimit = -1;
    FLastFrame[0] = FLastFrame[1] = 0;
    FTaking = true;
}

// At the open rate the stream holds a frame for every instant of it that falls inside the
// source's frames: ceil(frames x rate / source rate). The converter is drained of the frames
// it holds back for its filter (it gives out each frame once it has seen the source around
// it), and the few frames its rounding leaves over or short are cut or held.
void WaveInCapture::EndStream() {
    FTaking = false;
    if (FStages.empty()) return;
    const qint64 length = (FStreamIn * FFormat.SampleRate + FSourceRate - 1) / qint64(FSourceRate);
    FStreamLimit = length;
    Convert(0, NoInput, 0, true);
    const int channels = FFormat.Channels;
    while (FStreamOut < length) {
        const qsizetype n = std::min<qsizetype>(length - FStreamOut, ChunkFrames);
        for (qsizetype i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                FSamples[size_t(i * channels + c)] = FLastFrame[c];
        Deliver(FSamples.data(), n);
    }
    FStreamLimit = -1;
}

void WaveInCapture::PlayBegins() {
    std::lock_guard lock(FMutex);
    if (FSource != Source::Plays || FClosed || !FStarted) return;
    BeginStream();
}

void WaveInCapture::PlayEnds() {
    std::lock_guard lock(FMutex);
    if (FSource != Source::Plays || !FTaking) return;
    EndStream();
}

void WaveInCapture::Feed(const qint16* frames, qsizetype count) {
    std::lock_guard lock(FMutex);
    if (FClosed || !FTaking) return;
    constexpr float Scale = 1.0f / 32768.0f;
    while (count > 0) {
        const qsizetype n = std::min(count, ChunkFrames);
        FStreamIn += n;
        if (FStages.empty()) {
            ToOutputLayout(frames, n, FSamples.data());
            Deliver(FSamples.data(), n);
        } else {
            float* f = FFloatIn.data();
            if (FSourceChannels == FFormat.Channels) {
                for (qsizetype i = 0; i < n * FSourceChannels; ++i)
                    f[i] = frames[i] * Scale;
            } else if (FSourceChannels == 2) {
                for (qsizetype i = 0; i < n; ++i)
                    f[i] = (float(frames[2 * i]) + float(frames[2 * i + 1])) * (0.5f * Scale);
            } else {
                for (qsizetype i = 0; i < n; ++i)
                    f[2 * i] = f[2 * i + 1] = frames[i] * Scale;
            }
            Convert(0, f, n, false);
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

void WaveInCapture::Convert(std::size_t index, const float* in, qsizetype frames, bool end) {
    if (index == FStages.size()) {
        Deliver(in, frames);
        return;
    }
    Stage& stage = FStages[index];
    const int channels = FFormat.Channels;
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = long(frames);
    data.src_ratio = stage.Ratio;
    data.end_of_input = end ? 1 : 0;
    // A converter may take its input in more than one bite, and a drained one gives out what
    // it held over several calls.
    for (;;) {
        data.data_out = stage.Out.data();
        data.output_frames = long(stage.Capacity);
        if (src_process(stage.State, &data) != 0) break;
        if (data.output_frames_gen > 0)
            Convert(index + 1, stage.Out.data(), data.output_frames_gen, false);
        data.data_in += data.input_frames_used * channels;
        data.input_frames -= data.input_frames_used;
        if (data.output_frames_gen == 0 && (data.input_frames == 0 || data.input_frames_used == 0))
            break;
        if (!end && data.input_frames == 0) break;
    }
    if (end) Convert(index + 1, NoInput, 0, true);
}

void WaveInCapture::Deliver(const float* frames, qsizetype count) {
    if (count <= 0) return;
    src_float_to_short_array(frames, FSamples.data(), int(count * FFormat.Channels));
    Deliver(FSamples.data(), count);
}

void WaveInCapture::Deliver(const qint16* samples, qsizetype frames) {
    if (FStreamLimit >= 0) frames = std::min<qint64>(frames, FStreamLimit - FStreamOut);
    if (frames <= 0) return;
    const int channels = FFormat.Channels;
    for (int c = 0; c < channels; ++c)
        FLastFrame[c] = samples[(frames - 1) * channels + c];
    FStreamOut += frames;
    Emit(samples, frames);
}

void WaveInCapture::Emit(const qint16* samples, qsizetype frames) {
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
    if (FStarted) FLost += frames;
}

} // namespace platform
