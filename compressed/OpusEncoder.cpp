// Ogg Opus through libopusenc, which takes a bitrate in bits per second as the opusenc tool
// does. Opus itself runs at 48 kHz; libopusenc is given the recording's own rate, brings it
// there itself and writes that rate into the header as the source's, as opusenc does, so
// that a decoder can give back the rate the track was recorded at.

#include <opus/opusenc.h>

#include "compressed/Encoder.h"

namespace compressed {
namespace {

class TOpusEncoder final : public TFileEncoder {
public:
    ~TOpusEncoder() override {
        if (FEncoder) ope_encoder_destroy(FEncoder);
        if (FComments) ope_comments_destroy(FComments);
    }

    bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) override {
        if (!FFile.Create(path, error)) return false;
        FComments = ope_comments_create();
        static const OpusEncCallbacks callbacks = {&TOpusEncoder::WritePage,
                                                   &TOpusEncoder::CloseFile};
        int status = 0;
        FEncoder = ope_encoder_create_callbacks(&callbacks, this, FComments, pcm.Rate, pcm.Channels,
                                                0, &status);
        if (!FEncoder) return Fail(error, QStringLiteral("the Opus encoder refused the format"));
        if (ope_encoder_ctl(FEncoder, OPUS_SET_BITRATE(quality * 1000)) != OPE_OK)
            return Fail(error, QStringLiteral("the Opus encoder refused the bitrate"));
        return true;
    }

    bool Write(const qint16* samples, qint64 frames, QString* error) override {
        const int status = ope_encoder_write(FEncoder, samples, int(frames));
        return status == OPE_OK || Fail(error, OpusText(status));
    }

    bool Finish(QString* error) override {
        // Draining flushes the converter and the codec, and ends the stream where the input
        // ends (its last granule position).
        const int status = ope_encoder_drain(FEncoder);
        if (status != OPE_OK) return Fail(error, OpusText(status));
        ope_encoder_destroy(FEncoder);
        FEncoder = nullptr;
        if (!FWriteError.isEmpty()) return Fail(error, FWriteError);
        return FFile.Close(error);
    }

private:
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
    OggOpusComments* FComments = nullptr;
    OggOpusEnc* FEncoder = nullptr;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateOpusEncoder() {
    return std::make_unique<TOpusEncoder>();
}

} // namespace compressed
