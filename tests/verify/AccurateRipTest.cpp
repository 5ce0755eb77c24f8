// The disc's AccurateRip identities from published tables of contents, the dBAR file a test
// builds (several pressings, a match, no match, a file cut short), and the lookup against a
// server of the test's own on 127.0.0.1: an answer, a 404, no server, a server too slow.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>

#include "common/DiscImages.h"
#include "discinfo/LocalWebServer.h"
#include "discinfo/ScopedEnv.h"
#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/DiscImage.h"
#include "platform/Network.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"
#include "verify/AccurateRip.h"
#include "verify/ArLookup.h"

namespace {

using verify::ArDiscIds;
using verify::ArVerdict;

// "Liquid" by Recoil: ten audio tracks and, on its enhanced CD, a data track after them. The
// IDs are the ones AccurateRip's own ripper and EAC give, and freedb's for the audio alone.
platform::DiscToc Liquid(bool enhanced) {
    platform::DiscToc toc;
    for (const qint64 lba :
         {150, 12767, 40487, 63225, 93410, 118115, 151865, 184340, 215260, 247455})
        toc.Starts.push_back(lba - 150);
    toc.LeadOut = 270335 - 150;
    if (enhanced) {
        toc.DataStart = 281585;
        toc.DiscEnd = 333651;
    }
    return toc;
}

TEST(AccurateRipIds, OfPublishedTables) {
    struct Case {
        const char* what;
        platform::DiscToc toc;
        const char* text;
    };
    const Case cases[] = {
        {"the audio alone", Liquid(false), "010-00154c2f-00af4fd4-890e120a"},
        {"the enhanced CD", Liquid(true), "010-00164419-00b9f6e2-9e11600b"},
    };
    for (const Case& c : cases) {
        const std::optional<ArDiscIds> ids = verify::AccurateRipIds(c.toc);
        ASSERT_TRUE(ids) << c.what;
        EXPECT_EQ(ids->Text(), QString::fromLatin1(c.text)) << c.what;
    }
    const ArDiscIds ids = *verify::AccurateRipIds(Liquid(true));
    EXPECT_EQ(ids.FileName(), QStringLiteral("dBAR-010-00164419-00b9f6e2-9e11600b.bin"));
    EXPECT_EQ(ids.Path(), QStringLiteral("/9/1/4/dBAR-010-00164419-00b9f6e2-9e11600b.bin"));
    EXPECT_FALSE(verify::AccurateRipIds(platform::DiscToc()));
    // A first track at sector 0 counts as 1 for the second ID.
    platform::DiscToc one;
    one.Starts = {0};
    one.LeadOut = 1000;
    EXPECT_EQ(verify::AccurateRipIds(one)->Id2, 1u + 1000u * 2);
}

// AccurateRip's rule written out: Id1 sums the audio tracks' offsets and the disc's lead-out,
// Id2 each offset (at least 1) times its track number and the lead-out times the tracks + 1,
// and the freedb ID counts the data track among the tracks (absolute offsets, in seconds).
ArDiscIds ByTheRule(const std::vector<qint64>& audio, qint64 dataStart, qint64 discEnd) {
    ArDiscIds ids;
    ids.Tracks = int(audio.size());
    quint32 digits = 0;
    std::vector<qint64> all = audio;
    all.push_back(dataStart);
    for (size_t i = 0; i < audio.size(); ++i) {
        ids.Id1 += quint32(audio[i]);
        ids.Id2 += quint32(std::max<qint64>(audio[i], 1) * qint64(i + 1));
    }
    ids.Id1 += quint32(discEnd);
    ids.Id2 += quint32(discEnd * qint64(audio.size() + 1));
    for (const qint64 start : all)
        for (qint64 seconds = (start + 150) / 75; seconds > 0; seconds /= 10)
            digits += quint32(seconds % 10);
    const qint64 length = (discEnd + 150) / 75 - (all.front() + 150) / 75;
    ids.Cddb = (digits % 255) << 24 | quint32(length) << 8 | quint32(all.size());
    return ids;
}

// CD-Extra disc images: their data track runs to the end of its file, whatever its sectors'
// size, and an image that leaves out the session gap before it is counted as the disc, so
// that the IDs are the pressing's. "Liquid" laid out as images gives its published IDs.
TEST(AccurateRipIds, OfCdExtraImages) {
    using namespace discimages;
    for (const Layout& layout : LiquidLayouts()) {
        SCOPED_TRACE(layout.What);
        const std::optional<platform::DiscToc> toc = ImageToc(layout.Files, layout.Cue);
        ASSERT_TRUE(toc);
        EXPECT_EQ(toc->Starts, LiquidStarts);
        EXPECT_EQ(toc->LeadOut, LiquidAudioEnd);
        ASSERT_GE(toc->DataStart, LiquidAudioEnd);
        EXPECT_EQ(toc->DiscEnd, toc->DataStart + LiquidDataSectors);
        const std::optional<ArDiscIds> ids = verify::AccurateRipIds(*toc);
        ASSERT_TRUE(ids);
        EXPECT_EQ(ids->Text(), QStringLiteral("010-00164419-00b9f6e2-9e11600b"));
        EXPECT_EQ(*ids, ByTheRule(LiquidStarts, 281585, 333651));
    }
    const QString bin = QStringLiteral("audio.bin");

    // A small disc of the test's own: three tracks, a pregap of track 2 in the file, and a
    // data track of raw sectors after a gap shorter than a session's.
    const std::optional<platform::DiscToc> toc =
        ImageToc({{bin, (9000 + 500 + 4000) * 2352}},
                 "FILE \"audio.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                 "TRACK 02 AUDIO\nINDEX 00 00:40:00\nINDEX 01 00:42:00\n"
                 "TRACK 03 AUDIO\nINDEX 01 01:30:00\n"
                 "TRACK 04 MODE2/2352\nINDEX 00 " +
                     CueTime(9000) + "\nINDEX 01 " + CueTime(9500) + "\n");
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->Starts, (std::vector<qint64>{0, 3150, 6750}));
    EXPECT_EQ(toc->DataStart, 9500);
    EXPECT_EQ(toc->DiscEnd, 13500);
    EXPECT_EQ(*verify::AccurateRipIds(*toc),
              ByTheRule({0, 3150, 6750}, 9000 + 11400, 9000 + 11400 + 4000));

    // A data file that is not there leaves the disc's end unknown: the audio's lead-out.
    const std::optional<platform::DiscToc> lost =
        ImageToc({{bin, LiquidAudioEnd * 2352}}, LiquidLayouts()[0].Cue);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->DiscEnd, -1);
    EXPECT_EQ(verify::AccurateRipIds(*lost)->Text(), verify::AccurateRipIds(Liquid(false))->Text());
}

// A dBAR file as the service sends it: per response a header of track count and the three
// IDs, then per track its confidence, checksum and the checksum of its frame 450.
struct Pressing {
    ArDiscIds Ids;
    std::vector<std::pair<int, quint32>> Tracks; // confidence, checksum
};
QByteArray Dbar(const std::vector<Pressing>& pressings) {
    QByteArray out;
    auto put32 = [&out](quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        out.append(bytes, 4);
    };
    for (const Pressing& p : pressings) {
        out.append(char(p.Tracks.size()));
        put32(p.Ids.Id1);
        put32(p.Ids.Id2);
        put32(p.Ids.Cddb);
        for (const auto& [confidence, crc] : p.Tracks) {
            out.append(char(confidence));
            put32(crc);
            put32(0x450450);
        }
    }
    return out;
}

const ArDiscIds Disc{3, 0x00012345, 0x00abcdef, 0x1f02a803};

TEST(Dbar, SeveralPressingsAreReadAndJudgedTrackByTrack) {
    ArDiscIds other = Disc;
    other.Id2 += 1;
    const QByteArray file = Dbar({
        {Disc, {{12, 0x11111111}, {12, 0x22222222}, {0, 0}}},
        {Disc, {{3, 0xaaaaaaaa}, {2, 0xbbbbbbbb}, {0, 0}}},
        // Another disc's response says nothing of ours.
        {other, {{40, 0x33333333}, {40, 0x44444444}, {40, 0x55555555}}},
    });
    QString error;
    const auto responses = verify::ParseDbar(file, &error);
    ASSERT_TRUE(responses) << error.toStdString();
    ASSERT_EQ(responses->size(), 3u);
    EXPECT_EQ((*responses)[1].Ids, Disc);
    EXPECT_EQ((*responses)[1].Entries[0].Confidence, 3);
    EXPECT_EQ((*responses)[1].Entries[0].Crc, 0xaaaaaaaau);
    EXPECT_EQ((*responses)[1].Entries[0].Frame450Crc, 0x450450u);

    struct Case {
        const char* what;
        int track;
        quint32 v1, v2;
        const char* text;
    };
    const Case cases[] = {
        {"v1 of the first pressing", 1, 0x11111111, 0x99999999,
         "accurately ripped (confidence 12)"},
        {"v2 of the second pressing", 2, 0x12345678, 0xbbbbbbbb,
         "accurately ripped (confidence 2)"},
        {"neither pressing", 1, 0x12345678, 0x87654321, "does NOT match (15 other copies)"},
        {"a track nobody sent", 3, 0x12345678, 0x87654321, "not in the database"},
        {"a track past the responses", 4, 0x33333333, 0x33333333, "not in the database"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verify::Judge(*responses, Disc, c.track, c.v1, c.v2).Text(),
                  QString::fromUtf8(c.text))
            << c.what;
}

TEST(Dbar, AFileCutShortIsNoAnswer) {
    const QByteArray whole =
        Dbar({{Disc, {{5, 1}, {5, 2}, {5, 3}}}, {Disc, {{1, 1}, {1, 2}, {1, 3}}}});
    ASSERT_TRUE(verify::ParseDbar(whole));
    // In a header, in an entry, one byte short of the end; and nothing at all.
    for (const qsizetype size :
         {qsizetype(7), qsizetype(13 + 9 + 4), whole.size() - 1, qsizetype(0)}) {
        QString error;
        EXPECT_FALSE(verify::ParseDbar(whole.left(size), &error)) << size;
        EXPECT_FALSE(error.isEmpty()) << size;
    }
}

// A lookup against the test's own server.
class ArLookupTest : public ::testing::Test {
protected:
    std::optional<verify::ArAnswer> Ask(const QString& base, int timeoutMs = 5000) {
        FEnv.Set("CORVELLE_ACCURATERIP_URL", base);
        FEnv.Set("CORVELLE_NET_TIMEOUT_MS", QString::number(timeoutMs));
        platform::WebService service(platform::AccurateRipService());
        verify::ArLookup lookup(service);
        std::optional<verify::ArAnswer> answer;
        lookup.Lookup(Disc, [&](const verify::ArAnswer& a) { answer = a; });
        EXPECT_FALSE(answer) << "answered inside Lookup()";
        EXPECT_TRUE(lookup.Busy());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs + 5000));
        EXPECT_FALSE(lookup.Busy());
        return answer;
    }
    static QString ClosedPort() {
        QTcpServer gone;
        if (!gone.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
        return QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
    }
    ScopedEnv FEnv;
};

TEST_F(ArLookupTest, TheDiscsFileIsAskedForAndItsAnswerJudged) {
    LocalWebServer server({{200, Dbar({{Disc, {{7, 0x01}, {7, 0x02}, {7, 0x03}}}}), {}}});
    const auto answer = Ask(server.Base() + QStringLiteral("/accuraterip"));
    ASSERT_TRUE(answer);
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Target,
              QByteArray("/accuraterip/5/4/3/dBAR-003-00012345-00abcdef-1f02a803.bin"));
    EXPECT_TRUE(server.Received()[0].Headers.at("user-agent").startsWith("Corvelle/"));
    EXPECT_EQ(answer->Result, verify::ArAnswer::Kind::Found);
    EXPECT_EQ(answer->Verdict(Disc, 2, 0x02, 0x99).Text(),
              QStringLiteral("accurately ripped (confidence 7)"));
    EXPECT_EQ(answer->Verdict(Disc, 3, 0x98, 0x99).Text(),
              QStringLiteral("does NOT match (7 other copies)"));
}

TEST_F(ArLookupTest, WhatEachFailureComesTo) {
    struct Case {
        const char* what;
        WebAnswer answer;
        bool server;
        int timeoutMs;
        verify::ArAnswer::Kind kind;
        const char* verdict;
    };
    const Case cases[] = {
        {"a 404: nobody sent the disc",
         {404, "<html>not found</html>"},
         true,
         5000,
         verify::ArAnswer::Kind::NotFound,
         "not in the database"},
        {"no server", {}, false, 5000, verify::ArAnswer::Kind::Failed, "not checked (offline)"},
        {"a server too slow",
         {200, "", {}, true},
         true,
         400,
         verify::ArAnswer::Kind::Failed,
         "not checked (no answer in time)"},
        {"a file cut short",
         {200, Dbar({{Disc, {{7, 1}, {7, 2}, {7, 3}}}}).chopped(3)},
         true,
         5000,
         verify::ArAnswer::Kind::Failed,
         "not checked (its answer is damaged: the file is cut short)"},
        {"a server error",
         {500, "oops"},
         true,
         5000,
         verify::ArAnswer::Kind::Failed,
         "not checked (the service answered 500)"},
        {"an answer that never ends, the timeout far away",
         {200, "\x01\x02\x03", {}, false, false, true},
         true,
         30000,
         verify::ArAnswer::Kind::Failed,
         "not checked (answer too large)"},
        {"a redirect to another server",
         {301, "", {{"Location", "http://127.0.0.1:1/accuraterip/x.bin"}}},
         true,
         5000,
         verify::ArAnswer::Kind::Failed,
         "not checked (redirected elsewhere)"},
    };
    for (const Case& c : cases) {
        LocalWebServer server({c.answer});
        const auto answer = Ask(c.server ? server.Base() : ClosedPort(), c.timeoutMs);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->Result, c.kind) << c.what;
        EXPECT_EQ(answer->Verdict(Disc, 1, 1, 1).Text(), QString::fromUtf8(c.verdict)) << c.what;
    }
}

TEST(AccurateRipService, ItsAddressAndLimits) {
    ScopedEnv env;
    env.Unset("CORVELLE_ACCURATERIP_URL");
    const platform::WebServiceConfig config = platform::AccurateRipService();
    EXPECT_EQ(config.Base, QUrl(QStringLiteral("http://www.accuraterip.com/accuraterip")));
    EXPECT_EQ(config.MinIntervalMs, 1000);
    EXPECT_EQ(platform::WebService(config).UrlOf(Disc.Path()).toString(),
              QStringLiteral("http://www.accuraterip.com/accuraterip/5/4/3/"
                             "dBAR-003-00012345-00abcdef-1f02a803.bin"));
}

} // namespace
