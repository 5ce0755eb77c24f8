#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>

#include "DiscFiles.h"
#include "platform/CueSheet.h"

namespace platform {

// Says which field differs when a parse goes wrong.
void PrintTo(const CueSheet& sheet, std::ostream* out) {
    for (const CueFile& f : sheet.Files)
        *out << "FILE " << f.Name.toStdString() << " type " << int(f.Type) << " line " << f.Line
             << "; ";
    for (const CueTrack& t : sheet.Tracks)
        *out << "TRACK " << t.Number << " line " << t.Line << " data " << t.DataSectorBytes
             << " i00 " << t.Index00.File << "/" << t.Index00.Sector << "@" << t.Index00.Line
             << " i01 " << t.Index01.File << "/" << t.Index01.Sector << "@" << t.Index01.Line
             << " pre " << t.Pregap << " post " << t.Postgap << " title " << t.Title.toStdString()
             << " performer " << t.Performer.toStdString() << " songwriter "
             << t.Songwriter.toStdString() << "; ";
    *out << "title " << sheet.Title.toStdString() << " performer " << sheet.Performer.toStdString()
         << " songwriter " << sheet.Songwriter.toStdString() << " date " << sheet.Date.toStdString()
         << " cdtextfile " << sheet.CdTextFile.toStdString() << " encoding "
         << sheet.Encoding.toStdString();
}

} // namespace platform

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Sectors of mm:ss:ff.
constexpr qint64 T(int m, int s, int f) {
    return (qint64(m) * 60 + s) * 75 + f;
}

CueTrack Track(int number, int line, CueIndex index01, CueIndex index00 = {}) {
    CueTrack track;
    track.Number = number;
    track.Line = line;
    track.Index01 = index01;
    track.Index00 = index00;
    return track;
}

CueTrack DataTrack(int number, int line, int sectorBytes, CueIndex index01) {
    CueTrack track = Track(number, line, index01);
    track.DataSectorBytes = sectorBytes;
    return track;
}

struct ParseCase {
    const char* Name;
    QByteArray Text;
    CueSheet Expected;
    const char16_t* Encoding = u"UTF-8";
};

TEST(CueSheet, ParsesSheets) {
    const ParseCase cases[] = {
        {"one BINARY with INDEX 00 pregaps",
         "FILE \"disc.bin\" BINARY\n"
         "  TRACK 01 AUDIO\n"
         "    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n"
         "    INDEX 00 03:10:20\n"
         "    INDEX 01 03:12:20\n",
         {{{u"disc.bin"_s, CueFileType::Binary, 1}},
          {Track(1, 2, {0, 0, 3}), Track(2, 4, {0, T(3, 12, 20), 6}, {0, T(3, 10, 20), 5})}}},
        {"several WAVE files, a gap appended to the file before",
         "FILE \"one.wav\" WAVE\n"
         "TRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\n"
         "INDEX 00 04:00:00\n"
         "FILE \"two.wav\" WAVE\n"
         "INDEX 01 00:00:00\n"
         "FILE \"three.bin\" BINARY\n"
         "TRACK 03 AUDIO\n"
         "INDEX 01 00:00:00\n",
         {{{u"one.wav"_s, CueFileType::Wave, 1},
           {u"two.wav"_s, CueFileType::Wave, 6},
           {u"three.bin"_s, CueFileType::Binary, 8}},
          {Track(1, 2, {0, 0, 3}), Track(2, 4, {1, 0, 7}, {0, T(4, 0, 0), 5}),
           Track(3, 9, {2, 0, 10})}}},
        {"PREGAP and POSTGAP",
         "FILE a.bin BINARY\n"
         "TRACK 01 AUDIO\n"
         "PREGAP 00:02:00\n"
         "INDEX 01 00:00:00\n"
         "POSTGAP 00:00:30\n"
         "TRACK 02 AUDIO\n"
         "INDEX 01 01:00:00\n",
         {{{u"a.bin"_s, CueFileType::Binary, 1}},
          {[] {
               CueTrack t = Track(1, 2, {0, 0, 4});
               t.Pregap = 150;
               t.Postgap = 30;
               return t;
           }(),
           Track(2, 6, {0, T(1, 0, 0), 7})}}},
        {"lenient lines: case, white space, CRLF, a byte order mark, lines the disc ignores",
         "\xEF\xBB\xBFREM GENRE Folk\r\n"
         "CATALOG 0123456789012\r\n"
         "PERFORMER \"Someone\"\r\n"
         "TITLE \"An Album\"\r\n"
         "CDTEXTFILE \"x.cdt\"\r\n"
         "\r\n"
         "file\tmy song.wav\twave  \r\n"
         "\ttrack 1 audio\r\n"
         "\t\tflags DCP PRE\r\n"
         "\t\tisrc ABCDE1234567\r\n"
         "\t\tSONGWRITER \"x\"\r\n"
         "\t\tSOMETHING unknown\r\n"
         "\t\tindex 1 0:00:00\r\n"
         "\t\tINDEX 02 0:30:00\r\n"
         "  Track 02 Audio\r\n"
         "     Index 01 12:3:4",
         [] {
             CueSheet sheet{{{u"my song.wav"_s, CueFileType::Wave, 7}},
                            {Track(1, 8, {0, 0, 13}), Track(2, 15, {0, T(12, 3, 4), 16})},
                            u"An Album"_s,
                            u"Someone"_s};
             sheet.Tracks[0].Songwriter = u"x"_s;
             sheet.CdTextFile = u"x.cdt"_s;
             return sheet;
         }()},
        {"the disc's SONGWRITER and REM DATE before the first TRACK, a track's after it",
         "REM DATE \"1998-03-02\"\nSONGWRITER Many Hands\nFILE a.bin BINARY\nTRACK 01 AUDIO\n"
         "SONGWRITER \"Writer\"\nREM DATE 2001\nINDEX 01 00:00:00\n",
         [] {
             CueSheet sheet{{{u"a.bin"_s, CueFileType::Binary, 3}}, {Track(1, 4, {0, 0, 7})}};
             sheet.Date = u"1998-03-02"_s;
             sheet.Songwriter = u"Many Hands"_s;
             sheet.Tracks[0].Songwriter = u"Writer"_s;
             return sheet;
         }()},
        {"a quoted name keeps its spaces and quotes may touch the type",
         "FILE \"  spaced  name.BIN\"BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{{u"  spaced  name.BIN"_s, CueFileType::Binary, 1}}, {Track(1, 2, {0, 0, 3})}}},
        {"Windows-1252 bytes in a name",
         "FILE \"Caf\xE9 \x93Noir\x94 \x80.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{{u"Café “Noir” €.wav"_s, CueFileType::Wave, 1}}, {Track(1, 2, {0, 0, 3})}},
         u"WINDOWS-1252"},
        {"UTF-8 in a name",
         "FILE \"Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D.wav\" WAVE\nTRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n",
         {{{u"Café “Noir”.wav"_s, CueFileType::Wave, 1}}, {Track(1, 2, {0, 0, 3})}}},
        {"lone CR line ends",
         "FILE x.bin BINARY\rTRACK 01 AUDIO\rINDEX 01 00:00:10\r",
         {{{u"x.bin"_s, CueFileType::Binary, 1}}, {Track(1, 2, {0, 10, 3})}}},
        {"a sheet of part of a disc, numbered as there",
         "FILE \"side b.wav\" WAVE\nTRACK 04 AUDIO\nINDEX 01 00:00:00\nTRACK 05 AUDIO\n"
         "INDEX 01 00:30:00\n",
         {{{u"side b.wav"_s, CueFileType::Wave, 1}},
          {Track(4, 2, {0, 0, 3}), Track(5, 4, {0, T(0, 30, 0), 5})}}},
        {"INDEX 02 and above anywhere, in any order",
         "FILE a.bin BINARY\n"
         "TRACK 01 AUDIO\n"
         "INDEX 03 00:20:00\n"
         "INDEX 02 00:10:00\n"
         "INDEX 01 00:00:00\n"
         "INDEX 02 00:00:00\n"
         "INDEX 02 00:05:00\n"
         "TRACK 02 AUDIO\n"
         "INDEX 00 01:00:00\n"
         "INDEX 04 00:30:00\n"
         "INDEX 01 01:02:00\n"
         "INDEX 99 00:00:00\n",
         {{{u"a.bin"_s, CueFileType::Binary, 1}},
          {Track(1, 2, {0, 0, 5}), Track(2, 8, {0, T(1, 2, 0), 11}, {0, T(1, 0, 0), 9})}}},
        {"a CD-Extra disc: data tracks after the audio, in its file and one of their own",
         "FILE \"disc.bin\" BINARY\n"
         "TRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n"
         "TRACK 02 MODE2/2352\n"
         "PREGAP 00:02:00\n"
         "INDEX 01 03:00:00\n"
         "FILE \"extra.iso\" BINARY\n"
         "TRACK 03 mode1/2048\n"
         "INDEX 01 00:00:00\n",
         {{{u"disc.bin"_s, CueFileType::Binary, 1}, {u"extra.iso"_s, CueFileType::Binary, 7}},
          {Track(1, 2, {0, 0, 3}),
           [] {
               CueTrack t = DataTrack(2, 4, 2352, {0, T(3, 0, 0), 6});
               t.Pregap = 150;
               return t;
           }(),
           DataTrack(3, 8, 2048, {1, 0, 9})}}},
        {"a mixed-mode disc: its data track first, the audio after it in a file of its own",
         "FILE \"Track 01.bin\" BINARY\n"
         "TRACK 01 MODE1/2352\n"
         "INDEX 01 00:00:00\n"
         "POSTGAP 00:02:00\n"
         "FILE \"Track 02.wav\" WAVE\n"
         "TRACK 02 AUDIO\n"
         "INDEX 01 00:00:00\n",
         {{{u"Track 01.bin"_s, CueFileType::Binary, 1}, {u"Track 02.wav"_s, CueFileType::Wave, 5}},
          {[] {
               CueTrack t = DataTrack(1, 2, 2352, {0, 0, 3});
               t.Postgap = 150;
               return t;
           }(),
           Track(2, 6, {1, 0, 7})}}},
        {"EAC's CD-Extra sheet: the data track after the audio with only an INDEX 00",
         "FILE \"Range.wav\" WAVE\n"
         "  TRACK 01 AUDIO\n"
         "    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n"
         "    INDEX 00 00:01:10\n"
         "    INDEX 01 00:01:12\n"
         "  TRACK 03 MODE1/2352\n"
         "    TITLE \"Data\"\n"
         "    INDEX 00 00:02:00\n",
         {{{u"Range.wav"_s, CueFileType::Wave, 1}},
          {Track(1, 2, {0, 0, 3}), Track(2, 4, {0, T(0, 1, 12), 6}, {0, T(0, 1, 10), 5}),
           [] {
               CueTrack t = DataTrack(3, 7, 2352, {});
               t.Index00 = {0, T(0, 2, 0), 9};
               t.Title = u"Data"_s;
               return t;
           }()}}},
        {"tracks as they stand: numbers left out, and each file's from 01",
         "FILE \"a.wav\" WAVE\n"
         "TRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\n"
         "INDEX 01 00:00:10\n"
         "TRACK 09 AUDIO\n"
         "INDEX 01 00:00:20\n"
         "FILE \"b.wav\" WAVE\n"
         "TRACK 01 AUDIO\n"
         "INDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\n"
         "INDEX 01 00:00:05\n",
         {{{u"a.wav"_s, CueFileType::Wave, 1}, {u"b.wav"_s, CueFileType::Wave, 8}},
          {Track(1, 2, {0, 0, 3}), Track(2, 4, {0, 10, 5}), Track(9, 6, {0, 20, 7}),
           Track(1, 9, {1, 0, 10}), Track(2, 11, {1, 5, 12})}}},
        {"a MOTOROLA file: raw samples, big-endian",
         "FILE \"disc.be\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{{u"disc.be"_s, CueFileType::Motorola, 1}}, {Track(1, 2, {0, 0, 3})}}},
        {"titles and performers of the disc and of its tracks",
         "REM COMMENT \"x\"\n"
         "PERFORMER \"The Band\"\n"
         "TITLE  An Album, unquoted  \n"
         "FILE a.bin BINARY\n"
         "TRACK 01 AUDIO\n"
         "TITLE \"First \"\n"
         "PERFORMER Someone Else\n"
         "INDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\n"
         "TITLE\n"
         "INDEX 01 00:01:00\n"
         "TITLE \"Second\"\n",
         {{{u"a.bin"_s, CueFileType::Binary, 4}},
          {[] {
               CueTrack t = Track(1, 5, {0, 0, 8});
               t.Title = u"First "_s;
               t.Performer = u"Someone Else"_s;
               return t;
           }(),
           [] {
               CueTrack t = Track(2, 9, {0, 75, 11});
               t.Title = u"Second"_s;
               return t;
           }()},
          u"An Album, unquoted"_s,
          u"The Band"_s}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(c.Text, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        CueSheet expected = c.Expected;
        expected.Encoding = QString::fromUtf16(c.Encoding);
        EXPECT_EQ(*sheet, expected);
    }
}

// The text in units of `width` bytes, little- or big-endian, with its byte order mark or
// without.
QByteArray Wide(const QString& text, int width, bool little, bool mark) {
    QByteArray bytes;
    const QString marked = mark ? QChar(0xFEFF) + text : text;
    QList<uint> units;
    if (width == 4)
        units = marked.toUcs4();
    else
        for (const QChar c : marked)
            units += c.unicode();
    for (const uint c : units) {
        for (int i = 0; i < width; ++i) {
            const int byte = little ? i : width - 1 - i;
            bytes += char((c >> (8 * byte)) & 0xFF);
        }
    }
    return bytes;
}

TEST(CueSheet, ReadsUtf16AndUtf32SheetsWithTheirMark) {
    const QString text =
        u"TITLE \"Ünïcode 🎵\"\r\nFILE \"Ünïcode.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:01:00\r\n"_s;
    const struct {
        int Width;
        bool Little;
        QString Encoding;
    } cases[] = {
        {2, true, u"UTF-16LE"_s},
        {2, false, u"UTF-16BE"_s},
        {4, true, u"UTF-32LE"_s},
        {4, false, u"UTF-32BE"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Encoding.toStdString());
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(Wide(text, c.Width, c.Little, true), &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, c.Encoding);
        EXPECT_EQ(sheet->Title, u"Ünïcode 🎵"_s);
        ASSERT_EQ(sheet->Files.size(), 1u);
        EXPECT_EQ(sheet->Files[0].Name, u"Ünïcode.wav"_s);
        EXPECT_EQ(sheet->Tracks[0].Index01.Sector, 75);

        // Without its mark nothing tells the byte order: the refusal says what the sheet is.
        EXPECT_FALSE(ParseCue(Wide(text, c.Width, c.Little, false), &error));
        EXPECT_EQ(error, u"the sheet is UTF-%1 (%2-endian) text without the byte order mark that "
                         "says so, and cannot be read; save it as UTF-8, or as UTF-16 with its "
                         "mark"_s.arg(c.Width * 8)
                             .arg(c.Little ? u"little"_s : u"big"_s));
    }
}

// Text as a machine of another language writes it.
QByteArray Encode(const QString& text, const char* codePage) {
    const iconv_t converter = iconv_open(codePage, "UTF-8");
    if (converter == iconv_t(-1)) return {};
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    if (iconv(converter, &from, &inLeft, &to, &outLeft) == size_t(-1)) return {};
    out.truncate(to - out.data());
    return out;
}

QByteArray Sheet(const QString& performer, const QString& title, const QString& file,
                 const char* codePage) {
    return Encode(u"PERFORMER \"%1\"\r\nTITLE \"%2\"\r\nFILE \"%3\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                  "    TITLE \"%2\"\r\n    INDEX 01 00:00:00\r\n"_s.arg(performer, title, file),
                  codePage);
}

struct CodePageCase {
    const char* CodePage;
    QString Performer, Title, File;
    const char16_t* Encoding;
};

TEST(CueSheet, ReadsTheCodePageOfTheMachineThatWroteIt) {
    const CodePageCase cases[] = {
        {"WINDOWS-1251", u"Кино"_s, u"Группа крови"_s, u"01 Группа крови.wav"_s, u"WINDOWS-1251"},
        {"WINDOWS-1250", u"Karel Gott"_s, u"Čau lásko, říkám"_s, u"01 Včelka Mája.wav"_s,
         u"WINDOWS-1250"},
        {"WINDOWS-1252", u"Édith Piaf"_s, u"Hymne à l’amour"_s,
         u"01 Non, je ne regrette rien.wav"_s, u"WINDOWS-1252"},
        // Taken for ISO-8859-1, which Windows-1252 holds.
        {"WINDOWS-1252", u"Die Ärzte"_s, u"Schöne Grüße aus München"_s, u"01 Männer.wav"_s,
         u"WINDOWS-1252"},
        // Two-byte letters whose second byte is a backslash: ソ is 0x83 0x5C.
        {"WINDOWS-31J", u"宇多田ヒカル"_s, u"ソナタ・ファースト"_s, u"01 ソナタ.wav"_s,
         u"WINDOWS-31J"},
        {"UTF-8", u"Кино"_s, u"Группа крови"_s, u"01 Группа крови.wav"_s, u"UTF-8"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.Title.toStdString());
        const QByteArray bytes = Sheet(c.Performer, c.Title, c.File, c.CodePage);
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(bytes, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, QString::fromUtf16(c.Encoding));
        EXPECT_EQ(sheet->Performer, c.Performer);
        EXPECT_EQ(sheet->Title, c.Title);
        EXPECT_EQ(sheet->Tracks[0].Title, c.Title);
        ASSERT_EQ(sheet->Files.size(), 1u);
        EXPECT_EQ(sheet->Files[0].Name, c.File);
    }
}

// A sheet as a Windows ripper writes an album: the disc's performer and title, and per track
// a file named after it, its title and performer.
QByteArray AlbumSheet(const QString& performer, const QString& album, const QStringList& titles,
                      const char* codePage) {
    QString text = u"REM GENRE Rock\r\nREM DATE 1999\r\nREM COMMENT \"ExactAudioCopy v0.99pb5\"\r\n"
                   "PERFORMER \"%1\"\r\nTITLE \"%2\"\r\n"_s.arg(performer, album);
    for (qsizetype i = 0; i < titles.size(); ++i)
        text += u"FILE \"%1 %2.wav\" WAVE\r\n  TRACK %1 AUDIO\r\n    TITLE \"%2\"\r\n"
                "    PERFORMER \"%3\"\r\n    INDEX 01 00:00:00\r\n"_s.arg(
                    QString::number(i + 1).rightJustified(2, u'0'), titles[i], performer);
    return Encode(text, codePage);
}

// Real albums' sheets as Windows machines of western and of central Europe write them. The
// detector takes many western ones for central European (and Turkish or Baltic ones for what
// they are): the words decide.
TEST(CueSheet, ReadsLatinSheetsInTheirWindowsCodePage) {
    const struct {
        const char* CodePage;
        QString Performer, Album;
        QStringList Titles;
    } cases[] = {
        {"WINDOWS-1252",
         u"Sigur Rós"_s,
         u"Ágætis byrjun"_s,
         {u"Svefn-g-englar"_s, u"Starálfur"_s, u"Ný batterí"_s, u"Viðrar vel til loftárása"_s}},
        {"WINDOWS-1252",
         u"Björk Guðmundsdóttir"_s,
         u"Gling-Gló"_s,
         {u"Gling-Gló"_s, u"Luktar-Gvendur"_s}},
        {"WINDOWS-1252",
         u"Manu Chao"_s,
         u"Próxima Estación: Esperanza"_s,
         {u"Merry Blues"_s, u"Me Gustas Tú"_s, u"Señor Matanza"_s}},
        {"WINDOWS-1252",
         u"Buena Vista Social Club"_s,
         u"Buena Vista Social Club"_s,
         {u"Chan Chan"_s, u"¿Y tú qué has hecho?"_s, u"Veinte años"_s}},
        {"WINDOWS-1252",
         u"Françoise Hardy"_s,
         u"Tous les garçons et les filles"_s,
         {u"Le temps de l’amour"_s, u"Ça a raté"_s}},
        {"WINDOWS-1252", u"Philip Glass"_s, u"Glassworks"_s, {u"Floe"_s, u"Façades"_s}},
        {"WINDOWS-1252",
         u"Blue Öyster Cult"_s,
         u"Agents of Fortune"_s,
         {u"(Don’t Fear) The Reaper"_s}},
        {"WINDOWS-1252", u"Zoë Keating"_s, u"Into the Trees"_s, {u"Optimist"_s}},
        {"WINDOWS-1252", u"Jean-Michel Jarre"_s, u"Oxygène"_s, {u"Oxygène (Part I)"_s}},
        {"WINDOWS-1252", u"Madredeus"_s, u"O Espírito da Paz"_s, {u"Canções do Mar"_s}},
        {"WINDOWS-1252", u"Gasolin’"_s, u"Gas 5"_s, {u"Rabalderstræde"_s, u"Kvinde min"_s}},
        {"WINDOWS-1252",
         u"Claude Debussy"_s,
         u"Chansons de Bilitis"_s,
         {u"Pierre Louÿs: La flûte de Pan"_s}},
        {"WINDOWS-1250",
         u"Karel Kryl"_s,
         u"Bratříčku, zavírej vrátka"_s,
         {u"Bratříčku, zavírej vrátka"_s, u"Anděl"_s, u"Veličenstvo kat"_s}},
        {"WINDOWS-1250",
         u"Lucie"_s,
         u"Pohyby"_s,
         {u"Chci zas v tobě spát"_s, u"Šrouby do hlavy"_s}},
        {"WINDOWS-1250", u"Jaromír Nohavica"_s, u"Darmoděj"_s, {u"Darmoděj"_s, u"Těšínská"_s}},
        {"WINDOWS-1250",
         u"Czesław Niemen"_s,
         u"Dziwny jest ten świat"_s,
         {u"Dziwny jest ten świat"_s, u"Żebyś ty wiedziała"_s}},
        {"WINDOWS-1250", u"Kult"_s, u"Spokojnie"_s, {u"Arahja"_s, u"Łysy jedzie do Moskwy"_s}},
        {"WINDOWS-1250",
         u"Omega"_s,
         u"Gyöngyhajú lány"_s,
         {u"Gyöngyhajú lány"_s, u"Időrabló"_s, u"Petróleumlámpa"_s}},
        {"WINDOWS-1250",
         u"Elán"_s,
         u"Hodina slovenčiny"_s,
         {u"Kaskadér"_s, u"Zaľúbil sa chlapec"_s}},
        {"WINDOWS-1254", u"Tarkan"_s, u"Ölürüm Sana"_s, {u"Şımarık"_s, u"Kır Zincirlerini"_s}},
        {"WINDOWS-1254", u"Barış Manço"_s, u"Dağlar Dağlar"_s, {u"Dağlar Dağlar"_s, u"Gülpembe"_s}},
        {"WINDOWS-1257", u"Prāta Vētra"_s, u"Ceļā uz Mēnesi"_s, {u"Lidmašīnas"_s, u"Jūrmala"_s}},
        {"WINDOWS-1257",
         u"Andrius Mamontovas"_s,
         u"Geltoni krantai"_s,
         {u"Pasiklydęs žmogus"_s, u"Laisvė"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Album.toStdString());
        const QByteArray bytes = AlbumSheet(c.Performer, c.Album, c.Titles, c.CodePage);
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(bytes, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, QString::fromLatin1(c.CodePage));
        EXPECT_EQ(sheet->Performer, c.Performer);
        EXPECT_EQ(sheet->Title, c.Album);
        ASSERT_EQ(sheet->Tracks.size(), size_t(c.Titles.size()));
        for (qsizetype i = 0; i < c.Titles.size(); ++i) {
            EXPECT_EQ(sheet->Tracks[size_t(i)].Title, c.Titles[i]);
            EXPECT_EQ(
                sheet->Files[size_t(i)].Name,
                u"%1 %2.wav"_s.arg(QString::number(i + 1).rightJustified(2, u'0'), c.Titles[i]));
        }
    }
}

// Too little text for a detector to be sure of; the files the sheet came with are.
TEST(CueSheet, FileNamesThatExistDecideTheReading) {
    const CodePageCase cases[] = {
        {"WINDOWS-1251", u"Кино"_s, u"Кино"_s, u"Кино.wav"_s, u"WINDOWS-1251"},
        {"WINDOWS-1252", u"Björk Guðmundsdóttir"_s, u"Début Émilie Müller"_s,
         u"01 Café Señor.wav"_s, u"WINDOWS-1252"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.Title.toStdString());
        const QByteArray bytes = Sheet(c.Performer, c.Title, c.File, c.CodePage);
        QStringList asked;
        const auto exists = [&](const QString& name) {
            asked += name;
            return name == c.File;
        };
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(bytes, &error, exists);
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, QString::fromUtf16(c.Encoding));
        EXPECT_EQ(sheet->Files[0].Name, c.File);
        EXPECT_EQ(sheet->Title, c.Title);
        EXPECT_EQ(sheet->Performer, c.Performer);
        EXPECT_TRUE(asked.contains(c.File));
    }

    // Where the names cannot tell (none is found, or all are under every reading), the
    // likeliest reading stands, titles and all.
    const QByteArray cyrillic =
        Sheet(u"Кино"_s, u"Группа крови"_s, u"01 Группа крови.wav"_s, "WINDOWS-1251");
    const QByteArray plainName = Sheet(u"Кино"_s, u"Группа крови"_s, u"01.wav"_s, "WINDOWS-1251");
    for (const auto& [bytes, exists] : {std::pair(cyrillic, false), std::pair(plainName, true)}) {
        QString error;
        const std::optional<CueSheet> sheet =
            ParseCue(bytes, &error, [found = exists](const QString&) { return found; });
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, u"WINDOWS-1251"_s);
        EXPECT_EQ(sheet->Title, u"Группа крови"_s);
    }
}

struct BadCase {
    QByteArray Text;
    QString Error;
};

TEST(CueSheet, RefusesWhatIsNoAudioDisc) {
    const QByteArray head = "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const BadCase cases[] = {
        {"", u"the sheet has no TRACK"_s},
        {"REM only a remark\n", u"the sheet has no TRACK"_s},
        {"TRACK 01 AUDIO\n", u"line 1: TRACK comes before any FILE"_s},
        {"FILE \"a.bin\" BINARY\nINDEX 01 00:00:00\n", u"line 2: INDEX comes before any TRACK"_s},
        {"REM\n\nFILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         u"line 4: TRACK 01 MODE1/2352 is a data track; only audio discs can be played"_s},
        {"FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\n"
         "INDEX 01 00:00:01\nTRACK 03 AUDIO\n",
         u"line 6: TRACK 03 AUDIO follows the data track TRACK 02; only data before or after the "
         "audio can be passed over"_s},
        {"FILE a.bin BINARY\nTRACK 07 cdi/2336\n",
         u"line 2: TRACK 07 CDI/2336 is a data track; only audio discs can be played"_s},
        {head + "TRACK 02 MODE2/2352\nINDEX 01 00:01:00\nTRACK 03 AUDIO\n",
         u"line 6: TRACK 03 AUDIO follows the data track TRACK 02; only data before or after the "
         "audio can be passed over"_s},
        {head + "TRACK 02 MODE1/2352\n", u"line 4: TRACK 02 has no INDEX 01"_s},
        {head + "TRACK 02 MODE1/1234\n",
         u"line 4: TRACK 02 has the unknown type \"MODE1/1234\"; only audio discs can be played"_s},
        {head + "TRACK 02 CDG\n",
         u"line 4: TRACK 02 CDG holds graphics beside its audio; only audio discs can be played"_s},
        {head + "TRACK 02 VIDEO\n",
         u"line 4: TRACK 02 has the unknown type \"VIDEO\"; only audio discs can be played"_s},
        {"FILE \"a.bin\"\n", u"line 1: FILE needs a file name and a type"_s},
        {"FILE \"\" BINARY\n", u"line 1: FILE has an empty file name"_s},
        {"FILE \"a.bin BINARY\n", u"line 1: a quoted name is not closed"_s},
        {"FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         u"line 1: FILE \"a.bin\" has no INDEX in it"_s},
        {"FILE a.bin BINARY\nTRACK 05 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\n",
         u"line 4: TRACK 04 follows TRACK 05 in the same FILE; a file's tracks are numbered "
         "upwards"_s},
        {head + "TRACK 01 AUDIO\n",
         u"line 4: TRACK 01 follows TRACK 01 in the same FILE; a file's tracks are numbered "
         "upwards"_s},
        {[] {
             // Two files of 50 tracks from TRACK 50 would make the disc's tracks 50 to 149.
             QByteArray sheet;
             for (const char* file : {"a.bin", "b.bin"}) {
                 sheet += QByteArray("FILE ") + file + " BINARY\n";
                 for (int n = 50; n < 100; ++n)
                     sheet += "TRACK " + QByteArray::number(n) + " AUDIO\nINDEX 01 " +
                              FormatCueTime(n).toLatin1() + "\n";
             }
             return sheet;
         }(),
         u"line 103: TRACK 50 is one track more than a disc holds: it would be track 100"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n",
         u"line 2: TRACK 01 has no INDEX 01"_s},
        {"FILE a.bin BINARY\nTRACK 00 AUDIO\n",
         u"line 2: \"00\" is no track number; tracks are numbered 1 to 99"_s},
        {"FILE a.bin BINARY\nTRACK 100 AUDIO\n",
         u"line 2: \"100\" is no track number; tracks are numbered 1 to 99"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n",
         u"line 2: TRACK 01 has no INDEX 01"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nREM\n", u"line 2: TRACK 01 has no INDEX 01"_s},
        {head + "TRACK 02 AUDIO\nINDEX 00 00:00:70\nINDEX 01 00:00:60\n",
         u"line 6: INDEX 01 00:00:60 comes before the index above it (00:00:70)"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:09:74\n",
         u"line 5: INDEX 01 00:09:74 comes before the index above it (00:10:00)"_s},
        {head + "INDEX 00 00:00:00\n",
         u"line 4: INDEX 00 follows INDEX 01; a track's indexes go up"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 02 00:00:00\n",
         u"line 2: TRACK 01 has no INDEX 01"_s},
        {head + "INDEX 01 00:00:01\n",
         u"line 4: INDEX 01 follows INDEX 01; a track's indexes go up"_s},
        {head + "INDEX 02 00:00:99\n",
         u"line 4: INDEX 02 has the bad time \"00:00:99\"; times are mm:ss:ff with 75 frames a "
         "second"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 100 00:00:00\n",
         u"line 3: \"100\" is no index number; indexes are numbered 0 to 99"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n",
         u"line 3: INDEX 01 has the bad time \"00:60:00\"; times are mm:ss:ff with 75 frames a "
         "second"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n",
         u"line 3: INDEX 01 has the bad time \"00:00:75\"; times are mm:ss:ff with 75 frames a "
         "second"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 1:02\n",
         u"line 3: INDEX 01 has the bad time \"1:02\"; times are mm:ss:ff with 75 frames a "
         "second"_s},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01\n",
         u"line 3: INDEX needs a number and a time"_s},
        {head + "PREGAP 00:02:00\n",
         u"line 4: PREGAP stands after an INDEX of TRACK 01; it belongs before them"_s},
        {head + "POSTGAP 00:01:00\nPOSTGAP 00:01:00\n", u"line 5: TRACK 01 has a second POSTGAP"_s},
        {head + "POSTGAP x\n",
         u"line 4: POSTGAP has the bad time \"x\"; times are mm:ss:ff with 75 frames a second"_s},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QString error;
        EXPECT_FALSE(ParseCue(c.Text, &error));
        EXPECT_EQ(error, c.Error);
    }
}

TEST(CueSheet, SurvivesBinaryGarbage) {
    // A BINARY file chosen by mistake: no crash, and a refusal.
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += char((i * 131 + i / 7) & 0xFF);
    QString error;
    EXPECT_FALSE(ParseCue(bytes, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
