// Ogg Opus through libopusenc, which takes a bitrate in bits per second as the opusenc tool
// does. Opus runs at 48 kHz; the CD's rates are brought there with libsamplerate, the
// converter the program already captures with.

#include <algorithm>
#include <cmath>
#include <opus/opusenc.h>
#include <samplerate.h>
#include <vector>

#include "compressed/Encoder.h"

namespace compressed {
namespace {

constexpr int OpusRate = 48000;
constexpr long ChunkFrames = 4096;
constexpr long TailFrames = 512; // more than half the converter's longest filter

class TOpusEncoder final : public TFileEncoder {
public:
    ~TOpusEncoder() override {
        if (FEncoder) ope_encoder_destroy(FEncoder);
        if (FComments) ope_comments_destroy(FComments);
        if (FResampler) src_delete(FResampler);
    }

    bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) override {
        FChannels = pcm.Channels;
        FRatio = double(OpusRate) / double(pcm.Rate);
        int status = 0;
        FResampler = src_new(SRC_SINC_MEDIUM_QUALITY, pcm.Channels, &status);
        if (!FResampler) return Fail(error, QStringLiteral("the resampler failed"));
        if (!FFile.Create(path, error)) return false;
        FComments = ope_comments_create();
        static const OpusEncCallbacks callbacks = {&TOpusEncoder::WritePage,
                                                   &TOpusEncoder::CloseFile};
        FEncoder = ope_encoder_create_callbacks(&callbacks, this, FComments, OpusRate, pcm.Channels,
                                                0, &status);
        if (!FEncoder) return Fail(error, QStringLiteral("the Opus encoder refused the format"));
        if (ope_encoder_ctl(FEncoder, OPUS_SET_BITRATE(quality * 1000)) != OPE_OK)
            return Fail(error, QStringLiteral("the Opus encoder refused the bitrate"));
        return true;
    }

    bool Write(const qint16* samples, qint64 frames, QString* error) override {
        FIn.resize(size_t(frames * FChannels));
        src_short_to_float_array(samples, FIn.data(), int(FIn.size()));
        FInFrames += frames;
        return Resample(FIn.data(), long(frames), false, error);
    }

    bool Finish(QString* error) override {
        // The converter keeps back the last few samples of its filter even at the end of the
        // input: silence after them brings them out, and the file ends where the input does.
        FWanted = qint64(std::llround(double(FInFrames) * FRatio));
        FIn.assign(size_t(TailFrames * FChannels), 0.0f);
        if (!Resample(FIn.data(), TailFrames, true, error)) return false;
        const int status = ope_encoder_drain(FEncoder);
        if (status != OPE_OK) return Fail(error, OpusText(status));
        ope_encoder_destroy(FEncoder);
        FEncoder = nullptr;
        if (!FWriteError.isEmpty()) return Fail(error, FWriteError);
        return FFile.Close(error);
    }

private:
    bool Resample(const float* in, long frames, bool last, QString* error) {
        FOut.resize(size_t((long(double(ChunkFrames) * FRatio) + 64) * FChannels));
        SRC_DATA data{};
        data.src_ratio = FRatio;
        data.end_of_input = last ? 1 : 0;
        data.data_out = FOut.data();
        data.output_frames = long(FOut.size()) / FChannels;
        // The converter takes what fits the output; on the last call it keeps giving its tail
        // until there is none.
        do {
            data.data_in = in;
            data.input_frames = std::min(frames, ChunkFrames);
            if (const int status = src_process(FResampler, &data))
                return Fail(error, QString::fromUtf8(src_strerror(status)));
            long out = data.output_frames_gen;
            if (last) out = long(std::clamp<qint64>(FWanted - FOutFrames, 0, out));
            if (out > 0) {
                const int status = ope_encoder_write_float(FEncoder, FOut.data(), int(out));
                if (status != OPE_OK) return Fail(error, OpusText(status));
                FOutFrames += out;
            }
            if (in) in += data.input_frames_used * FChannels;
            frames -= data.input_frames_used;
        } while (frames > 0 || (last && data.output_frames_gen > 0));
        return true;
    }

    QString OpusText(int status) const {
        if (!FWriteError.isEmpty()) return FWriteError;
        return QStringLiteral("the Opus encoder failed: ") +
               QString::fromUtf8(ope_strerror(status));
    }

    static int WritePage(void* user, const unsigned char* data, opus_int32 size) {
        auto* self = static_cast<TOpusEncoder*>(user);
        return self->FFile.Write(data, size, &self->FWriteError) ? 0 : 1;
    }
    static int CloseFile(void*) { return 0; } // the file is closed by Finish, where it can fail

    static bool Fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    TOutputFile FFile;
    QString FWriteError;
    int FChannels = 2;
    double FRatio = 1;
    qint64 FInFrames = 0, FOutFrames = 0, FWanted = 0;
    SRC_STATE* FResampler = nullptr;
    OggOpusComments* FComments = nullptr;
    OggOpusEnc* FEncoder = nullptr;
    std::vector<float> FIn, FOut;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateOpusEncoder() {
    return std::make_unique<TOpusEncoder>();
}

} // namespace compressed
