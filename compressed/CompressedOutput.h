#pragma once

// The compressed files output: a FLAC, Opus, Ogg Vorbis or MP3 file of each recorded track,
// tagged with the track's name and the album, named by the pattern below its folder and encoded
// by the compressor behind the recording. An album that went through gets its album gain once
// its last file is made. A wave that only serves this output goes once its file is made; one
// whose file could not be made is kept for the user.

#include <QSet>
#include <memory>
#include <vector>

#include "compressed/Compressor.h"
#include "run/Output.h"

namespace compressed {

class TCompressedOutput : public run::TOutput {
public:
    TCompressedOutput();
    ~TCompressedOutput() override;

    QString Kind(const run::TPlan& plan) const override;
    bool InPlan(const run::TPlan& plan) const override { return plan.Compressed.has_value(); }
    QString Check(const run::TPlan& plan) override;
    void RunStarting(const run::TPlan& plan) override;
    std::optional<int> WaveTurn(const run::TPlan& plan) const override;
    void TakeWave(const run::TPlan& plan, const run::TWave& wave) override;
    void Abort() override;
    void RunEnded(const run::TPlan& plan, bool aborted) override;
    std::optional<TRunSummary::TFiles> Files(const run::TPlan& plan) const override;
    bool Busy() const override;
    QString WorkingOn() const override;
    QStringList WavesInUse() const override;
    bool StopAfterCurrent() override;
    void StopNow() override { StopAfterCurrent(); }
    void Abandon() override;

    // A compressed file of the last run: its job, and how the job ended.
    struct TFile {
        int Track = 0;
        TJob Job;
        bool Ended = false;
        TResult Result;
    };
    const std::vector<TFile>& RunFiles() const { return FFiles; }
    // The queue; null once the output has let go of it at the program's end.
    TCompressor* Compressor() const { return FCompressor.get(); }

private:
    void Begun(int index, const TJob& job);
    void Ended(int index, const TJob& job, const TResult& result);

    std::unique_ptr<TCompressor> FCompressor;
    std::vector<TFile> FFiles;
    // The queue's jobs in its order (since it was last empty).
    struct TQueued {
        int File = -1; // in FFiles; -1 for a job of an earlier run
        run::TWave Wave;
        QString Target;
        bool Ended = false;
    };
    std::vector<TQueued> FQueued;
    // The files' paths used so far in this run.
    QSet<QString> FUsedTargets;
    int FAlbum = 0;
    bool FAlbumHasJobs = false;
    // The run was aborted: its album gets no gain.
    bool FAborted = false;
};

// "FLAC", "Opus", "Ogg Vorbis", "MP3": the format as the run's summary names its files.
QString KindName(TFormat format);

// The compressed files as the compressed files window stores them: the format (nothing when
// the stored name names none) and its quality, the pattern, the folder and ReplayGain.
run::TCompressedPlan StoredCompressedPlan();

} // namespace compressed
