/*
 * Measures tracks, works out their gains for the tape and applies a gain to samples. MeasureTrack
 * reads a track through once and returns its loudness, its true peak and the meter itself.
 * TapeGains keeps to those results and reads no audio: it needs the meters because an album's
 * loudness is taken from those of its tracks together, not from their separate figures. The gains
 * it gives are in dB, and TGainStage turns such a figure into a factor for the samples.
 */
#include "cassette/TapeLevel.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "cassette/TrackSource.h"
#include "compressed/Loudness.h"

namespace cassette {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 BlockFrames = TTrackSource::Rate; // a second at a time

double Db(double linear) {
    return 20.0 * std::log10(linear);
}

// The gain that brings `lufs` to the target, lowered where the peak would pass the ceiling.
TTrackGain Held(double gain, double truePeak) {
    // A peak of zero has no logarithm, and no gain can lift it to the ceiling.
    if (truePeak <= 0) return {gain, false};
    // A true peak of 0.5 is about -6.02 dB, so the gain may go 6.02 dB above the ceiling's figure
    // and no further. The flag in the result tells that the peak, not the loudness, set the gain.
    const double most = PeakCeilingDb - Db(truePeak);
    return gain > most ? TTrackGain{most, true} : TTrackGain{gain, false};
}

} // namespace

QString LevelModeName(TLevelMode mode) {
    switch (mode) {
    case TLevelMode::Off:
        return u"off"_s;
    case TLevelMode::Track:
        return u"track"_s;
    case TLevelMode::Album:
        break;
    }
    return u"album"_s;
}

std::optional<TLevelMode> LevelModeFromName(const QString& name) {
    // Compares with the names LevelModeName gives, so the two functions cannot drift apart; "
    // TRACK " is read as Track.
    for (TLevelMode mode : {TLevelMode::Off, TLevelMode::Track, TLevelMode::Album})
        if (name.trimmed().compare(LevelModeName(mode), Qt::CaseInsensitive) == 0) return mode;
    return std::nullopt;
}

int ValidTarget(int stored) {
    return stored >= MinTarget && stored <= MaxTarget ? stored : DefaultTarget;
}

std::optional<int> TargetFromAnswer(const QString& answer) {
    // Takes "-16", "+5" or "-16 LUFS", but not "-16.5". With three digits at most, toInt cannot
    // overflow; the range is checked afterwards.
    static const QRegularExpression form(u"^\\s*([+-]?\\d{1,3})\\s*(lufs)?\\s*$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    // A typed minus may come as the typographic one.
    const QRegularExpressionMatch match = form.match(QString(answer).replace(u'\u2212', u'-'));
    if (!match.hasMatch()) return std::nullopt;
    const int target = match.captured(1).toInt();
    if (target < MinTarget || target > MaxTarget) return std::nullopt;
    return target;
}

TGainStage::TGainStage(double gainDb, std::unique_ptr<TPreStage> pre)
    : FGainDb(gainDb), FFactor(gainDb == 0 ? 1.0 : std::pow(10.0, gainDb / 20.0)),
      FPre(std::move(pre)) {}

TGainStage::TGainStage(TGainStage&&) noexcept = default;
TGainStage& TGainStage::operator=(TGainStage&&) noexcept = default;
TGainStage::~TGainStage() = default;

void TGainStage::Process(qint16* frames, qsizetype count) {
    if (PassesThrough() || count <= 0) return;
    const qsizetype samples = 2 * count;
    // Rounds, and clips what does not fit: 20000 at +6 dB comes to about 39905 and is stored as
    // 32767, where a plain cast would wrap to a negative sample.
    auto out = [&](qsizetype i, double value) {
        frames[i] = qint16(std::clamp(std::lrint(value), -32768L, 32767L));
    };
    if (!FPre) {
        for (qsizetype i = 0; i < samples; ++i)
            out(i, frames[i] * FFactor);
        return;
    }
    // The floats keep the 16-bit scale, up to 32767 and not 1.0, and a pre-stage has to work in
    // it. Rounding waits until the gain has been applied.
    FFloats.resize(size_t(samples));
    std::copy(frames, frames + samples, FFloats.begin());
    FPre->Process(FFloats.data(), count);
    for (qsizetype i = 0; i < samples; ++i)
        out(i, double(FFloats[size_t(i)]) * FFactor);
}

// Ends in one of three ways: no value when `going` says no, a result with Failure set when the
// meter or a read fails, or a full result. A failed one carries no Measure, even if part of the
// track was read.
std::optional<TTrackLoudness> MeasureTrack(TTrackSource& source, int track, TPreStage* pre,
                                           const std::function<bool(qint64 done)>& going) {
    auto measure = std::make_shared<compressed::TLoudness>(TTrackSource::Rate, 2, true);
    TTrackLoudness result;
    if (!measure->Valid()) {
        result.Failure = u"the loudness meter could not be started"_s;
        return result;
    }
    const qint64 frames = source.Frames(track);
    std::vector<qint16> block(size_t(BlockFrames) * 2);
    std::vector<float> floats;
    for (qint64 done = 0; done < frames;) {
        if (going && !going(done)) return std::nullopt;
        const qint64 n = std::min(BlockFrames, frames - done);
        QString why;
        if (!source.Read(track, done, n, block.data(), &why)) {
            result.Failure = why;
            return result;
        }
        // The meter hears the track after the pre-stage but before any gain, which is the signal
        // the gain will later be applied to.
        if (pre) {
            floats.assign(block.begin(), block.begin() + n * 2);
            pre->Process(floats.data(), n);
            for (qint64 i = 0; i < 2 * n; ++i)
                block[size_t(i)] =
                    qint16(std::clamp(std::lrint(double(floats[size_t(i)])), -32768L, 32767L));
        }
        measure->Add(block.data(), n);
        done += n;
    }
    if (going) going(frames);
    result.Lufs = measure->Lufs();
    result.TruePeak = measure->TruePeak();
    result.Measure = std::move(measure);
    return result;
}

// The line break keeps title and artist apart: "A B" by "C" and "A" by "B C" give different keys.
// Without a title the key is empty, even when there is an artist.
QString AlbumKey(const QString& album, const QString& albumArtist) {
    if (album.trimmed().isEmpty()) return {};
    return album.trimmed() + u'\n' + albumArtist.trimmed();
}

std::vector<int> TapeTracks(const TPlan& plan) {
    std::vector<int> tracks;
    for (int side = 0; side < 2; ++side)
        for (const TPlanItem& item : plan.Lists[size_t(side)])
            tracks.push_back(item.Track);
    return tracks;
}

std::map<int, TTrackGain> TapeGains(const TPlan& plan,
                                    const std::map<int, TTrackLoudness>& measured,
                                    const TAlbums& albums, TLevelMode mode, int target) {
    std::map<int, TTrackGain> gains;
    const std::vector<int> tracks = TapeTracks(plan);
    if (mode == TLevelMode::Off) {
        for (int track : tracks)
            gains[track] = {};
        return gains;
    }
    auto albumOf = [&](int track) {
        const auto found = albums.find(track);
        return found == albums.end() ? QString() : found->second;
    };
    auto usable = [](const TTrackLoudness& l) { return l.Failure.isEmpty() && l.Measure; };
    // Each album's loudness, once it is known, taken once.
    std::map<QString, std::optional<double>> albumLufs;
    // Only the album's tracks on this tape count. One not yet measured leaves the album without a
    // figure; one that failed is passed over and does not hold up the rest. The missing figure is
    // remembered too, so the search is made once per album in a call.
    auto albumLoudness = [&](const QString& album) -> std::optional<double> {
        if (const auto found = albumLufs.find(album); found != albumLufs.end())
            return found->second;
        std::vector<const compressed::TLoudness*> measures;
        std::optional<double> lufs;
        bool complete = true;
        for (int other : tracks) {
            if (albumOf(other) != album) continue;
            const auto found = measured.find(other);
            if (found == measured.end()) {
                complete = false;
                break;
            }
            if (usable(found->second)) measures.push_back(found->second.Measure.get());
        }
        if (complete) lufs = compressed::TLoudness::Lufs(measures);
        albumLufs[album] = lufs;
        return lufs;
    };
    for (int track : tracks) {
        const auto own = measured.find(track);
        // An unmeasured track gets no entry, unlike a failed one, which gets a default gain, so
        // the caller can tell the two apart.
        if (own == measured.end()) continue;
        if (!usable(own->second)) {
            gains[track] = {};
            continue;
        }
        double lufs = own->second.Lufs;
        const QString album = albumOf(track);
        if (mode == TLevelMode::Album && !album.isEmpty()) {
            const std::optional<double> whole = albumLoudness(album);
            // The track itself is measured, but it waits for the rest of its album and is not
            // given a gain of its own meanwhile.
            if (!whole) continue;
            lufs = *whole;
        }
        // Nothing above the gate is nothing to bring up.
        const double gain = std::isfinite(lufs) ? target - lufs : 0.0;
        // The album sets the gain, but each track's own peak limits it. With a target of -16 and
        // an album at -20 the gain is +4 dB; a track whose peak leaves room for 2 dB gets 2, and
        // the others keep 4.
        gains[track] = Held(gain, own->second.TruePeak);
    }
    return gains;
}

QString GainText(double db) {
    // No "-0.0 dB".
    const double shown = std::round(db * 10.0) / 10.0;
    // Negative zero equals 0, so -0.04, which rounds to it, is caught here; 2.34 gives "+2.3 dB".
    if (shown == 0) return u"0.0 dB"_s;
    return (shown > 0 ? u"+"_s : QString()) + QString::number(shown, 'f', 1) + u" dB"_s;
}

} // namespace cassette
