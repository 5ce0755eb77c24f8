#include "verify/CopyLog.h"

#include <QSaveFile>

namespace verify {

namespace {

QString Hex8(quint32 value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString LogFileName(const QDateTime& when) {
    return QStringLiteral("Corvelle ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
           QStringLiteral(".log");
}

QString CdTime(qint64 frames) {
    const qint64 sectors = frames / SectorFrames;
    return QStringLiteral("%1:%2.%3")
        .arg(sectors / (75 * 60))
        .arg(sectors / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(sectors % 75, 2, 10, QLatin1Char('0'));
}

QString LogText(const CopyLog& log) {
    QString out;
    auto line = [&out](const QString& text = {}) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("Corvelle %1 copy log, %2")
             .arg(log.Version, log.Started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    line();
    line(QStringLiteral("Source: ") + log.Source);
    line();
    line(QStringLiteral("Table of contents"));
    const bool gaps = !log.Pregaps.empty();
    line(QStringLiteral("  track    start   length   sectors") +
         (gaps ? QStringLiteral("    pregap") : QString()));
    const platform::DiscToc& toc = log.Toc;
    if (toc.LeadingData >= 0 && toc.Tracks() > 0) {
        const qint64 end = toc.Starts.front();
        line(QStringLiteral("  %1 %2 %3 %4  data")
                 .arg(toc.FirstTrack - 1, 5)
                 .arg(CdTime(toc.LeadingData * SectorFrames), 8)
                 .arg(CdTime((end - toc.LeadingData) * SectorFrames), 8)
                 .arg(end - toc.LeadingData, 9));
    }
    for (int i = 0; i < toc.Tracks(); ++i) {
        const qint64 start = toc.Starts[std::size_t(i)];
        const qint64 end = i + 1 < toc.Tracks() ? toc.Starts[std::size_t(i) + 1] : toc.LeadOut;
        QString gap;
        if (gaps) {
            const qint64 sectors =
                std::size_t(i) < log.Pregaps.size() ? log.Pregaps[std::size_t(i)] : -1;
            gap = u' ' + (sectors < 0 ? QStringLiteral("unknown") : CdTime(sectors * SectorFrames))
                             .rightJustified(9);
        }
        line(QStringLiteral("  %1 %2 %3 %4")
                 .arg(toc.FirstTrack + i, 5)
                 .arg(CdTime(start * SectorFrames), 8)
                 .arg(CdTime((end - start) * SectorFrames), 8)
                 .arg(end - start, 9) +
             gap);
    }
    line(QStringLiteral("  lead-out %1").arg(CdTime(toc.LeadOut * SectorFrames), 7));
    if (toc.DataStart >= 0)
        line(QStringLiteral("  data track at %1").arg(CdTime(toc.DataStart * SectorFrames)));
    if (log.Ids) line(QStringLiteral("AccurateRip disc ID: ") + log.Ids->Text());
    for (const LogTrack& track : log.Tracks) {
        line();
        line(QStringLiteral("Track %1").arg(track.Track, 2, 10, QLatin1Char('0')));
        line(QStringLiteral("  File: ") +
             (track.File.isEmpty() ? QStringLiteral("(none)") : track.File));
        // A file cut short (a full disk, a source that failed, an abort) holds less than its
        // track: the log says what it holds.
        const bool cut = track.Made >= 0 && qAbs(track.Made - track.Frames) >= SectorFrames;
        line(QStringLiteral("  Length: ") +
             (cut ? CdTime(track.Made) + QStringLiteral(" of the track's ") + CdTime(track.Frames)
                  : CdTime(track.Frames)));
        if (!track.NotMade.isEmpty()) line(QStringLiteral("  Not made: ") + track.NotMade);
        line(QStringLiteral("  Frames lost: %1").arg(track.FramesLost));
        line(QStringLiteral("  Re-reads: %1, errors corrected: %2")
                 .arg(track.ReReads)
                 .arg(track.Corrected));
        if (!track.Sums) {
            line(QStringLiteral("  Checksums: none (the audio did not come from the disc)"));
            continue;
        }
        const TrackSums& sums = *track.Sums;
        line(QStringLiteral("  CRC32: ") + Hex8(sums.Crc) +
             (track.Complete ? QString()
                             : QStringLiteral(" (of %1 frames only: the track was cut short)")
                                   .arg(sums.Frames)));
        if (!track.Complete) continue;
        line(QStringLiteral("  AccurateRip v1: ") + Hex8(sums.ArV1));
        line(QStringLiteral("  AccurateRip v2: ") + Hex8(sums.ArV2));
        line(QStringLiteral("  AccurateRip: ") + track.Verdict.Text());
    }
    line();
    if (!log.Lookup.isEmpty()) line(QStringLiteral("AccurateRip lookup: ") + log.Lookup);
    line(QStringLiteral("Outcome: ") +
         (log.Outcome.isEmpty() ? QStringLiteral("running") : log.Outcome));
    return out;
}

bool WriteLog(const QString& path, const CopyLog& log, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(LogText(log).toUtf8());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace verify
