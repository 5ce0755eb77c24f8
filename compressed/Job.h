#pragma once

// One job of the queue, from its wave file to its compressed file in place, and the album
// gain written afterwards. Runs on the queue's worker thread; touches no QObject.

#include <QString>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "compressed/Compressor.h"
#include "compressed/Loudness.h"

namespace compressed {

// Where a job writes before its file is whole: a hidden name beside the target that no
// player lists.
QString PartialPath(const QString& target);

// A name PartialPath gives: ".NAME.flac.part", and likewise for the other formats.
bool IsPartialName(const QString& name);

// How long a partial file stays untouched before it is taken for one a killed program left:
// a job writes its file a block at a time, and checks and tags it in seconds.
inline constexpr qint64 StalePartialSeconds = 3600;

// Removes the partial files that a killed program left in `folder` and its folders down to
// `depth` levels (the pattern's folders): regular files of this user with a partial name,
// untouched for StalePartialSeconds. Hidden folders and links are not entered. Ends early
// when `cancel` turns true.
void SweepPartials(const QString& folder, int depth, const std::atomic<bool>& cancel);

// SweepPartials on a thread of its own, so that a large music folder holds nothing up; the
// destructor stops it and waits for it.
class TPartialSweep {
public:
    TPartialSweep(const QString& folder, int depth);
    ~TPartialSweep();
    TPartialSweep(const TPartialSweep&) = delete;
    TPartialSweep& operator=(const TPartialSweep&) = delete;
    bool Done() const { return FDone; }

private:
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// Encodes, tags, checks and renames the job's file into place. `loudness` receives the
// track's measurement when the job asks for ReplayGain and succeeds. When `cancel` turns
// true the job ends early, failed, with its partial file removed.
TResult RunJob(const TJob& job, const std::atomic<bool>& cancel,
               std::optional<TLoudness>* loudness);

// True when `encoded` (any format libsndfile reads) holds the same samples as `wave`, in
// the same format; otherwise false with `error` saying how they differ.
bool SameSamples(const QString& encoded, const QString& wave, QString* error);

// One finished file of an album, with what was measured of it.
struct TAlbumTrack {
    QString Target;
    TFormat Format = TFormat::Flac;
    TLoudness Loudness;
};

// Measures the album over its tracks (silent ones left out) and writes its gain to each
// file through a copy renamed over it. Nothing is written when every track is silent.
void WriteAlbum(const std::vector<TAlbumTrack>& tracks, const std::atomic<bool>& cancel);

} // namespace compressed
