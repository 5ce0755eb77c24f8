// CD-Text packs: a file that another CD writing library made, and packs of our own making
// for what such a file seldom shows (damage, several blocks, double-byte text).

#include <QFile>
#include <gtest/gtest.h>

#include "DiscFiles.h"
#include "platform/CDTextPacks.h"

namespace platform {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// CDText. Without it a failed comparison would not show the texts in readable form.
void PrintTo(const CDText& text, std::ostream* out) {
    *out << "title " << text.Title.toStdString() << " performer " << text.Performer.toStdString()
         << " songwriter " << text.Songwriter.toStdString();
    for (const CDTextTrack& t : text.Tracks)
        *out << "; [" << t.Title.toStdString() << " | " << t.Performer.toStdString() << " | "
             << t.Songwriter.toStdString() << "]";
}

} // namespace platform

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Written by libburn from an input sheet (Latin-1, three tracks, one language block), with
// the 4-byte header a drive puts in front: its CRCs are another writer's.
TEST(CDTextPacks, ReadsAFileThatAnotherWriterMade) {
    const QByteArray bytes =
        discfiles::ReadFile(QStringLiteral(CORVELLE_CDTEXT_CORPUS "/summer.cdt"));
    // The loop below reads whole packs without a bounds check of its own, so the size must be
    // exact before it starts.
    ASSERT_EQ(bytes.size(), 4 + 16 * CDTextPackBytes);
    for (qsizetype at = 4; at < bytes.size(); at += CDTextPackBytes) {
        const auto* pack = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        // The stored CRC has its high byte first, and CDTextPackCrc gives the value just as it is
        // stored, with no inversion left to the caller.
        EXPECT_EQ(CDTextPackCrc(pack), quint16(pack[16] << 8 | pack[17])) << "pack at " << at;
    }
    CDText expected;
    expected.Title = u"Summer Hits of the Year"_s;
    expected.Performer = u"Various Artists"_s;
    expected.Songwriter = u"Many Hands"_s;
    // The first and third tracks have an empty songwriter although the disc has one: the reader
    // does not hand the disc's down.
    expected.Tracks = {{u"Opening Theme Song"_s, u"The First Band"_s, {}},
                       {u"Café Noir"_s, u"Various Artists"_s, u"Zoë Writer"_s},
                       {u"Finale"_s, u"The First Band"_s, {}}};
    EXPECT_EQ(ReadCDTextPacks(bytes), expected);
}

// One pack type's strings for the tracks from `first` on, as a writer lays them out.
struct Field {
    unsigned char Type;
    // Track of Strings[0]; Strings[i] belongs to track First + i. Track 0 stands for the disc as a
    // whole.
    int First;
    std::vector<QByteArray> Strings;
};

struct Block {
    // Goes into bits 4 to 6 of the flags byte, below the double-byte bit, so it must be 0 to 7.
    int Number = 0;
    std::vector<Field> Fields;
    bool DoubleByte = false;
    int CharCode = -1; // -1: no size information
};

// Appends one pack: four header bytes, 12 bytes of text, two of CRC. The sequence number is taken
// by reference so that it runs on through all the fields of a block. Text is cut or filled with
// NULs to exactly 12 bytes, which keeps the pack's size, and the CRC comes last because it depends
// on the bytes before it.
void AddPack(QByteArray& out, unsigned char type, int track, int& sequence, int flags,
             const QByteArray& text) {
    QByteArray pack(CDTextPackBytes, '\0');
    pack[0] = char(type);
    pack[1] = char(track);
    pack[2] = char(sequence++);
    pack[3] = char(flags);
    pack.replace(4, 12, text.leftJustified(12, '\0', true));
    const quint16 crc = CDTextPackCrc(reinterpret_cast<const unsigned char*>(pack.constData()));
    pack[16] = char(crc >> 8);
    pack[17] = char(crc & 0xFF);
    out += pack;
}

// Joins each field's strings with their terminators and cuts the result every 12 bytes, so a pack
// may hold the end of one string and the start of the next. Each call numbers its packs from 0
// again.
QByteArray Packs(const Block& block) {
    QByteArray out;
    int sequence = 0;
    const int unit = block.DoubleByte ? 2 : 1;
    for (const Field& field : block.Fields) {
        QByteArray bytes;
        std::vector<std::pair<qsizetype, int>> starts; // of each string, and its track
        for (size_t i = 0; i < field.Strings.size(); ++i) {
            starts.emplace_back(bytes.size(), field.First + int(i));
            bytes += field.Strings[i] + QByteArray(unit, '\0');
        }
        for (qsizetype at = 0; at < bytes.size(); at += 12) {
            // The last string that starts at or before this byte, which gives the pack its track.
            // The first string starts at 0, so there is always one to step back to.
            auto start = std::prev(std::upper_bound(
                starts.begin(), starts.end(), at,
                [](qsizetype a, const std::pair<qsizetype, int>& s) { return a < s.first; }));
            // Characters of this string that earlier packs hold, at most 15 because four bits
            // carry them. In the double-byte case below the third string starts at byte 12, so the
            // pack at byte 24 gets (24 - 12) / 2 = 6.
            const int chars = int(std::min<qsizetype>((at - start->first) / unit, 15));
            const int flags = (block.DoubleByte ? 0x80 : 0) | block.Number << 4 | chars;
            AddPack(out, field.Type, start->second, sequence, flags, bytes.mid(at, 12));
        }
    }
    // The size information takes three packs, numbered 0 to 2 in the track byte. Only the
    // character code is filled in; the other 35 bytes stay zero.
    if (block.CharCode >= 0) {
        QByteArray info(36, '\0');
        info[0] = char(block.CharCode);
        for (int k = 0; k < 3; ++k)
            AddPack(out, 0x8F, k, sequence, block.Number << 4, info.mid(k * 12, 12));
    }
    return out;
}

const QByteArray Long = "A very long first title"; // in the packs 0 to 2 of its field

struct PacksCase {
    const char* Name;
    QByteArray Bytes;
    CDText Expected;
};

CDText Text(const QString& title, const QString& performer, std::vector<CDTextTrack> tracks) {
    CDText text;
    text.Title = title;
    text.Performer = performer;
    text.Tracks = std::move(tracks);
    return text;
}

TEST(CDTextPacks, ReadsTheTextsOfTheFirstBlockThatHasThem) {
    const Block plain{
        0, {{0x80, 0, {"Album", Long, "Two", "Three"}}, {0x81, 0, {"Band", "\t", "Guest", "\t"}}}};
    QByteArray damaged = Packs(plain);
    // The CRC is left as it was, so this is the one pack of six that fails its check.
    damaged[CDTextPackBytes + 5] = 'X'; // the title packs' second: the middle of track 1's
    QByteArray unchecked = Packs(plain);
    QByteArray otherCrcs = Packs(plain);
    // Here the CRCs of all packs are spoilt, not just one, and the whole text is still expected.
    for (qsizetype at = 0; at < unchecked.size(); at += CDTextPackBytes) {
        unchecked[at + 16] = unchecked[at + 17] = '\0';
        otherCrcs[at + 16] = char(~otherCrcs[at + 16]);
    }
    // "Song" in Shift-JIS: ソング
    const QByteArray song = "\x83\x5C\x83\x93\x83\x4F";
    // The tabs are resolved here: track 1 takes "Band" from the disc, track 3 takes "Guest" from
    // track 2.
    const CDText whole = Text(u"Album"_s, u"Band"_s,
                              {{QString::fromLatin1(Long), u"Band"_s, {}},
                               {u"Two"_s, u"Guest"_s, {}},
                               {u"Three"_s, u"Guest"_s, {}}});
    QByteArray header(4, '\0');
    // The length, high byte first, leaves out its own two bytes but counts the two after it: six
    // packs of 18 bytes make 108 + 2 = 110.
    header[0] = char((Packs(plain).size() + 2) >> 8);
    header[1] = char((Packs(plain).size() + 2) & 0xFF);
    // In the case of several blocks, block 0 has only a songwriter, so block 1 is expected and
    // block 2 ignored. In the UTF-8 case both encodings stand in one block, so the reader has to
    // decide for each string.
    const PacksCase cases[] = {
        {"strings across packs; a tab for the track before", Packs(plain), whole},
        {"a drive's header in front and a stray byte behind", header + Packs(plain) + '\0', whole},
        {"a pack with a wrong CRC: the string it cuts is dropped, the next ones stay", damaged,
         Text(u"Album"_s, u"Band"_s,
              {{{}, u"Band"_s, {}}, {u"Two"_s, u"Guest"_s, {}}, {u"Three"_s, u"Guest"_s, {}}})},
        {"no CRCs written", unchecked, whole},
        {"every CRC made some other way", otherCrcs, whole},
        {"the first block with names wins, whatever its number",
         Packs({0, {{0x82, 0, {"Only a songwriter"}}}}) +
             Packs({1, {{0x80, 1, {"Eins", "Zwei"}}}}) + Packs({2, {{0x80, 1, {"Un", "Deux"}}}}),
         Text({}, {}, {{u"Eins"_s, {}, {}}, {u"Zwei"_s, {}, {}}})},
        {"UTF-8 where Latin-1 is due, and Latin-1",
         Packs({0, {{0x80, 0, {"Caf\xC3\xA9", "Caf\xE9"}}}, false, 0x00}),
         Text(u"Café"_s, {}, {{u"Café"_s, {}, {}}})},
        {"double-byte text in the code page the size information names",
         Packs({0, {{0x80, 1, {song, "\t\t", song + song}}}, true, 0x80}),
         Text({}, {}, {{u"ソング"_s, {}, {}}, {u"ソング"_s, {}, {}}, {u"ソングソング"_s, {}, {}}})},
        {"no packs at all", "CD-Text? No, a text file\n", {}},
    };
    for (const PacksCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadCDTextPacks(c.Bytes), c.Expected);
    }
}

} // namespace
