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

TEST(CueSheet, ReadsUtf16SheetsWithTheirMark) {
    const QString text = u"FILE \"Ünïcode.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:01:00\r\n"_s;
    QByteArray little("\xFF\xFE");
    QByteArray big("\xFE\xFF");
    for (const QChar c : text) {
        little += char(c.unicode() & 0xFF);
        little += char(c.unicode() >> 8);
        big += char(c.unicode() >> 8);
        big += char(c.unicode() & 0xFF);
    }
    for (const auto& [bytes, encoding] :
         {std::pair(little, u"UTF-16LE"_s), std::pair(big, u"UTF-16BE"_s)}) {
        QString error;
        const std::optional<CueSheet> sheet = ParseCue(bytes, &error);
        ASSERT_TRUE(sheet) << error.toStdString();
        EXPECT_EQ(sheet->Encoding, encoding);
        ASSERT_EQ(sheet->Files.size(), 1u);
        EXPECT_EQ(sheet->Files[0].Name, u"Ünïcode.wav"_s);
        EXPECT_EQ(sheet->Tracks[0].Index01.Sector, 75);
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
    for (const auto& [bytes, found] : {std::pair(cyrillic, false), std::pair(plainName, true)}) {
        QString error;
        const std::optional<CueSheet> sheet =
            ParseCue(bytes, &error, [found](const QString&) { return found; });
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
        {"FILE \"a.bin\" MOTOROLA\n", u"line 1: FILE \"a.bin\" is MOTOROLA (big-endian samples); "
                                      "only BINARY files and files of audio can be played"_s},
        {"FILE \"a.bin\"\n", u"line 1: FILE needs a file name and a type"_s},
        {"FILE \"\" BINARY\n", u"line 1: FILE has an empty file name"_s},
        {"FILE \"a.bin BINARY\n", u"line 1: a quoted name is not closed"_s},
        {"FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         u"line 1: FILE \"a.bin\" has no INDEX in it"_s},
        {head + "TRACK 03 AUDIO\n",
         u"line 4: TRACK 03 where TRACK 02 was due; tracks are numbered one after another"_s},
        {"FILE a.bin BINARY\nTRACK 05 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\n",
         u"line 4: TRACK 04 where TRACK 06 was due; tracks are numbered one after another"_s},
        {head + "TRACK 01 AUDIO\n",
         u"line 4: TRACK 01 where TRACK 02 was due; tracks are numbered one after another"_s},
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
