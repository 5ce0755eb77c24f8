#include "files/AudioDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <samplerate.h>
#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>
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

struct SfCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SrcCloser {
    void operator()(SRC_STATE* s) const { src_delete(s); }
};

} // namespace

struct AudioDecoder::State {
    std::unique_ptr<SNDFILE, SfCloser> File;
    SF_INFO Info{};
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
        const int channels = Info.channels;
        scratch.resize(size_t(count * channels));
        sf_count_t got;
        if constexpr (std::is_same_v<T, short>)
            got = sf_readf_short(File.get(), scratch.data(), count);
        else
            got = sf_readf_float(File.get(), scratch.data(), count);
        if (got < 0) got = 0;
        for (sf_count_t i = 0; i < got; ++i) {
            const T* frame = scratch.data() + i * channels;
            out[2 * i] = frame[0];
            out[2 * i + 1] = frame[channels > 1 ? 1 : 0];
        }
        return got;
    }

    bool Converted() const { return Info.samplerate != AudioDecoder::Rate; }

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
    state->File.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &state->Info));
    if (!state->File) {
        // libsndfile says of a file whose MPEG frames it cannot find that it "does not exist
        // or is not a regular file"; this one exists and is a file.
        const QString reason = sf_error(nullptr) == SfeBadFile
                                   ? u"not of a known audio format, or damaged"_s
                                   : QString::fromLocal8Bit(sf_strerror(nullptr));
        return fail(u"it cannot be read as audio (%1)"_s.arg(reason));
    }
    const SF_INFO& sf = state->Info;
    if (sf.channels < 1 || sf.samplerate < 1) return fail(u"it holds no audio"_s);
    if (!sf.seekable) return fail(u"it cannot be played from a chosen place"_s);
    if (sf.frames <= 0) return fail(u"it holds no audio"_s);
    const long double scaled = (long double)sf.frames * AudioDecoder::Rate / sf.samplerate;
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
    return F->Info.samplerate;
}
int AudioDecoder::SourceChannels() const {
    return F->Info.channels;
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
    const qint64 source =
        F->Converted() ? qint64((long double)frame * F->Info.samplerate / Rate) : frame;
    if (sf_seek(F->File.get(), std::min<qint64>(source, F->Info.frames), SEEK_SET) < 0) {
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
            data.src_ratio = double(Rate) / F->Info.samplerate;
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
    }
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
