#include "cuesheet/RipSheet.h"

#include <algorithm>

#include "platform/CueSheet.h"
#include "verify/AccurateRip.h"

using namespace Qt::Literals::StringLiterals;

namespace cuesheet {

namespace {

// A sheet has no way to write a double quote or a line break inside a quoted word: a quote
// becomes an apostrophe, and control characters blanks.
QString Quoted(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c == u'"') c = u'\'';
        if (c.category() == QChar::Other_Control) c = u' ';
    }
    return u'"' + clean.trimmed() + u'"';
}

bool WritableName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'"') && !name.contains(u'\n') &&
           !name.contains(u'\r');
}

QString Time(qint64 sectors) {
    return platform::FormatCueTime(std::max<qint64>(sectors, 0));
}

// Pregap of the player's track n (from 0), none where it is not known.
qint64 GapOf(const SheetDisc& disc, int n) {
    const qint64 gap = size_t(n) < disc.Pregaps.size() ? disc.Pregaps[size_t(n)] : 0;
    return std::max<qint64>(gap, 0);
}

// A track's pregap in the layout: never reaching back to the start of the track before, so
// that INDEX 00 stays after that track's INDEX 01.
qint64 FittedGap(const SheetDisc& disc, int n) {
    const platform::DiscToc& toc = disc.Toc;
    // Everything before an audio disc's track 1 is its pregap, whatever the device said.
    if (n == 0 && toc.LeadingData < 0) return toc.Starts[0];
    if (n == 0) return std::min(GapOf(disc, 0), toc.Starts[0] - toc.LeadingData);
    const qint64 before = toc.Starts[size_t(n)] - toc.Starts[size_t(n) - 1];
    return std::min(GapOf(disc, n), before - 1);
}

class Writer {
public:
    explicit Writer(const SheetDisc& disc) : FDisc(disc), FToc(disc.Toc) {}

    void Header() {
        if (!FDisc.Genre.isEmpty()) Line(u"REM GENRE "_s + Quoted(FDisc.Genre));
        if (!FDisc.Date.isEmpty()) Line(u"REM DATE "_s + Plain(FDisc.Date));
        if (const std::optional<verify::ArDiscIds> ids = verify::AccurateRipIds(FToc))
            Line(u"REM DISCID %1"_s.arg(ids->Cddb, 8, 16, QChar(u'0')).toUpper());
        if (!FDisc.Comment.isEmpty()) Line(u"REM COMMENT "_s + Quoted(FDisc.Comment));
        // The length of a data track whose file the rip does not make, as CUETools writes it.
        if (FToc.LeadingData >= 0)
            Line(u"REM DATATRACKLENGTH "_s +
                 Time(FToc.Starts[0] - FittedGap(FDisc, 0) - FToc.LeadingData));
        else if (FToc.DataStart >= 0 && FToc.DiscEnd > FToc.DataStart)
            Line(u"REM DATATRACKLENGTH "_s + Time(FToc.DiscEnd - FToc.DataStart));
        if (!FDisc.Catalog.isEmpty()) Line(u"CATALOG "_s + Plain(FDisc.Catalog));
        if (!FDisc.Performer.isEmpty()) Line(u"PERFORMER "_s + Quoted(FDisc.Performer));
        if (!FDisc.Title.isEmpty()) Line(u"TITLE "_s + Quoted(FDisc.Title));
        if (!FDisc.Songwriter.isEmpty()) Line(u"SONGWRITER "_s + Quoted(FDisc.Songwriter));
    }

    // A mixed-mode disc's data track, before the audio.
    void LeadingData() {
        if (FToc.LeadingData < 0) return;
        File(DataTrackFileName(), true);
        Line(u"  TRACK %1 MODE1/2352"_s.arg(FToc.FirstTrack - 1, 2, 10, QChar(u'0')));
        if (FToc.LeadingData > 0) Line(u"    PREGAP "_s + Time(FToc.LeadingData));
        Line(u"    INDEX 01 00:00:00"_s);
    }

    // An enhanced CD's data track, after the audio: its session gap is silence in no file.
    void TrailingData() {
        if (FToc.DataStart < 0) return;
        File(DataTrackFileName(), true);
        Line(u"  TRACK %1 MODE1/2352"_s.arg(FToc.LastTrack() + 1, 2, 10, QChar(u'0')));
        if (FToc.DataStart > FToc.LeadOut)
            Line(u"    PREGAP "_s + Time(FToc.DataStart - FToc.LeadOut));
        Line(u"    INDEX 01 00:00:00"_s);
    }

    // The TRACK line of the player's track n and what the disc tells of it.
    void Track(int n) {
        Line(u"  TRACK %1 AUDIO"_s.arg(FToc.FirstTrack + n, 2, 10, QChar(u'0')));
        const SheetTrack track =
            size_t(n) < FDisc.Tracks.size() ? FDisc.Tracks[size_t(n)] : SheetTrack();
        if (!track.Title.isEmpty()) Line(u"    TITLE "_s + Quoted(track.Title));
        if (!track.Performer.isEmpty()) Line(u"    PERFORMER "_s + Quoted(track.Performer));
        if (!track.Songwriter.isEmpty()) Line(u"    SONGWRITER "_s + Quoted(track.Songwriter));
        if (track.PreEmphasis || track.CopyPermitted) {
            QString flags = u"    FLAGS"_s;
            if (track.PreEmphasis) flags += u" PRE"_s;
            if (track.CopyPermitted) flags += u" DCP"_s;
            Line(flags);
        }
        if (!track.Isrc.isEmpty()) Line(u"    ISRC "_s + Plain(track.Isrc));
    }

    void Index(int number, qint64 sectors) {
        Line(u"    INDEX %1 "_s.arg(number, 2, 10, QChar(u'0')) + Time(sectors));
    }
    void Pregap(qint64 sectors) { Line(u"    PREGAP "_s + Time(sectors)); }
    void File(const QString& name, bool data = false) {
        Line(u"FILE "_s + u'"' + name + u'"' + (data ? u" BINARY"_s : u" WAVE"_s));
    }

    QByteArray Text() const { return FOut.toUtf8(); }

private:
    // A word without quotes: the first word of what it was given.
    static QString Plain(const QString& text) {
        return text.simplified().section(u' ', 0, 0).remove(u'"');
    }
    // CR LF, as the format's Windows burners want it; every reader takes it.
    void Line(const QString& text) { FOut += text + u"\r\n"_s; }

    const SheetDisc& FDisc;
    const platform::DiscToc& FToc;
    QString FOut;
};

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

bool CheckDisc(const SheetDisc& disc, QString* error) {
    const platform::DiscToc& toc = disc.Toc;
    if (toc.Starts.empty()) return Fail(error, u"the disc has no audio track"_s);
    for (size_t n = 1; n < toc.Starts.size(); ++n)
        if (toc.Starts[n] <= toc.Starts[n - 1])
            return Fail(error, u"the tracks' starts are out of order"_s);
    if (toc.LeadOut <= toc.Starts.back() || toc.Starts[0] < 0)
        return Fail(error, u"the disc ends before its last track"_s);
    return true;
}

} // namespace

std::optional<QByteArray> TrackFilesSheet(const SheetDisc& disc, QString* error) {
    if (!CheckDisc(disc, error)) return std::nullopt;
    const platform::DiscToc& toc = disc.Toc;
    for (int n = 0; n < toc.Tracks(); ++n) {
        const QString file =
            size_t(n) < disc.Tracks.size() ? disc.Tracks[size_t(n)].File : QString();
        if (file.isEmpty()) {
            Fail(error, u"track %1 has no file"_s.arg(n + 1));
            return std::nullopt;
        }
        if (!WritableName(file)) {
            Fail(error, u"the file name \"%1\" cannot stand in a CUE sheet"_s.arg(file));
            return std::nullopt;
        }
    }
    const bool hidden = !disc.HiddenFile.isEmpty() && toc.LeadingData < 0 && toc.Starts[0] > 0;
    if (hidden && !WritableName(disc.HiddenFile)) {
        Fail(error, u"the file name \"%1\" cannot stand in a CUE sheet"_s.arg(disc.HiddenFile));
        return std::nullopt;
    }

    Writer out(disc);
    out.Header();
    out.LeadingData();
    for (int n = 0; n < toc.Tracks(); ++n) {
        const QString& file = disc.Tracks[size_t(n)].File;
        const qint64 gap = FittedGap(disc, n);
        if (n == 0 && hidden) {
            // The hidden track is track 1's pregap in a file of its own, never a track 0.
            out.File(disc.HiddenFile);
            out.Track(0);
            out.Index(0, 0);
            out.File(file);
            out.Index(1, 0);
        } else if (n == 0) {
            // Track 1's pregap is in no file: silence to whoever plays the sheet.
            out.File(file);
            out.Track(0);
            if (gap > 0) out.Pregap(gap);
            out.Index(1, 0);
        } else {
            // The gap is the end of the file before, which holds everything up to this
            // track's INDEX 01.
            out.Track(n);
            if (gap > 0) out.Index(0, toc.Starts[size_t(n)] - toc.Starts[size_t(n) - 1] - gap);
            out.File(file);
            out.Index(1, 0);
        }
    }
    out.TrailingData();
    return out.Text();
}

ImageRange ImageRangeOf(const platform::DiscToc& toc) {
    if (toc.Starts.empty()) return {};
    const qint64 first = toc.LeadingData >= 0 ? toc.Starts[0] : 0;
    return {first, std::max<qint64>(toc.LeadOut - first, 0)};
}

std::optional<QByteArray> ImageSheet(const SheetDisc& disc, const QString& imageFile,
                                     QString* error) {
    if (!CheckDisc(disc, error)) return std::nullopt;
    if (!WritableName(imageFile)) {
        Fail(error, u"the file name \"%1\" cannot stand in a CUE sheet"_s.arg(imageFile));
        return std::nullopt;
    }
    const platform::DiscToc& toc = disc.Toc;
    Writer out(disc);
    out.Header();
    out.LeadingData();
    out.File(imageFile);
    const std::vector<ImageIndexes> indexes = ImageIndexesOf(disc);
    for (int n = 0; n < toc.Tracks(); ++n) {
        out.Track(n);
        // A mixed-mode disc's image starts at INDEX 01; the pregap after the data is in no
        // file.
        const qint64 gap = FittedGap(disc, n);
        if (n == 0 && toc.LeadingData >= 0 && gap > 0) out.Pregap(gap);
        if (indexes[size_t(n)].Index00 >= 0) out.Index(0, indexes[size_t(n)].Index00);
        out.Index(1, indexes[size_t(n)].Index01);
    }
    out.TrailingData();
    return out.Text();
}

std::vector<ImageIndexes> ImageIndexesOf(const SheetDisc& disc) {
    const platform::DiscToc& toc = disc.Toc;
    const qint64 first = ImageRangeOf(toc).First;
    std::vector<ImageIndexes> indexes;
    for (int n = 0; n < toc.Tracks(); ++n) {
        const qint64 start = toc.Starts[size_t(n)] - first;
        const qint64 gap = n == 0 && toc.LeadingData >= 0 ? 0 : FittedGap(disc, n);
        indexes.push_back({toc.FirstTrack + n, gap > 0 ? start - gap : -1, start});
    }
    return indexes;
}

QString SheetFileName(const QString& albumFileName, const QDateTime& when) {
    if (!albumFileName.trimmed().isEmpty()) return albumFileName + u".cue"_s;
    return u"Corvelle "_s + when.toString(u"yyyy-MM-dd HH-mm-ss"_s) + u".cue"_s;
}

QString DataTrackFileName() {
    return u"Data track.bin"_s;
}

} // namespace cuesheet
