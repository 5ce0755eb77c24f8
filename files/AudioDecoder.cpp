#include "files/AudioDecoder.h"

#include <FLAC/stream_decoder.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <samplerate.h>
#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <type_traits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace files {

namespace {

// Source frames decoded at a time.
constexpr qint64 Chunk = 4096;
// An hour of frames is not much; a day's is no song. Past this the header lies.
constexpr qint64 MaxFrames = qint64(AudioDecoder::Rate) * 3600 * 24;
// A rate conversion may end a few frames short of the length its ratio gives.
constexpr qint64 ConversionSlack = 64;
// libsndfile's error number SFE_BAD_FILE, which its public header does not name.
constexpr int SfeBadFile = 7;

struct SrcCloser {
    void operator()(SRC_STATE* s) const { src_delete(s); }
};

// A file's frames at its own rate, interleaved in its own channels.
class Source {
public:
    virtual ~Source() = default;
    // Up to `frames` frames into `out`; fewer only at the end of the file (or where it fails).
    // Frames of a file of more than 16 bits come to 16 bits by losing their lowest bits.
    virtual qint64 Read(short* out, qint64 frames) = 0;
    virtual qint64 Read(float* out, qint64 frames) = 0;
    virtual bool Seek(qint64 frame) = 0;

    int Rate = 0;
    int Channels = 0;
    qint64 Frames = 0;
    bool Seekable = true;
};

// Every format libsndfile reads.
class SndfileSource final : public Source {
public:
    static std::unique_ptr<Source> Open(const QString& path, QString* why) {
        auto source = std::make_unique<SndfileSource>();
        SF_INFO info{};
        // libsndfile keeps the error of a failed open in one place for every thread; files are
        // opened on the window's, the play and the measuring threads.
        static std::mutex opening;
        const std::lock_guard lock(opening);
        source->FFile.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
        if (!source->FFile) {
            // libsndfile says of a file whose MPEG frames it cannot find that it "does not
            // exist or is not a regular file"; this one exists and is a file.
            const QString reason = sf_error(nullptr) == SfeBadFile
                                       ? u"not of a known audio format, or damaged"_s
                                       : QString::fromLocal8Bit(sf_strerror(nullptr));
            *why = u"it cannot be read as audio (%1)"_s.arg(reason);
            return nullptr;
        }
        source->Seekable = info.seekable;
        source->Rate = info.samplerate;
        source->Channels = info.channels;
        source->Frames = info.frames;
        return source;
    }
    qint64 Read(short* out, qint64 frames) override {
        return std::max<sf_count_t>(0, sf_readf_short(FFile.get(), out, frames));
    }
    qint64 Read(float* out, qint64 frames) override {
        return std::max<sf_count_t>(0, sf_readf_float(FFile.get(), out, frames));
    }
    bool Seek(qint64 frame) override { return sf_seek(FFile.get(), frame, SEEK_SET) >= 0; }

private:
    struct Closer {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    std::unique_ptr<SNDFILE, Closer> FFile;
};

// FLAC in an Ogg stream, which libsndfile does not read: libFLAC's own Ogg decoder.
class OggFlacSource final : public Source {
public:
    // Whether the file's first Ogg packet is a FLAC stream's.
    static bool Holds(const QString& path) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return false;
        const QByteArray head = in.read(64);
        return head.startsWith("OggS") && head.indexOf("\x7F"
                                                       "FLAC") == 28;
    }

    static std::unique_ptr<Source> Open(const QString& path, QString* why) {
        auto source = std::make_unique<OggFlacSource>();
        FLAC__StreamDecoder* decoder = source->FDecoder.get();
        if (!decoder ||
            FLAC__stream_decoder_init_ogg_file(decoder, QFile::encodeName(path).constData(),
                                               &OggFlacSource::Write, &OggFlacSource::Metadata,
                                               &OggFlacSource::Error, source.get()) !=
                FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || source->FBits == 0) {
            *why = u"it cannot be read as audio (its Ogg FLAC stream is damaged)"_s;
            return nullptr;
        }
        if (source->Frames <= 0) {
            *why = u"its Ogg FLAC stream does not say how long it is"_s;
            return nullptr;
        }
        return source;
    }

    qint64 Read(short* out, qint64 frames) override {
        const int shift = FBits - 16;
        return Take(out, frames, [shift](FLAC__int32 v) {
            return short(shift >= 0 ? v >> shift : v * (1 << -shift));
        });
    }
    qint64 Read(float* out, qint64 frames) override {
        const float scale = 1.0f / float(1u << (FBits - 1));
        return Take(out, frames, [scale](FLAC__int32 v) { return float(v) * scale; });
    }
    bool Seek(qint64 frame) override {
        FPending.clear();
        FTaken = 0;
        FEnded = frame >= Frames;
        if (FEnded) return true;
        if (FLAC__stream_decoder_seek_absolute(FDecoder.get(), FLAC__uint64(frame))) return true;
        // A failed seek leaves the decoder to be flushed before it decodes again.
        FLAC__stream_decoder_flush(FDecoder.get());
        return false;
    }

private:
    struct Deleter {
        void operator()(FLAC__StreamDecoder* d) const {
            FLAC__stream_decoder_finish(d);
            FLAC__stream_decoder_delete(d);
        }
    };

    template <typename T, typename Convert> qint64 Take(T* out, qint64 frames, Convert convert) {
        qint64 made = 0;
        while (made < frames) {
            if (FTaken == FPending.size()) {
                FPending.clear();
                FTaken = 0;
                if (FEnded || !FLAC__stream_decoder_process_single(FDecoder.get()) ||
                    FLAC__stream_decoder_get_state(FDecoder.get()) ==
                        FLAC__STREAM_DECODER_END_OF_STREAM) {
                    FEnded = FPending.empty();
                    if (FEnded) break;
                }
                continue;
            }
            const size_t n = std::min(FPending.size() - FTaken, size_t(frames - made) * Channels);
            std::transform(FPending.begin() + qsizetype(FTaken),
                           FPending.begin() + qsizetype(FTaken + n), out + made * Channels,
                           convert);
            FTaken += n;
            made += qint64(n) / Channels;
        }
        return made;
    }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data) {
        auto* self = static_cast<OggFlacSource*>(data);
        const unsigned block = frame->header.blocksize;
        if (int(frame->header.channels) != self->Channels)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        self->FPending.reserve(self->FPending.size() + size_t(block) * self->Channels);
        for (unsigned i = 0; i < block; ++i)
            for (int c = 0; c < self->Channels; ++c)
                self->FPending.push_back(buffer[c][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                         void* data) {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        auto* self = static_cast<OggFlacSource*>(data);
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        self->Rate = int(info.sample_rate);
        self->Channels = int(info.channels);
        self->Frames = qint64(info.total_samples);
        self->FBits = int(info.bits_per_sample);
    }
    // Damage in the stream is passed over, as FLAC players do; what cannot be decoded ends
    // the reading.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    std::unique_ptr<FLAC__StreamDecoder, Deleter> FDecoder{FLAC__stream_decoder_new()};
    int FBits = 0;
    std::vector<FLAC__int32> FPending; // decoded samples, interleaved, from FTaken on not taken
    size_t FTaken = 0;
    bool FEnded = false;
};

} // namespace

struct AudioDecoder::State {
    std::unique_ptr<Source> In;
    QString Name;
    qint64 Frames = 0;   // at 44100 Hz
    qint64 Position = 0; // at 44100 Hz
    QString Error;
    bool SourceDone = false;

    // Rate conversion: the source's frames as stereo floats, those not yet taken by the
    // converter in front.
    std::unique_ptr<SRC_STATE, SrcCloser> Converter;
    std::vector<float> Pending;
    qint64 PendingFrames = 0;
    std::vector<float> Wide;   // one chunk of the file's own channels
    std::vector<short> Narrow; // the same, read as 16-bit

    // Up to `count` frames of the file's own rate as stereo, in `out`; 0 at its end.
    template <typename T> qint64 ReadStereo(T* out, qint64 count, std::vector<T>& scratch) {
        const int channels = In->Channels;
        scratch.resize(size_t(count * channels));
        const qint64 got = In->Read(scratch.data(), count);
        for (qint64 i = 0; i < got; ++i) {
            const T* frame = scratch.data() + i * channels;
            out[2 * i] = frame[0];
            out[2 * i + 1] = frame[channels > 1 ? 1 : 0];
        }
        return got;
    }

    bool Converted() const { return In->Rate != AudioDecoder::Rate; }

    void Fail(const QString& what) { Error = Name + u": "_s + what; }
};

AudioDecoder::AudioDecoder(std::unique_ptr<State> state) : F(std::move(state)) {}
AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const QString& path, QString* why) {
    auto fail = [&](const QString& what) -> std::unique_ptr<AudioDecoder> {
        if (why) *why = what;
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.exists()) return fail(u"the file is missing"_s);
    if (!info.isFile()) return fail(u"it is not a file"_s);
    auto state = std::make_unique<State>();
    state->Name = info.fileName();
    QString reason;
    state->In = SndfileSource::Open(path, &reason);
    if (!state->In && OggFlacSource::Holds(path)) state->In = OggFlacSource::Open(path, &reason);
    if (!state->In) return fail(reason);
    const Source& in = *state->In;
    if (in.Channels < 1 || in.Rate < 1) return fail(u"it holds no audio"_s);
    if (!in.Seekable) return fail(u"it cannot be played from a chosen place"_s);
    if (in.Frames <= 0) return fail(u"it holds no audio"_s);
    const long double scaled = (long double)in.Frames * AudioDecoder::Rate / in.Rate;
    if (scaled > MaxFrames) return fail(u"its length is not believable"_s);
    state->Frames = qint64(scaled);
    if (state->Frames <= 0) return fail(u"it holds no audio"_s);
    if (state->Converted()) {
        int error = 0;
        state->Converter.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error));
        if (!state->Converter)
            return fail(u"its rate cannot be converted: "_s +
                        QString::fromUtf8(src_strerror(error)));
    }
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(state)));
}

qint64 AudioDecoder::Frames() const {
    return F->Frames;
}
int AudioDecoder::SourceRate() const {
    return F->In->Rate;
}
int AudioDecoder::SourceChannels() const {
    return F->In->Channels;
}
qint64 AudioDecoder::Position() const {
    return F->Position;
}
QString AudioDecoder::Error() const {
    return F->Error;
}

bool AudioDecoder::Seek(qint64 frame) {
    if (frame < 0 || frame > F->Frames) return false;
    if (frame == F->Position) return true;
    const qint64 source = F->Converted() ? qint64((long double)frame * F->In->Rate / Rate) : frame;
    if (!F->In->Seek(std::min<qint64>(source, F->In->Frames))) {
        F->Fail(u"cannot be played from %1 s on"_s.arg(double(frame) / Rate, 0, 'f', 2));
        return false;
    }
    if (F->Converter) src_reset(F->Converter.get());
    F->Pending.clear();
    F->PendingFrames = 0;
    F->SourceDone = false;
    F->Position = frame;
    return true;
}

qint64 AudioDecoder::Read(qint16* out, qint64 count) {
    count = std::min(count, F->Frames - F->Position);
    if (count <= 0) return 0;
    qint64 made = 0;
    if (!F->Converted()) {
        while (made < count && !F->SourceDone) {
            const qint64 got =
                F->ReadStereo(reinterpret_cast<short*>(out + 2 * made), count - made, F->Narrow);
            if (got == 0) F->SourceDone = true;
            made += got;
        }
    } else {
        std::vector<float> converted(size_t(2 * count));
        while (made < count) {
            if (F->PendingFrames == 0 && !F->SourceDone) {
                F->Pending.resize(size_t(2 * Chunk));
                F->PendingFrames = F->ReadStereo(F->Pending.data(), Chunk, F->Wide);
                if (F->PendingFrames == 0) F->SourceDone = true;
            }
            SRC_DATA data{};
            data.data_in = F->Pending.data();
            data.input_frames = long(F->PendingFrames);
            data.data_out = converted.data() + 2 * made;
            data.output_frames = long(count - made);
            data.src_ratio = double(Rate) / F->In->Rate;
            data.end_of_input = F->SourceDone ? 1 : 0;
            if (const int error = src_process(F->Converter.get(), &data)) {
                F->Fail(u"its rate cannot be converted: "_s +
                        QString::fromUtf8(src_strerror(error)));
                return -1;
            }
            F->Pending.erase(F->Pending.begin(), F->Pending.begin() + 2 * data.input_frames_used);
            F->PendingFrames -= data.input_frames_used;
            made += data.output_frames_gen;
            if (F->SourceDone && data.output_frames_gen == 0) break;
        }
        src_float_to_short_array(converted.data(), reinterpret_cast<short*>(out), int(2 * made));
    }
    // A decoder that gives less than the header promised has met the end of a file cut short
    // (or damaged there): what is missing was never decoded, and silence in its place would
    // pass for the music.
    if (made < count && !(F->Converted() && F->Frames - (F->Position + made) <= ConversionSlack)) {
        F->Fail(u"ends early, after %1 s of its %2 s"_s
                    .arg(double(F->Position + made) / Rate, 0, 'f', 2)
                    .arg(double(F->Frames) / Rate, 0, 'f', 2));
        return -1;
    }
    std::fill(out + 2 * made, out + 2 * count, qint16(0));
    F->Position += count;
    return count;
}

FileTags ReadFileTags(const QString& path) {
    FileTags tags;
    const TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    if (ref.isNull()) return tags;
    auto text = [](const TagLib::String& s) {
        return QString::fromStdWString(s.toWString()).trimmed();
    };
    if (const TagLib::Tag* tag = ref.tag()) {
        tags.Title = text(tag->title());
        tags.Artist = text(tag->artist());
        tags.Album = text(tag->album());
    }
    // The album artist has no field of its own in TagLib's common tag; its property is the
    // same name in every format (TPE2, aART, ALBUMARTIST).
    if (const TagLib::PropertyMap properties = ref.file()->properties();
        properties.contains("ALBUMARTIST") && !properties["ALBUMARTIST"].isEmpty())
        tags.AlbumArtist = text(properties["ALBUMARTIST"].front());
    // A wave file's tag here is its ID3 tag; most programs write the RIFF INFO list instead.
    if (tags.Title.isEmpty())
        if (auto* wave = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file());
            wave && wave->hasInfoTag()) {
            tags.Title = text(wave->InfoTag()->title());
            tags.Artist = text(wave->InfoTag()->artist());
        }
    return tags;
}

QString TagName(const FileTags& tags) {
    if (tags.Title.isEmpty()) return {};
    return tags.Artist.isEmpty() ? tags.Title : tags.Artist + u" - "_s + tags.Title;
}

QString TagName(const QString& path) {
    return TagName(ReadFileTags(path));
}

QString DisplayName(const QString& path) {
    const QString tagged = TagName(path);
    return tagged.isEmpty() ? QFileInfo(path).completeBaseName() : tagged;
}

} // namespace files
