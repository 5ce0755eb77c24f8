#pragma once

// Each side of the tape as one wave file, exactly as the tape gets it: the leader (its first
// seconds the calibration tone, when asked), the tracks at their gains, and a gap between two
// tracks. A side lasts leader + its tracks' frames + (n - 1) x gap frames; an empty side is
// not recorded and gets no file.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "cassette/CassPlan.h"
#include "cassette/TapeLevel.h"
#include "cassette/Tone.h"

class TWaveFile;

namespace cassette {

class TTrackSource;

// The file names of the sides.
QString SideFileName(int side); // "Side A.wav", "Side B.wav"

// What the tape sounds like between its tracks.
struct TTapeSound {
    TTapeSpacing Spacing;
    int ToneSeconds = 0; // of the leader, at its start
    int Target = DefaultTarget;
};

// The frames of a side on the tape; `frames(track)` gives a track's.
qint64 SideFrames(const TPlanList& side, const std::function<qint64(int)>& frames,
                  const TTapeSpacing& spacing);

// One side's wave file, written in the order the tape runs: CD audio, 44100 Hz 16-bit stereo.
// Whoever writes it (a run as it plays, or a render) calls it from one thread at a time.
class TSideWriter {
public:
    TSideWriter();
    ~TSideWriter();
    TSideWriter(const TSideWriter&) = delete;
    TSideWriter& operator=(const TSideWriter&) = delete;

    // Replaces the file at `path`; false, with `why`, when it cannot be made.
    bool Open(const QString& path, QString* why);
    // The leader: `seconds` of it, the first `toneSeconds` the tone of `target`.
    bool Leader(int seconds, int toneSeconds, int target);
    // Silence, as between two tracks.
    bool Silence(qint64 frames);
    // Samples of a track, already at their gain.
    bool Samples(const qint16* frames, qsizetype count);
    // Writes the sizes and closes the file; false, with `why`, when a write failed.
    bool Close(QString* why);
    qint64 Frames() const { return FFrames; }
    // Why the last write failed.
    QString Error() const;

private:
    bool Write(const qint16* frames, qsizetype count);
    std::unique_ptr<TWaveFile> FFile;
    qint64 FFrames = 0;
};

// Writes "Side A.wav" and "Side B.wav" of the plan into `folder` from `source`, as fast as it
// reads: each track through the stage `stageOf(track)` makes for it. `going(done, total)`
// (frames of the tape) is asked between blocks, and stops the render when it says no.
struct TRenderResult {
    QStringList Files; // written, side A's first
    QString Error;     // why it stopped; empty when it went through (or was stopped)
    bool Stopped = false;
};
TRenderResult RenderSides(const TPlan& plan, TTrackSource& source,
                          const std::function<TGainStage(int track)>& stageOf,
                          const TTapeSound& sound, const QString& folder,
                          const std::function<bool(qint64 done, qint64 total)>& going = {});

} // namespace cassette
