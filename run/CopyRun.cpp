/*
 * Chooses the tracks of a run, turns their names into file names, and words the run's progress,
 * pace and result. The functions share no state: the names already used are passed in by the
 * caller, and TCopyPace keeps only the run's length and start. File names have to go through
 * SafeFileName before UnusedFileName, since two different names can become the same once their
 * characters are replaced.
 */
#include "run/CopyRun.h"

#include <algorithm>
#include <cmath>

#include "cd/CompactDisc.h"
#include "platform/Platform.h"
#include "verify/CopyLog.h"

bool AllTracksWanted(bool discReady, const QStringList& names) {
    if (!discReady) return false;
    // all_of is true for an empty list, so a ready disc with no names at all is copied whole.
    return std::all_of(names.begin(), names.end(),
                       [](const QString& name) { return name.trimmed().isEmpty(); });
}

std::vector<int> WantedTracks(bool discReady, const QStringList& names, int totalTracks) {
    std::vector<int> tracks;
    if (AllTracksWanted(discReady, names)) {
        for (int n = 1; n <= totalTracks; ++n)
            tracks.push_back(n);
        return tracks;
    }
    // With names "", "Intro" and " " the result is track 2 alone. If the disc is not ready and
    // every name is blank, nothing is added and the list stays empty.
    for (int i = 0; i < names.size(); ++i)
        if (!names[i].trimmed().isEmpty()) tracks.push_back(i + 1);
    return tracks;
}

// For the list -1, 1, 2, -2, 3 and index 2, the markers are skipped, three tracks are counted and
// two of them lie at or before the index: "2 of 3".
QString ProgressText(const std::vector<int>& trackList, int index) {
    int total = 0, done = 0;
    for (int i = 0; i < static_cast<int>(trackList.size()); ++i) {
        if (trackList[i] < 0) continue;
        ++total;
        if (i <= index) ++done;
    }
    return QStringLiteral("%1 of %2").arg(done).arg(total);
}

namespace {

// Windows' device names, which name no file in any folder, with an extension too.
bool IsDeviceName(const QString& base) {
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                        QStringLiteral("AUX"), QStringLiteral("NUL")};
    const QString upper = base.toUpper();
    if (devices.contains(upper)) return true;
    // The length is tested first, so upper[3] is read only when it exists. "COM1" matches; "COM0"
    // and "COM10" do not.
    return upper.size() == 4 &&
           (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))) &&
           upper[3] >= QLatin1Char('1') && upper[3] <= QLatin1Char('9');
}

} // namespace

QString SafeFileName(const QString& name, bool forWindows) {
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.remove(QChar(u'\0'));
    if (forWindows)
        for (QChar& c : safe)
            if (c.unicode() < 0x20 || QStringLiteral("\\:*?\"<>|").contains(c))
                c = QLatin1Char('-');
    // all_of also holds for an empty name, hence the first test. The underscore has to come before
    // the trimming below: ".." becomes "_.." and then "_" for Windows, where trimming first would
    // leave nothing.
    if (!safe.isEmpty() &&
        std::all_of(safe.begin(), safe.end(), [](QChar c) { return c == QLatin1Char('.'); }))
        safe.prepend(QLatin1Char('_'));
    if (!forWindows) return safe;
    // Windows drops a trailing dot or space, so the name would be another's.
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    // "CON", "con.flac" and "Com1 .wav" all name a device there: "CON_.flac" is a file.
    qsizetype base = safe.indexOf(QLatin1Char('.'));
    if (base < 0) base = safe.size();
    while (base > 0 && safe[base - 1] == QLatin1Char(' '))
        --base;
    if (IsDeviceName(safe.left(base))) safe.insert(base, QLatin1Char('_'));
    return safe;
}

bool WindowsNamesIn(const QString& folder) {
    return !folder.isEmpty() &&
           platform::TakesWindowsNamesOnly(platform::Platform::Get().FileSystem().KindOf(folder));
}

QString UnusedFileName(const QString& fileName, QSet<QString>& used) {
    QString candidate = fileName;
    if (used.contains(candidate)) {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        // A dot in first place starts no extension, so a second ".notes" becomes ".notes (2)". A
        // third "Intro.wav" finds " (2)" taken and becomes "Intro (3).wav".
        const QString stem = dot > 0 ? fileName.left(dot) : fileName;
        const QString extension = dot > 0 ? fileName.mid(dot) : QString();
        // Joined piece by piece: a name is text, never a format to fill in.
        for (int n = 2; used.contains(candidate); ++n)
            candidate =
                stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
    }
    used.insert(candidate);
    return candidate;
}

// nowMs must come from the same clock as the one later given to Text, which only uses the
// difference.
void TCopyPace::Begin(qint64 runMs, qint64 nowMs) {
    FRunMs = runMs;
    FStartMs = nowMs;
}

QString TCopyPace::Text(qint64 doneMs, qint64 trackLeftMs, qint64 nowMs) const {
    const qint64 wallMs = nowMs - FStartMs;
    // Keeps the speed above zero and the division defined. For example, 120000 ms copied in 10000
    // ms is a speed of 12.0; 42000 ms left of the track then takes 3.5 s, shown as 4 s. An amount
    // left below zero counts as none.
    if (doneMs <= 0 || wallMs <= 0) return {};
    const double speed = double(doneMs) / double(wallMs);
    // Rounded up to the second: a time left of "0:00" means done.
    const auto left = [speed](qint64 audioMs) {
        const double seconds = std::ceil(double(std::max<qint64>(0, audioMs)) / speed / 1000.0);
        return FormatTrackLength(qint64(seconds) * 1000);
    };
    return QStringLiteral("%1\u00D7   left: track %2, run %3")
        .arg(speed, 0, 'f', 1)
        .arg(left(trackLeftMs), left(FRunMs - doneMs));
}

QString TRunSummary::Text() const {
    QStringList made;
    if (TapeTracks > 0)
        made << QStringLiteral("%1 %2 played to tape")
                    .arg(TapeTracks)
                    .arg(TapeTracks == 1 ? QStringLiteral("track") : QStringLiteral("tracks"));
    for (const TFiles& files : Files) {
        if (files.Meant <= 0) continue;
        const QString count = files.Made == files.Meant
                                  ? QString::number(files.Made)
                                  : QStringLiteral("%1 of %2").arg(files.Made).arg(files.Meant);
        // The four texts are filled in by one call, so a "%1" inside a folder's name stays as it
        // is. The noun follows the number meant, giving "0 of 1 FLAC file".
        made << QStringLiteral("%1 %2 %3 in %4")
                    .arg(count, files.Kind,
                         files.Meant == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                         files.Folder);
    }
    QString text =
        made.isEmpty() ? QStringLiteral("nothing copied") : made.join(QStringLiteral(", "));
    if (Outcome == QLatin1String("aborted"))
        text = QStringLiteral("aborted: ") + text;
    else if (Outcome.startsWith(QLatin1String("failed")))
        text = QStringLiteral("failed: ") + text;
    for (const QString& more : {Verified, Lost})
        if (!more.isEmpty()) text += QStringLiteral("; ") + more;
    return text;
}

bool TRunSummary::Fault() const {
    const bool missing = std::any_of(Files.begin(), Files.end(),
                                     [](const TFiles& files) { return files.Made < files.Meant; });
    // An aborted outcome is no fault by itself, but the files it left unmade are.
    return Outcome.startsWith(QLatin1String("failed")) || Mismatch || !Lost.isEmpty() || missing;
}

// Counts verdicts only for tracks that have checksums, then picks the first wording that fits.
// While the lookup is under way it returns early, with mismatch still false.
QString VerificationText(const verify::CopyLog& log, bool lookupBusy, bool& mismatch) {
    mismatch = false;
    int summed = 0, accurate = 0, mismatched = 0, unknown = 0;
    for (const verify::LogTrack& track : log.Tracks) {
        if (!track.Sums) continue;
        ++summed;
        switch (track.Verdict.Result) {
        case verify::ArVerdict::Kind::Accurate:
            ++accurate;
            break;
        case verify::ArVerdict::Kind::Mismatch:
            ++mismatched;
            break;
        case verify::ArVerdict::Kind::NotInDatabase:
            ++unknown;
            break;
        case verify::ArVerdict::Kind::NotChecked:
            break;
        }
    }
    if (summed == 0) return {};
    if (lookupBusy) return QStringLiteral("asking AccurateRip");
    if (accurate + mismatched > 0) {
        // The total is every track in the log, with checksums or not. Ten tracks with eight
        // accurate and two unknown read "8 of 10 accurately ripped"; the unknown ones show only in
        // the difference.
        QString text = QStringLiteral("%1 of %2 accurately ripped")
                           .arg(accurate)
                           .arg(qsizetype(log.Tracks.size()));
        if (mismatched > 0) {
            mismatch = true;
            text += QStringLiteral(", %1 do NOT match").arg(mismatched);
        }
        return text;
    }
    if (unknown > 0) return QStringLiteral("not in the AccurateRip database; checksums in the log");
    return QStringLiteral("checksums in the log");
}
