// Ogg Vorbis through libvorbisenc and libogg: its quality scale runs the whole 0..10 that the
// oggenc tool offers, where libsndfile's level stops short of it.

#include <QRandomGenerator>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include "compressed/Encoder.h"

namespace compressed {
namespace {

class TVorbisEncoder final : public TFileEncoder {
public:
    ~TVorbisEncoder() override {
        if (FStream) ogg_stream_clear(&FOgg);
        if (FBlock) vorbis_block_clear(&FVorbisBlock);
        if (FDsp) vorbis_dsp_clear(&FDspState);
        vorbis_comment_clear(&FComment);
        vorbis_info_clear(&FInfo);
    }

    bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) override {
        FChannels = pcm.Channels;
        vorbis_info_init(&FInfo);
        vorbis_comment_init(&FComment);
        if (vorbis_encode_init_vbr(&FInfo, pcm.Channels, pcm.Rate, float(quality) / 10.0f) != 0) {
            if (error) *error = QStringLiteral("the Vorbis encoder refused the format");
            return false;
        }
        if (!FFile.Create(path, error)) return false;
        vorbis_analysis_init(&FDspState, &FInfo);
        FDsp = true;
        vorbis_block_init(&FDspState, &FVorbisBlock);
        FBlock = true;
        // A serial number of its own, so that files chained by a player stay apart.
        ogg_stream_init(&FOgg, int(QRandomGenerator::global()->generate() & 0x7fffffff));
        FStream = true;

        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&FDspState, &FComment, &header, &comments, &codebooks);
        ogg_stream_packetin(&FOgg, &header);
        ogg_stream_packetin(&FOgg, &comments);
        ogg_stream_packetin(&FOgg, &codebooks);
        // The audio starts on a page of its own, as the format asks.
        ogg_page page;
        while (ogg_stream_flush(&FOgg, &page) != 0)
            if (!WritePage(page, error)) return false;
        return true;
    }

    bool Write(const qint16* samples, qint64 frames, QString* error) override {
        if (frames == 0) return true;
        float** buffer = vorbis_analysis_buffer(&FDspState, int(frames));
        for (qint64 i = 0; i < frames; ++i)
            for (int c = 0; c < FChannels; ++c)
                buffer[c][i] = float(samples[i * FChannels + c]) / 32768.0f;
        vorbis_analysis_wrote(&FDspState, int(frames));
        return Drain(error);
    }

    bool Finish(QString* error) override {
        vorbis_analysis_wrote(&FDspState, 0);
        return Drain(error) && FFile.Close(error);
    }

private:
    bool Drain(QString* error) {
        while (vorbis_analysis_blockout(&FDspState, &FVorbisBlock) == 1) {
            vorbis_analysis(&FVorbisBlock, nullptr);
            vorbis_bitrate_addblock(&FVorbisBlock);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&FDspState, &packet) == 1) {
                ogg_stream_packetin(&FOgg, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&FOgg, &page) != 0)
                    if (!WritePage(page, error)) return false;
            }
        }
        return true;
    }

    bool WritePage(const ogg_page& page, QString* error) {
        return FFile.Write(page.header, page.header_len, error) &&
               FFile.Write(page.body, page.body_len, error);
    }

    TOutputFile FFile;
    int FChannels = 2;
    vorbis_info FInfo{};
    vorbis_comment FComment{};
    vorbis_dsp_state FDspState{};
    vorbis_block FVorbisBlock{};
    ogg_stream_state FOgg{};
    bool FDsp = false, FBlock = false, FStream = false;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateVorbisEncoder() {
    return std::make_unique<TVorbisEncoder>();
}

} // namespace compressed
