#pragma once

// The loudness of a tape's tracks, measured in the background as they enter the plan: one
// track after another on a thread of its own at low priority, read as fast as the source
// gives it. What is known stays known for as long as the source is the same one. The GUI
// thread asks and hears; the thread never calls into the program.

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cassette/TapeLevel.h"

namespace cassette {

class TTrackSource;

class TLevelMeasurer : public QObject {
    Q_OBJECT
public:
    TLevelMeasurer();
    // Gives up the measure under way.
    ~TLevelMeasurer() override;

    // The tracks come from `source` from now on, named by `key` (the disc, the list of
    // files): a new key forgets what was known and starts afresh; the same key keeps it, and
    // the measure under way. Nothing: no source, and nothing is measured.
    void SetSource(std::unique_ptr<TTrackSource> source, const QString& key);
    QString SourceKey() const { return FKey; }
    // These tracks are wanted now, in this order: those not yet known are measured, the one
    // under way first; others are no longer waited for.
    void Want(const std::vector<int>& tracks);
    // While held (a copy reads the same disc), nothing is read; the measure under way goes
    // on once it is let go.
    void Hold(bool held);

    // What is known of a track; null until it has been measured (or has failed).
    const TTrackLoudness* Loudness(int track) const;
    const std::map<int, TTrackLoudness>& Known() const { return FKnown; }
    // Every one of the tracks is known.
    bool AllKnown(const std::vector<int>& tracks) const;
    // How far the wanted tracks are measured, 0 to 1, by their frames; 1 when all are known.
    double Progress() const;

signals:
    // A track's loudness is known (or it has failed: see its Failure).
    void Measured(int track);
    // Every wanted track is known.
    void AllMeasured();
    void Progressed(double fraction);

private:
    struct TShared;
    void Run();
    void Take(quint64 generation, int track, TTrackLoudness loudness);
    void Advance(quint64 generation, int track, qint64 frames);
    void Queue();

    std::shared_ptr<TShared> F;
    QString FKey;
    std::map<int, TTrackLoudness> FKnown;
    std::vector<int> FWanted;
    std::map<int, qint64> FFrames; // of each wanted track, for the progress
    int FUnderWay = 0;
    qint64 FUnderWayDone = 0;
    std::thread FThread;
};

} // namespace cassette
