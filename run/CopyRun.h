#pragma once

// The parts of a copy run that need no window: which tracks it copies, what it calls their
// files, the "i of n" of its progress, and the word it ends with.

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace verify {
struct CopyLog;
}

// Naming no track copies the whole disc: true when the disc is ready and every name,
// trimmed, is empty.
bool AllTracksWanted(bool discReady, const QStringList& names);

// The tracks a run copies, in order: every track when AllTracksWanted, otherwise the tracks
// whose names, trimmed, are not empty. names[i] is the name of track i + 1.
std::vector<int> WantedTracks(bool discReady, const QStringList& names, int totalTracks);

// "i of n": n the track entries of the list (side markers, which are negative, never
// count), i those at positions 0 to index.
QString ProgressText(const std::vector<int>& trackList, int index);

// A track's name as the name of a file in the output folder: a path separator would put
// the file elsewhere, so each becomes a "-"; a name that is then nothing but dots, which
// would name a folder, gets a leading "_". By Windows' rules (a Windows program through
// wine, or a drive that takes Windows' names only), what would name another file or none
// there changes too: each of \ : * ? " < > | and the control characters becomes a "-",
// trailing dots and spaces go, and a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
// any extension) gets a "_" after it: "CON.flac" is "CON_.flac". The result may then be
// empty (a name of blanks).
QString SafeFileName(const QString& name, bool forWindows = false);

// Names in `folder` follow Windows' rules: the file system that holds it (a USB stick, a
// phone, a network share) takes no others.
bool WindowsNamesIn(const QString& folder);

// A file name not used before in this run: the name, or the name with " (2)", " (3)" ...
// before its extension. The chosen name is added to `used`.
QString UnusedFileName(const QString& fileName, QSet<QString>& used);

// The pace of a fast run, which copies faster than the disc plays: its speed (audio copied
// per second of wall time, since the run began) and the time the track and the run have
// still to go at that speed.
class TCopyPace {
public:
    // A run of `runMs` of audio begins at wall time `nowMs`.
    void Begin(qint64 runMs, qint64 nowMs);
    // "12.4×   left: track 0:42, run 5:10" once the run has copied `doneMs` of its audio by
    // `nowMs`, `trackLeftMs` of the current track still to come; empty while there is
    // nothing to measure yet.
    QString Text(qint64 doneMs, qint64 trackLeftMs, qint64 nowMs) const;

private:
    qint64 FRunMs = 0;
    qint64 FStartMs = 0;
};

// What a run made and how its copies were checked, for the word the marquee says at its end.
struct TRunSummary {
    // The files of one kind ("wave", "FLAC", "RealAudio" ...) in one folder.
    struct TFiles {
        QString Kind;
        QString Folder;
        int Made = 0;
        int Meant = 0; // the files the run was to make
    };
    std::vector<TFiles> Files;
    int TapeTracks = 0; // tracks played to the tape to their end
    QString Outcome;    // empty for a run that went through, "aborted", "failed: ..."
    QString Verified;   // how the copies were checked; empty when nothing checked them
    bool Mismatch = false;
    QString Lost; // what the captures lost, empty when nothing

    // "7 wave files in /music; 7 of 7 accurately ripped", "aborted: 2 of 5 FLAC files in
    // /music; checksums in the log", "nothing copied".
    QString Text() const;
    // A failed run, a file not made, a copy that does not match, audio lost.
    bool Fault() const;
};

// How the copies of a run's log were checked: "asking AccurateRip" while the lookup is under
// way, then "7 of 7 accurately ripped" (with ", 2 do NOT match", setting `mismatch`), "not in
// the AccurateRip database; checksums in the log", or "checksums in the log"; nothing when no
// track has checksums (the sound card's audio, a tape alone).
QString VerificationText(const verify::CopyLog& log, bool lookupBusy, bool& mismatch);
