#pragma once

// The copy log: one UTF-8 text file per run, beside the run's files, that tells what was
// copied from where and proves each file by its checksums and the AccurateRip database.

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "platform/CDContents.h"
#include "verify/AccurateRip.h"
#include "verify/Checksums.h"

namespace verify {

struct LogTrack {
    int Track = 0;
    QString File;          // the file's path, or empty when the run made none
    qint64 Frames = 0;     // the track's length by the table of contents, stereo frames
    qint64 Made = -1;      // what the file holds of it, in the same frames; -1 not known
    qint64 FramesLost = 0; // what the recorder could not take, in frames of the file's format
    qint64 ReReads = 0;    // sectors the drive was asked for again
    qint64 Corrected = 0;  // read errors the drive's reader set right
    // Nothing when the audio did not come from the disc's own samples (a sound card).
    std::optional<TrackSums> Sums;
    bool Complete = false; // every frame of the track was taken
    ArVerdict Verdict;
    // A file the track was to become and did not, and why ("Track 1.flac: no space left on
    // the device"); empty when none.
    QString NotMade;
};

struct CopyLog {
    QString Version;
    QDateTime Started;
    QString Source; // the drive and its read offset, or the image
    platform::DiscToc Toc;
    // Each track's pregap in sectors as the device told it (-1 where it did not know); empty
    // when the source tells none (audio files), and the table shows no gaps then.
    std::vector<qint64> Pregaps;
    std::optional<ArDiscIds> Ids;
    std::vector<LogTrack> Tracks;
    // "done", "aborted", "failed: why"; empty while the run goes on.
    QString Outcome;
    // What the AccurateRip lookup came to as a whole ("looking up", "offline", ...).
    QString Lookup;
};

// "Corvelle 2026-12-25 22-05-31.log": no ':', which FAT and exFAT drives refuse.
QString LogFileName(const QDateTime& when);

// The log's text.
QString LogText(const CopyLog& log);

// Writes the log in one step (a temporary file beside it, renamed over it); false, with
// `error` set, when it cannot be written.
bool WriteLog(const QString& path, const CopyLog& log, QString* error = nullptr);

// A track's length as the log shows it: minutes, seconds and frames ("3:25.40").
QString CdTime(qint64 frames);

} // namespace verify
