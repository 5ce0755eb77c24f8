/*
 * Writes each side of a plan as a wave file, at most a second of audio at a time. RenderSides
 * sizes both sides first, then opens a writer for each side that has tracks, lays down the leader,
 * and passes every track through one buffer: the source fills it, the gain stage changes it in
 * place, the writer appends it. A writer takes samples only between Open and Close. A failure or a
 * stop removes the file of the side under way.
 */
#include "cassette/SideRender.h"

#include <QDir>
#include <QFile>
#include <vector>

#include "cassette/TrackSource.h"
#include "wave/WaveFile.h"

namespace cassette {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int Rate = 44100;
constexpr qint64 BlockFrames = Rate;

// Two channels of two bytes make a frame of 4 bytes, and a second of 176400 bytes. Write counts on
// the same 4.
TWaveFormatEx CdAudio() {
    TWaveFormatEx format;
    format.Channels = 2;
    format.SamplesPerSec = Rate;
    format.BitsPerSample = 16;
    format.BlockAlign = 4;
    format.AvgBytesPerSec = Rate * 4;
    return format;
}

} // namespace

QString SideFileName(int side) {
    return side == 0 ? u"Side A.wav"_s : u"Side B.wav"_s;
}

qint64 SideFrames(const TPlanList& side, const std::function<qint64(int)>& frames,
                  const TTapeSpacing& spacing) {
    // Besides having no leader, an empty side must not reach size() - 1, which would wrap round.
    // Three tracks with a leader of 10 s and gaps of 3 s take 10 + 2 * 3 = 16 s, or 705600 frames,
    // on top of their own.
    if (side.empty()) return 0;
    qint64 total = qint64(spacing.Leader) * Rate + qint64(side.size() - 1) * spacing.Gap * Rate;
    for (const TPlanItem& item : side)
        total += frames(item.Track);
    return total;
}

TSideWriter::TSideWriter() = default;
TSideWriter::~TSideWriter() = default;

bool TSideWriter::Open(const QString& path, QString* why) {
    FFile.reset();
    FFrames = 0;
    try {
        // The constructor reports failure by throwing; it is turned into false here, and FFile
        // stays empty, so a later Write fails as well.
        FFile = std::make_unique<TWaveFile>(path, CdAudio());
    } catch (const EFCreateError& e) {
        if (why) *why = e.Reason().isEmpty() ? e.Message() : e.Message() + u": "_s + e.Reason();
        return false;
    }
    return true;
}

bool TSideWriter::Write(const qint16* frames, qsizetype count) {
    if (!FFile || !FFile->IsOpen()) return false;
    // The file is little-endian, as the machines this runs on are.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    if (!FFile->Append(frames, size_t(count) * 4)) return false;
    // Counted only after the append has succeeded, so Frames() leaves out a block that failed.
    FFrames += count;
    return true;
}

bool TSideWriter::Leader(int seconds, int toneSeconds, int target) {
    // The tone's length is settled by ValidToneSeconds, and silence fills what is left. With 4 s
    // of tone in a leader of 10 s, that is 176400 frames of tone and 264600 of silence.
    const qint64 tone = qint64(ValidToneSeconds(toneSeconds, seconds)) * Rate;
    TTone generator(target);
    std::vector<qint16> block(size_t(BlockFrames) * 2);
    for (qint64 done = 0; done < tone;) {
        const qsizetype n = qsizetype(std::min(BlockFrames, tone - done));
        generator.Fill(block.data(), n);
        if (!Write(block.data(), n)) return false;
        done += n;
    }
    return Silence(qint64(seconds) * Rate - tone);
}

bool TSideWriter::Silence(qint64 frames) {
    // One second of zeros, shared by all writers and never changed; a longer silence writes it
    // again and again.
    static const std::vector<qint16> quiet(size_t(BlockFrames) * 2, 0);
    for (qint64 done = 0; done < frames;) {
        const qsizetype n = qsizetype(std::min(BlockFrames, frames - done));
        if (!Write(quiet.data(), n)) return false;
        done += n;
    }
    return true;
}

bool TSideWriter::Samples(const qint16* frames, qsizetype count) {
    return Write(frames, count);
}

bool TSideWriter::Close(QString* why) {
    if (!FFile) return false;
    const bool ok = FFile->Finalise();
    // The reason is fetched before the reset, since Error() has nothing to say once the file is
    // gone.
    if (!ok && why) *why = Error();
    FFile.reset();
    return ok;
}

QString TSideWriter::Error() const {
    if (!FFile) return {};
    return FFile->FileName() + u": "_s + FFile->ErrorText();
}

TRenderResult RenderSides(const TPlan& plan, TTrackSource& source,
                          const std::function<TGainStage(int track)>& stageOf,
                          const TTapeSound& sound, const QString& folder,
                          const std::function<bool(qint64 done, qint64 total)>& going) {
    TRenderResult result;
    const auto frames = [&](int track) { return source.Frames(track); };
    qint64 total = 0;
    // Both sides are sized before either is opened, so a side that is too long is refused while
    // the files in the folder are still untouched.
    for (int side = 0; side < 2; ++side) {
        const qint64 sideFrames = SideFrames(plan.Lists[size_t(side)], frames, sound.Spacing);
        // A wave file's sizes are 32 bits: some six hours and three quarters of CD audio.
        if (sideFrames * 4 > qint64(0xFFFFFFFFu) - WaveHeaderSize) {
            result.Error = u"Side %1 is too long for a wave file."_s.arg(side == 0 ? u'A' : u'B');
            return result;
        }
        total += sideFrames;
    }
    qint64 done = 0;
    std::vector<qint16> block(size_t(BlockFrames) * 2);
    for (int side = 0; side < 2; ++side) {
        const TPlanList& items = plan.Lists[size_t(side)];
        const QString path = QDir(folder).filePath(SideFileName(side));
        if (items.empty()) {
            // A side that is not recorded leaves no file of an earlier plan behind.
            QFile::remove(path);
            continue;
        }
        TSideWriter writer;
        // The argument writer.Error() is worked out before this closes the writer and loses the
        // reason. After a failed Close, the second one finds no file and does nothing. If side B
        // fails, side A's finished file stays, and stays listed in the result.
        auto fail = [&](const QString& why) {
            writer.Close(nullptr);
            QFile::remove(path);
            result.Error = why;
            return result;
        };
        auto stop = [&] {
            writer.Close(nullptr);
            QFile::remove(path);
            result.Stopped = true;
            return result;
        };
        QString why;
        if (!writer.Open(path, &why)) return fail(why);
        if (!writer.Leader(sound.Spacing.Leader, sound.ToneSeconds, sound.Target))
            return fail(writer.Error());
        done += qint64(sound.Spacing.Leader) * Rate;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                if (!writer.Silence(qint64(sound.Spacing.Gap) * Rate)) return fail(writer.Error());
                done += qint64(sound.Spacing.Gap) * Rate;
            }
            const int track = items[i].Track;
            // Made anew for each item, so nothing a stage holds is carried from one track into the
            // next.
            TGainStage stage = stageOf ? stageOf(track) : TGainStage();
            const qint64 length = source.Frames(track);
            for (qint64 at = 0; at < length;) {
                // Asked before each block of a track, at most a second of audio apart; the leader
                // and the gaps are written without asking, though they count in done.
                if (going && !going(done, total)) return stop();
                const qint64 n = std::min(BlockFrames, length - at);
                if (!source.Read(track, at, n, block.data(), &why))
                    return fail(u"%1 (track %2): %3"_s.arg(items[i].Text).arg(track).arg(why));
                stage.Process(block.data(), n);
                if (!writer.Samples(block.data(), n)) return fail(writer.Error());
                at += n;
                done += n;
            }
        }
        if (!writer.Close(&why)) return fail(why);
        result.Files << path;
    }
    // Reports the end, which the loop above, asking only before a block, never does. The answer is
    // ignored, as the files are already complete.
    if (going) going(done, total);
    return result;
}

} // namespace cassette
