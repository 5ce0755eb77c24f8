// FLAC through libFLAC itself: its compression levels 0..8 are the numbers users know from
// the flac tool, and the encoder fills a seek table and the MD5 of the samples. Its bytes go
// through our own file, so that a failed write (a full disk) comes back with its reason and
// the file's close is checked; libFLAC's own file writing ignores a failed close.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <vector>

#include "compressed/Encoder.h"

namespace compressed {
namespace {

// A seek point every ten seconds, as the flac tool makes them, so that players seek quickly.
constexpr int SeekSpacingSeconds = 10;
// Room for the tags that follow, so that writing them does not move the audio.
constexpr unsigned PaddingBytes = 4096;

class TFlacEncoder final : public TFileEncoder {
public:
    ~TFlacEncoder() override {
        if (FEncoder) FLAC__stream_encoder_delete(FEncoder);
        for (FLAC__StreamMetadata* block : FMetadata)
            FLAC__metadata_object_delete(block);
    }

    bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) override {
        FPcm = pcm;
        FEncoder = FLAC__stream_encoder_new();
        if (!FEncoder) return Fail(error, QStringLiteral("out of memory"));
        FLAC__stream_encoder_set_channels(FEncoder, unsigned(pcm.Channels));
        FLAC__stream_encoder_set_bits_per_sample(FEncoder, unsigned(pcm.Bits));
        FLAC__stream_encoder_set_sample_rate(FEncoder, unsigned(pcm.Rate));
        FLAC__stream_encoder_set_compression_level(FEncoder, unsigned(quality));
        FLAC__stream_encoder_set_total_samples_estimate(FEncoder, FLAC__uint64(pcm.Frames));

        if (pcm.Frames > 0) {
            FLAC__StreamMetadata* seek = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
            if (seek) {
                FMetadata.push_back(seek);
                FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                    seek, unsigned(pcm.Rate * SeekSpacingSeconds), FLAC__uint64(pcm.Frames));
                FLAC__metadata_object_seektable_template_sort(seek, true);
            }
        }
        if (FLAC__StreamMetadata* padding =
                FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING)) {
            padding->length = PaddingBytes;
            FMetadata.push_back(padding);
        }
        FLAC__stream_encoder_set_metadata(FEncoder, FMetadata.data(), unsigned(FMetadata.size()));

        if (!FFile.Create(path, error)) return false;
        const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
            FEncoder, WriteBytes, SeekTo, TellPlace, nullptr, this);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            return Fail(error, !FFileError.isEmpty()
                                   ? FFileError
                                   : QStringLiteral("the FLAC encoder refused the format"));
        return true;
    }

    bool Write(const qint16* samples, qint64 frames, QString* error) override {
        const qint64 count = frames * FPcm.Channels;
        FBuffer.resize(size_t(count));
        const int shift = FPcm.Bits == 8 ? 8 : 0;
        for (qint64 i = 0; i < count; ++i)
            FBuffer[size_t(i)] = FLAC__int32(samples[i]) >> shift;
        if (!FLAC__stream_encoder_process_interleaved(FEncoder, FBuffer.data(), unsigned(frames)))
            return Fail(error, StateText());
        return true;
    }

    bool Finish(QString* error) override {
        bool ok = FLAC__stream_encoder_finish(FEncoder);
        if (!ok) Fail(error, StateText());
        FLAC__stream_encoder_delete(FEncoder);
        FEncoder = nullptr;
        if (!FFile.Close(ok ? error : nullptr)) ok = false;
        return ok;
    }

private:
    QString StateText() const {
        if (!FFileError.isEmpty()) return FFileError;
        return FLAC__stream_encoder_get_state(FEncoder) == FLAC__STREAM_ENCODER_IO_ERROR
                   ? QStringLiteral("cannot write the file")
                   : QStringLiteral("the FLAC encoder failed");
    }

    static FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*,
                                                     const FLAC__byte buffer[], size_t bytes,
                                                     unsigned, unsigned, void* self) {
        auto* encoder = static_cast<TFlacEncoder*>(self);
        return encoder->FFile.Write(buffer, qint64(bytes), &encoder->FFileError)
                   ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                   : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    static FLAC__StreamEncoderSeekStatus SeekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                                void* self) {
        auto* encoder = static_cast<TFlacEncoder*>(self);
        return encoder->FFile.Seek(qint64(offset), &encoder->FFileError)
                   ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                   : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamEncoderTellStatus TellPlace(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                                   void* self) {
        const qint64 at = static_cast<TFlacEncoder*>(self)->FFile.Tell();
        if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        *offset = FLAC__uint64(at);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    static bool Fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    FLAC__StreamEncoder* FEncoder = nullptr;
    TOutputFile FFile;
    QString FFileError; // why a write of the file failed
    std::vector<FLAC__StreamMetadata*> FMetadata;
    std::vector<FLAC__int32> FBuffer;
    TPcm FPcm;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateFlacEncoder() {
    return std::make_unique<TFlacEncoder>();
}

} // namespace compressed
