#include "platform/CueSheet.h"

#include "platform/CodePages.h"
#include "platform/Cp1252.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// A way of reading the sheet's bytes.
struct Reading {
    QString Text;
    QString Encoding;
};

// What a sheet of UTF-16 or UTF-32 without its byte order mark is, told by where its NUL
// bytes stand: text of one byte a character has none. Empty for other text.
QString UnmarkedWideText(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return {};
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096) & ~3);
    if (!head.contains('\0')) return {};
    // NUL bytes at each place of four: ASCII text leaves the high bytes of its units NUL.
    qsizetype nul[4] = {};
    for (qsizetype i = 0; i < head.size(); ++i)
        if (head[i] == '\0') ++nul[i % 4];
    const qsizetype units = head.size() / 4;
    auto mostly = [&](int at) { return nul[at] * 4 >= units * 3; };
    auto seldom = [&](int at) { return nul[at] * 4 < units; };
    const char* what = mostly(1) && mostly(2) && mostly(3) && seldom(0)   ? "UTF-32 (little-endian)"
                       : mostly(0) && mostly(1) && mostly(2) && seldom(3) ? "UTF-32 (big-endian)"
                       : mostly(1) && mostly(3) && seldom(0) && seldom(2) ? "UTF-16 (little-endian)"
                       : mostly(0) && mostly(2) && seldom(1) && seldom(3) ? "UTF-16 (big-endian)"
                                                                          : nullptr;
    if (!what) return {};
    return u"the sheet is %1 text without the byte order mark that says so, and cannot be read; "
           "save it as UTF-8, or as UTF-16 with its mark"_s.arg(QLatin1StringView(what));
}

// Sheets come from many Windows rippers: UTF-16 or UTF-32 with its mark, UTF-8 with or without
// one, or the code page of the machine that wrote them, which the sheet does not name. The
// likeliest reading first; `everyCodePage` adds the other Windows code pages for file names to
// decide.
std::vector<Reading> Readings(QByteArrayView bytes, bool everyCodePage) {
    // UTF-32's little-endian mark begins as UTF-16's does.
    static constexpr std::pair<QByteArrayView, QStringConverter::Encoding> Marks[] = {
        {QByteArrayView("\xFF\xFE\0\0", 4), QStringConverter::Utf32LE},
        {QByteArrayView("\0\0\xFE\xFF", 4), QStringConverter::Utf32BE},
        {QByteArrayView("\xFF\xFE"), QStringConverter::Utf16LE},
        {QByteArrayView("\xFE\xFF"), QStringConverter::Utf16BE},
    };
    for (const auto& [mark, encoding] : Marks) {
        if (!bytes.startsWith(mark)) continue;
        QStringDecoder decoder(encoding);
        return {{decoder.decode(bytes.sliced(mark.size())),
                 QString::fromLatin1(QStringConverter::nameForEncoding(encoding))}};
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);

    std::vector<Reading> readings;
    auto add = [&readings](QString text, QString encoding) {
        for (const Reading& reading : readings)
            if (reading.Text == text) return;
        readings.push_back({std::move(text), std::move(encoding)});
    };
    auto addCodePage = [&](const char* name) {
        std::optional<QString> text = DecodeCodePage(bytes, name);
        if (text) add(std::move(*text), QString::fromLatin1(name));
    };

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) add(std::move(text), u"UTF-8"_s);
    // Text of ASCII or UTF-8 keeps the rule above; so does text the detector cannot place.
    const QByteArray detected = DetectCodePage(bytes).toUpper();
    const QByteArray codePage = WindowsCodePage(bytes, detected);
    if (!codePage.isEmpty() && codePage != "ASCII" && codePage != "UTF-8" &&
        codePage != "WINDOWS-1252")
        addCodePage(codePage.constData());
    add(DecodeCp1252(bytes), u"WINDOWS-1252"_s);
    if (everyCodePage)
        for (const char* name : {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1253", "WINDOWS-1254",
                                 "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258"})
            addCodePage(name);
    return readings;
}

struct Token {
    QString Text;
    bool Quoted = false;
    qsizetype Begin = 0; // in the line, quotes included
    qsizetype End = 0;
};

// Words split at white space; a double-quoted word may hold spaces.
bool Tokenize(QStringView line, std::vector<Token>& tokens) {
    qsizetype i = 0;
    while (true) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        if (i == line.size()) return true;
        Token token;
        token.Begin = i;
        if (line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) return false;
            token.Text = line.sliced(i + 1, close - i - 1).toString();
            token.Quoted = true;
            i = close + 1;
        } else {
            while (i < line.size() && !line[i].isSpace())
                ++i;
            token.Text = line.sliced(token.Begin, i - token.Begin).toString();
        }
        token.End = i;
        tokens.push_back(std::move(token));
    }
}

// A number of at most `digits` decimal digits; -1 when it is not one.
int ParseNumber(QStringView text, int digits) {
    if (text.isEmpty() || text.size() > digits) return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// mm:ss:ff as a sector count; -1 when it is not a time.
qint64 ParseTime(QStringView text) {
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() != 3) return -1;
    const int minutes = ParseNumber(parts[0], 4);
    const int seconds = ParseNumber(parts[1], 2);
    const int frames = ParseNumber(parts[2], 2);
    if (minutes < 0 || seconds < 0 || seconds >= 60 || frames < 0 || frames >= CueSectorsPerSecond)
        return -1;
    return (qint64(minutes) * 60 + seconds) * CueSectorsPerSecond + frames;
}

QString TrackName(int number) {
    return u"TRACK %1"_s.arg(number, 2, 10, QChar(u'0'));
}

QString IndexName(int number) {
    return u"INDEX %1"_s.arg(number, 2, 10, QChar(u'0'));
}

class Parser {
public:
    std::optional<CueSheet> Run(const QString& text, QString* error);

private:
    bool Line(QStringView line);
    bool File(QStringView line, const std::vector<Token>& tokens);
    bool Track(const std::vector<Token>& tokens);
    bool Index(const std::vector<Token>& tokens);
    bool Gap(const std::vector<Token>& tokens, bool pre);
    // The value of a text line from its token `first` on: a quoted word, or the rest of the
    // line.
    static void Text(QStringView line, const std::vector<Token>& tokens, size_t first,
                     QString& field);
    bool FinishTrack();
    bool FinishFile();
    bool Fail(const QString& what) {
        FError = u"line %1: "_s.arg(FLine) + what;
        return false;
    }
    bool FailAt(int line, const QString& what) {
        FLine = line;
        return Fail(what);
    }

    CueSheet FSheet;
    QString FError;
    int FLine = 0;
    bool FFileIndexed = false; // the current file holds an index
    int FLastIndex = -1;       // number of the current track's last index
    int FTrackFile = -1;       // the file under which the last TRACK stands
    CueIndex FPrevious;        // the sheet's last index, of any track
    QString FLeadingData;      // "TRACK 01 MODE1/2352" when the sheet starts with data
};

std::optional<CueSheet> Parser::Run(const QString& text, QString* error) {
    QStringView rest(text);
    bool ok = true;
    while (ok && !rest.isEmpty()) {
        ++FLine;
        // Line ends of any system: CR LF, LF, or a lone CR.
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        const QStringView line = rest.first(end);
        if (end < rest.size() && rest[end] == u'\r' && end + 1 < rest.size() &&
            rest[end + 1] == u'\n')
            ++end;
        rest = end < rest.size() ? rest.sliced(end + 1) : QStringView();
        ok = Line(line);
    }
    // Data alone is no audio disc.
    if (ok && !FLeadingData.isEmpty() &&
        std::all_of(FSheet.Tracks.begin(), FSheet.Tracks.end(),
                    [](const CueTrack& t) { return t.Data(); }))
        ok = FailAt(FSheet.Tracks.front().Line,
                    FLeadingData + u" is a data track; only audio discs can be played"_s);
    if (ok) ok = FinishTrack() && FinishFile();
    if (ok && FSheet.Tracks.empty()) {
        FError = u"the sheet has no TRACK"_s;
        ok = false;
    }
    if (!ok) {
        if (error) *error = FError;
        return std::nullopt;
    }
    return std::move(FSheet);
}

bool Parser::Line(QStringView line) {
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens)) return Fail(u"a quoted name is not closed"_s);
    if (tokens.empty()) return true;
    const QString keyword = tokens[0].Text.toUpper();
    if (keyword == u"FILE") return File(line, tokens);
    if (keyword == u"TRACK") return Track(tokens);
    if (keyword == u"INDEX") return Index(tokens);
    if (keyword == u"PREGAP") return Gap(tokens, true);
    if (keyword == u"POSTGAP") return Gap(tokens, false);
    if (keyword == u"TITLE" || keyword == u"PERFORMER" || keyword == u"SONGWRITER") {
        const bool disc = FSheet.Tracks.empty();
        CueTrack* track = disc ? nullptr : &FSheet.Tracks.back();
        QString& field = keyword == u"TITLE"       ? (disc ? FSheet.Title : track->Title)
                         : keyword == u"PERFORMER" ? (disc ? FSheet.Performer : track->Performer)
                                                   : (disc ? FSheet.Songwriter : track->Songwriter);
        Text(line, tokens, 1, field);
        return true;
    }
    if (keyword == u"REM" && tokens.size() > 1 && tokens[1].Text.toUpper() == u"DATE" &&
        FSheet.Tracks.empty()) {
        Text(line, tokens, 2, FSheet.Date);
        return true;
    }
    if (keyword == u"REM" && tokens.size() == 3 && tokens[1].Text.toUpper() == u"DATATRACKLENGTH") {
        // A remark that is no time says nothing, as any other remark.
        const qint64 sectors = ParseTime(tokens[2].Text);
        if (sectors > 0) FSheet.DataTrackLength = sectors;
        return true;
    }
    if (keyword == u"CDTEXTFILE") {
        Text(line, tokens, 1, FSheet.CdTextFile);
        return true;
    }
    // Other REM lines, CATALOG, ISRC, FLAGS and whatever else a ripper writes say nothing
    // about where the audio is.
    return true;
}

bool Parser::File(QStringView line, const std::vector<Token>& tokens) {
    if (!FinishFile()) return false;
    if (tokens.size() < 3) return Fail(u"FILE needs a file name and a type"_s);
    QString name;
    if (tokens[1].Quoted) {
        if (tokens.size() > 3) return Fail(u"FILE has more than a file name and a type"_s);
        name = tokens[1].Text;
    } else {
        // An unquoted name with spaces in it: everything up to the type.
        const qsizetype begin = tokens[1].Begin;
        name = line.sliced(begin, tokens[tokens.size() - 2].End - begin).toString();
    }
    if (name.isEmpty()) return Fail(u"FILE has an empty file name"_s);

    const QString type = tokens.back().Text.toUpper();
    CueFile file{name, CueFileType::Binary, FLine};
    if (type == u"BINARY")
        file.Type = CueFileType::Binary;
    else if (type == u"WAVE")
        file.Type = CueFileType::Wave;
    else if (type == u"MOTOROLA")
        file.Type = CueFileType::Motorola;
    else
        file.Type = CueFileType::Decoded;
    FSheet.Files.push_back(std::move(file));
    FFileIndexed = false;
    return true;
}

// The bytes of one sector of a data track's mode in its file; 0 when it is no data mode.
int DataSectorBytes(const QString& type) {
    static constexpr std::pair<const char16_t*, int> Modes[] = {
        {u"MODE1/2048", 2048}, {u"MODE1/2352", 2352}, {u"MODE2/2048", 2048}, {u"MODE2/2324", 2324},
        {u"MODE2/2336", 2336}, {u"MODE2/2352", 2352}, {u"CDI/2336", 2336},   {u"CDI/2352", 2352},
    };
    for (const auto& [mode, bytes] : Modes)
        if (type == QStringView(mode)) return bytes;
    return 0;
}

bool Parser::Track(const std::vector<Token>& tokens) {
    if (FSheet.Files.empty()) return Fail(u"TRACK comes before any FILE"_s);
    if (!FinishTrack()) return false;
    if (tokens.size() != 3) return Fail(u"TRACK needs a number and a type"_s);
    const int number = ParseNumber(tokens[1].Text, 2);
    if (number < 1 || number > 99)
        return Fail(
            u"\"%1\" is no track number; tracks are numbered 1 to 99"_s.arg(tokens[1].Text));
    // Tracks are the disc's in the order they stand, whatever their numbers: rippers leave
    // out tracks (01, 02, 09) and number each file's tracks from 01. Within one file the
    // numbers still go up.
    const CueTrack* previous = FSheet.Tracks.empty() ? nullptr : &FSheet.Tracks.back();
    const int file = int(FSheet.Files.size()) - 1;
    if (previous && FTrackFile == file && number <= previous->Number)
        return Fail(u"%1 follows %2 in the same FILE; a file's tracks are numbered upwards"_s.arg(
            TrackName(number), TrackName(previous->Number)));
    // The disc numbers its tracks on from the first one's number, up to 99.
    if (previous && FSheet.Tracks.front().Number + int(FSheet.Tracks.size()) > 99)
        return Fail(u"%1 is one track more than a disc holds: it would be track 100"_s.arg(
            TrackName(number)));

    CueTrack track;
    track.Number = number;
    track.Line = FLine;
    const QString type = tokens[2].Text.toUpper();
    if (type == u"AUDIO") {
        // A mixed-mode disc starts with its data track, a CD-Extra disc ends in a data
        // session; data between audio tracks is no disc's.
        if (previous && previous->Data() && FSheet.Tracks.size() > 1)
            return Fail(
                u"%1 AUDIO follows the data track %2; only data before or after the "
                "audio can be passed over"_s.arg(TrackName(number), TrackName(previous->Number)));
    } else if ((track.DataSectorBytes = DataSectorBytes(type)) > 0) {
        if (!previous) FLeadingData = TrackName(number) + u' ' + type;
    } else if (type == u"CDG") {
        return Fail(u"%1 CDG holds graphics beside its audio; only audio discs can be played"_s.arg(
            TrackName(number)));
    } else {
        return Fail(u"%1 has the unknown type \"%2\"; only audio discs can be played"_s.arg(
            TrackName(number), tokens[2].Text));
    }
    FSheet.Tracks.push_back(track);
    FTrackFile = file;
    FLastIndex = -1;
    return true;
}

bool Parser::Index(const std::vector<Token>& tokens) {
    if (FSheet.Tracks.empty()) return Fail(u"INDEX comes before any TRACK"_s);
    if (tokens.size() != 3) return Fail(u"INDEX needs a number and a time"_s);
    const int number = ParseNumber(tokens[1].Text, 2);
    if (number < 0)
        return Fail(
            u"\"%1\" is no index number; indexes are numbered 0 to 99"_s.arg(tokens[1].Text));
    const qint64 sector = ParseTime(tokens[2].Text);
    if (sector < 0)
        return Fail(u"%1 has the bad time \"%2\"; times are mm:ss:ff with 75 frames a second"_s.arg(
            IndexName(number), tokens[2].Text));

    FFileIndexed = true;
    // INDEX 02 and above mark places inside a track, which the player never seeks; rippers
    // write them in any order.
    if (number >= 2) return true;

    CueTrack& track = FSheet.Tracks.back();
    if (number <= FLastIndex)
        return Fail(u"%1 follows %2; a track's indexes go up"_s.arg(IndexName(number),
                                                                    IndexName(FLastIndex)));

    const int file = int(FSheet.Files.size()) - 1;
    if (FPrevious.File == file && sector < FPrevious.Sector)
        return Fail(u"%1 %2 comes before the index above it (%3)"_s.arg(
            IndexName(number), FormatCueTime(sector), FormatCueTime(FPrevious.Sector)));

    const CueIndex index{file, sector, FLine};
    if (number == 0) track.Index00 = index;
    if (number == 1) track.Index01 = index;
    FPrevious = index;
    FLastIndex = number;
    return true;
}

bool Parser::Gap(const std::vector<Token>& tokens, bool pre) {
    const QString name = pre ? u"PREGAP"_s : u"POSTGAP"_s;
    if (FSheet.Tracks.empty()) return Fail(name + u" comes before any TRACK"_s);
    if (tokens.size() != 2) return Fail(name + u" needs a time"_s);
    const qint64 sectors = ParseTime(tokens[1].Text);
    if (sectors < 0)
        return Fail(u"%1 has the bad time \"%2\"; times are mm:ss:ff with 75 frames a second"_s.arg(
            name, tokens[1].Text));
    CueTrack& track = FSheet.Tracks.back();
    qint64& gap = pre ? track.Pregap : track.Postgap;
    if (gap > 0) return Fail(u"%1 has a second %2"_s.arg(TrackName(track.Number), name));
    // The silence of a PREGAP comes before the track's first index, so it must be said there.
    if (pre && FLastIndex >= 0)
        return Fail(u"PREGAP stands after an INDEX of %1; it belongs before them"_s.arg(
            TrackName(track.Number)));
    gap = sectors;
    return true;
}

void Parser::Text(QStringView line, const std::vector<Token>& tokens, size_t first,
                  QString& field) {
    if (tokens.size() <= first) return;
    const Token& token = tokens[first];
    field = token.Quoted ? token.Text : line.sliced(token.Begin).trimmed().toString();
}

bool Parser::FinishTrack() {
    if (FSheet.Tracks.empty()) return true;
    const CueTrack& track = FSheet.Tracks.back();
    // A data track after the audio may have only its INDEX 00, as EAC writes a CD-Extra
    // disc's data track beside the audio it ripped: the data starts there.
    if (!track.Index01.Present() && !(track.Data() && track.Index00.Present()))
        return FailAt(track.Line, u"%1 has no INDEX 01"_s.arg(TrackName(track.Number)));
    return true;
}

bool Parser::FinishFile() {
    if (FSheet.Files.empty() || FFileIndexed) return true;
    const CueFile& file = FSheet.Files.back();
    return FailAt(file.Line, u"FILE \"%1\" has no INDEX in it"_s.arg(file.Name));
}

} // namespace

std::optional<CueSheet> ParseCue(const QByteArray& bytes, QString* error,
                                 const CueFileCheck& exists) {
    if (const QString wide = UnmarkedWideText(bytes); !wide.isEmpty()) {
        if (error) *error = wide;
        return std::nullopt;
    }
    // The first reading that parses, or with `exists` the one that finds the most files
    // (the likelier one of two that find as many). Readings differ in the letters beyond
    // ASCII, not in the sheet's lines and words; when none parses, the error is the
    // likeliest one's.
    std::optional<CueSheet> best;
    size_t bestFound = 0;
    QString firstError;
    for (Reading& reading : Readings(bytes, bool(exists))) {
        QString why;
        std::optional<CueSheet> sheet = Parser().Run(reading.Text, &why);
        if (!sheet) {
            if (firstError.isEmpty()) firstError = why;
            continue;
        }
        sheet->Encoding = std::move(reading.Encoding);
        if (!exists) return sheet;
        const size_t found =
            size_t(std::count_if(sheet->Files.begin(), sheet->Files.end(),
                                 [&](const CueFile& f) { return exists(f.Name); }));
        if (!best || found > bestFound) {
            best = std::move(sheet);
            bestFound = found;
            if (found == best->Files.size()) break;
        }
    }
    if (!best && error) *error = firstError;
    return best;
}

QString FormatCueTime(qint64 sectors) {
    const qint64 seconds = sectors / CueSectorsPerSecond;
    return u"%1:%2:%3"_s.arg(seconds / 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'))
        .arg(sectors % CueSectorsPerSecond, 2, 10, QChar(u'0'));
}

} // namespace platform
