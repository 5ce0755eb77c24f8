// MP3 through LAME's library: its VBR qualities V0..V9 and constant rates are those of the
// lame tool. The first frame is the LAME info frame (length, encoder delay and padding), so
// players find the length at once and play the track without a gap.

#include <lame/lame.h>
#include <vector>

#include "compressed/Encoder.h"

namespace compressed {
namespace {

class TMp3Encoder final : public TFileEncoder {
public:
    ~TMp3Encoder() override {
        if (FLame) lame_close(FLame);
    }

    bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) override {
        FChannels = pcm.Channels;
        FLame = lame_init();
        if (!FLame) return Fail(error, QStringLiteral("out of memory"));
        lame_set_in_samplerate(FLame, pcm.Rate);
        lame_set_num_channels(FLame, pcm.Channels);
        if (pcm.Channels == 1) lame_set_mode(FLame, MONO);
        if (quality <= 9) {
            lame_set_VBR(FLame, vbr_default);
            lame_set_VBR_q(FLame, quality);
        } else {
            lame_set_VBR(FLame, vbr_off);
            lame_set_brate(FLame, quality);
        }
        // The tags are ID3v2.4, written afterwards; LAME's own would be ID3v1.
        lame_set_write_id3tag_automatic(FLame, 0);
        lame_set_bWriteVbrTag(FLame, 1);
        if (lame_init_params(FLame) < 0)
            return Fail(error, QStringLiteral("the MP3 encoder refused the format"));
        return FFile.Create(path, error);
    }

    bool Write(const qint16* samples, qint64 frames, QString* error) override {
        // The worst case the library documents: 1.25 times the samples and 7200 bytes.
        FOut.resize(size_t(frames + frames / 4 + 7200));
        short* pcm = const_cast<short*>(samples); // LAME only reads them
        const int bytes =
            FChannels == 2
                ? lame_encode_buffer_interleaved(FLame, pcm, int(frames), FOut.data(),
                                                 int(FOut.size()))
                : lame_encode_buffer(FLame, pcm, pcm, int(frames), FOut.data(), int(FOut.size()));
        if (bytes < 0) return Fail(error, QStringLiteral("the MP3 encoder failed"));
        return FFile.Write(FOut.data(), bytes, error);
    }

    bool Finish(QString* error) override {
        FOut.resize(7200);
        const int bytes = lame_encode_flush(FLame, FOut.data(), int(FOut.size()));
        if (bytes < 0) return Fail(error, QStringLiteral("the MP3 encoder failed"));
        if (!FFile.Write(FOut.data(), bytes, error)) return false;
        // The info frame goes over the place LAME kept for it at the start.
        std::vector<unsigned char> tag(lame_get_lametag_frame(FLame, nullptr, 0));
        if (!tag.empty()) {
            const size_t size = lame_get_lametag_frame(FLame, tag.data(), tag.size());
            if (!FFile.WriteAt(0, tag.data(), qint64(size), error)) return false;
        }
        return FFile.Close(error);
    }

private:
    static bool Fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    TOutputFile FFile;
    lame_t FLame = nullptr;
    int FChannels = 2;
    std::vector<unsigned char> FOut;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateMp3Encoder() {
    return std::make_unique<TMp3Encoder>();
}

} // namespace compressed
