#pragma once

// Even loudness on tape: each track's loudness measured by EBU R128 (libebur128, the measure of
// the files' ReplayGain), the gain that brings it, or its album, to the tape's target, held so
// that no true peak passes -1 dBTP, and the stage that applies it to the samples on their way
// to the tape. The samples of the CD line, the checksums and the other outputs never pass it.

#include <QString>
#include <QtGlobal>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cassette/CassPlan.h"

namespace compressed {
class TLoudness;
}

namespace cassette {

class TTrackSource;

// "off" plays the samples as they are; "track" brings each track to the target; "album" brings
// each album there, so that its tracks keep their levels among themselves.
enum class TLevelMode { Off, Track, Album };
QString LevelModeName(TLevelMode mode);
// A stored or typed name, letter case ignored; nothing for any other.
std::optional<TLevelMode> LevelModeFromName(const QString& name);
inline constexpr TLevelMode DefaultLevelMode = TLevelMode::Album;

// The tape's loudness, in whole LUFS.
inline constexpr int DefaultTarget = -18;
inline constexpr int MinTarget = -23;
inline constexpr int MaxTarget = -12;
// A stored target outside -23 .. -12 gives the default.
int ValidTarget(int stored);
// An answer to the target prompt, or --target: a whole number from -23 to -12 (a plus or a
// minus sign as typed, "LUFS" after it allowed); nothing otherwise.
std::optional<int> TargetFromAnswer(const QString& answer);

// No true peak of the tape passes this.
inline constexpr double PeakCeilingDb = -1.0;

// What a stage before the gain does to a track's samples, such as the de-emphasis of a
// pre-emphasised track: stereo frames, interleaved, as floats on the 16-bit scale, changed in
// place. It keeps its state from one call to the next within a track.
class TPreStage {
public:
    virtual ~TPreStage() = default;
    virtual void Process(float* samples, qsizetype frames) = 0;
};

// The way of one track's samples to the tape: its pre-stage when it has one, then its gain,
// rounded to 16 bits. Without either, the samples pass exactly as they are.
class TGainStage {
public:
    TGainStage() = default;
    explicit TGainStage(double gainDb, std::unique_ptr<TPreStage> pre = {});
    TGainStage(TGainStage&&) noexcept;
    TGainStage& operator=(TGainStage&&) noexcept;
    ~TGainStage();

    double GainDb() const { return FGainDb; }
    bool PassesThrough() const { return FFactor == 1.0 && !FPre; }
    // `count` stereo frames, changed in place.
    void Process(qint16* frames, qsizetype count);

private:
    double FGainDb = 0;
    double FFactor = 1.0;
    std::unique_ptr<TPreStage> FPre;
    std::vector<float> FFloats;
};

// What a track's measure found: its integrated loudness, its true peak (1.0 full scale) and
// the measure itself, which an album's loudness is taken from.
struct TTrackLoudness {
    double Lufs = -HUGE_VAL; // -infinity: silence, below the gate
    double TruePeak = 0;
    std::shared_ptr<const compressed::TLoudness> Measure;
    QString Failure; // why the track could not be measured; it then gets no gain
};

// Measures a track, `pre` (may be null) applied first, as fast as the source reads; `going`
// is asked between blocks and gives up the measure (nothing) when it says no. `done` hears
// how many frames have been read.
std::optional<TTrackLoudness> MeasureTrack(TTrackSource& source, int track,
                                           TPreStage* pre = nullptr,
                                           const std::function<bool(qint64 done)>& going = {});

// The gain a track is played with, and whether the ceiling held it below the gain the target
// asked for.
struct TTrackGain {
    double Db = 0;
    bool Held = false;
};

// The album of each track: tracks of the same non-empty key are one album. A disc's tracks
// are all one; files are one when their ALBUM and ALBUMARTIST tags are the same. Tracks not
// in the map are albums of their own.
using TAlbums = std::map<int, QString>;
// The album of files whose tags are these; empty (an album of its own) without an album tag.
QString AlbumKey(const QString& album, const QString& albumArtist);

// The gains of the tracks on the tape (its two sides): each track's own in track mode; in album
// mode the gain of its album, measured over the album's tracks on the tape; 0 dB with level
// off. A gain is never so high that the track's true peak would pass -1 dBTP: it is lowered
// to that and marked held. Silence, and a track that could not be measured, get 0 dB. A track
// whose gain cannot be known yet (it, or a track of its album, is not measured) is missing.
std::map<int, TTrackGain> TapeGains(const TPlan& plan,
                                    const std::map<int, TTrackLoudness>& measured,
                                    const TAlbums& albums, TLevelMode mode, int target);

// The tracks of the tape, side 1's first: those whose loudness a tape needs.
std::vector<int> TapeTracks(const TPlan& plan);

// "+3.2 dB", "-6.0 dB", "0.0 dB".
QString GainText(double db);

} // namespace cassette
