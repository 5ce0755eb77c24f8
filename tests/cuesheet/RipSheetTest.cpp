// The rip's CUE sheet: a disc's tracks written as wave files as a run names them, the sheet
// written beside them, and the sheet opened again as a disc image, by our own reader and by
// libcue, gives back the disc: its table of contents, its gaps and the same MusicBrainz,
// freedb and AccurateRip IDs as the published ones, for a plain disc, one with gaps, an
// enhanced CD and a mixed-mode disc; and with the audio itself, every sector in its place,
// the hidden track before track 1 in its own file, and an image copy in one file.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "common/DiscImages.h"
#include "cuesheet/RipSheet.h"
#include "discinfo/DiscId.h"
#include "platform/CDAudioCdio.h"
#include "platform/CueSheet.h"
#include "platform/DiscFiles.h"
#include "verify/AccurateRip.h"

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::DiscToc;

constexpr qint64 SectorBytes = platform::DiscImage::SectorBytes;

// A wave file of CD audio that holds `sectors` sectors of nothing: a sparse file, since a
// table of contents needs only its size.
bool WriteSparseWave(const QString& path, qint64 sectors) {
    using namespace discfiles;
    const qint64 bytes = sectors * SectorBytes;
    const QByteArray header = "RIFF" + U32(quint32(36 + bytes)) + "WAVE" +
                              Chunk("fmt ", FmtBody({})) + "data" + U32(quint32(bytes));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.resize(header.size() + bytes);
}

// The table, the gaps and the sectors of the disc in the virtual drive, as a run sees them.
struct Opened {
    DiscToc Toc;
    std::vector<qint64> Pregaps;
    std::unique_ptr<platform::DiscImage> Image;
};

std::optional<Opened> OpenSheet(const QString& path) {
    QString error;
    std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(path, &error);
    EXPECT_TRUE(image) << error.toStdString();
    if (!image) return std::nullopt;
    Opened opened;
    platform::SimClock clock(1.0, platform::SimClock::Mode::Stepped);
    platform::CDLine line;
    platform::VirtualDrive drive(clock, line);
    drive.Load(std::move(image));
    int status = platform::cdeNone;
    std::unique_ptr<platform::CDAudioDevice> device = drive.Open(false, status);
    if (!device || device->TableOfContents(opened.Toc) != platform::cdeNone ||
        device->Pregaps(opened.Pregaps) != platform::cdeNone)
        return std::nullopt;
    device.reset();
    drive.PressEject();
    opened.Image = drive.TakeDisc();
    return opened;
}

// What libcue reads in a sheet, from its own program.
struct LibcueTrack {
    bool Audio = false;
    QString File; // of its INDEX 01
    qint64 Start = 0, ZeroPre = -1, Index0 = -1;
    QString Isrc;
    bool PreEmphasis = false, CopyPermitted = false;
    QString Title, Performer, Songwriter;
};
struct LibcueDisc {
    QString Title, Performer, Songwriter, Date;
    std::vector<LibcueTrack> Tracks;
};

std::optional<LibcueDisc> ReadWithLibcue(const QByteArray& sheet) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sheet.cue"_s);
    if (!discfiles::WriteFile(path, sheet)) return std::nullopt;
    QProcess dump;
    dump.start(QStringLiteral(CORVELLE_LIBCUE_DUMP), {path});
    if (!dump.waitForFinished(30000) || dump.exitStatus() != QProcess::NormalExit ||
        dump.exitCode() != 0)
        return std::nullopt;
    LibcueDisc disc;
    for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n')) {
        const QStringList f = line.split(u'\t');
        if (f[0] == u"disc" && f.size() == 5) {
            disc = {f[1], f[2], f[3], f[4], {}};
        } else if (f[0] == u"track" && f.size() == 12) {
            disc.Tracks.push_back({f[1] == u"1", f[2], f[3].toLongLong(), f[4].toLongLong(),
                                   f[5].toLongLong(), f[6], f[7] == u"1", f[8] == u"1", f[9], f[10],
                                   f[11]});
        }
    }
    return disc;
}

// The table of contents that libcue reads in the sheet. libcue names the file of each
// track's INDEX 01 and its place there, and the silence of a PREGAP (its "zero pre" of a
// track without an INDEX 00; beside one it is the gap in the file). Where the files lie on
// the disc follows from their sizes in the order the sheet names them, and a data file that
// the rip did not make is as long as the sheet's REM DATATRACKLENGTH says (libcue keeps no
// such remark).
std::optional<DiscToc> LibcueToc(const QByteArray& sheet, const std::map<QString, qint64>& sizes) {
    const std::optional<LibcueDisc> cue = ReadWithLibcue(sheet);
    if (!cue) return std::nullopt;
    const QString text = QString::fromUtf8(sheet);
    qint64 dataLength = -1;
    const QRegularExpressionMatch remark =
        QRegularExpression(u"^REM DATATRACKLENGTH (\\d+):(\\d+):(\\d+)"_s,
                           QRegularExpression::MultilineOption)
            .match(text);
    if (remark.hasMatch())
        dataLength = (remark.captured(1).toLongLong() * 60 + remark.captured(2).toLongLong()) * 75 +
                     remark.captured(3).toLongLong();
    std::map<QString, qint64> offsets;
    std::map<QString, qint64> lengths;
    qint64 at = 0;
    auto files = QRegularExpression(u"^FILE \"([^\"]*)\""_s, QRegularExpression::MultilineOption)
                     .globalMatch(text);
    while (files.hasNext()) {
        const QString name = files.next().captured(1);
        const auto size = sizes.find(name);
        const qint64 length = size != sizes.end() ? size->second : dataLength;
        if (length < 0) return std::nullopt;
        offsets[name] = at;
        lengths[name] = length;
        at += length;
    }
    DiscToc toc;
    qint64 silence = 0;
    for (size_t n = 0; n < cue->Tracks.size(); ++n) {
        const LibcueTrack& track = cue->Tracks[n];
        if (!offsets.count(track.File)) return std::nullopt;
        if (track.Index0 < 0) silence += std::max<qint64>(0, track.ZeroPre);
        const qint64 start = offsets[track.File] + track.Start + silence;
        if (!track.Audio) {
            if (toc.Starts.empty()) {
                toc.LeadingData = start;
                toc.FirstTrack = int(n) + 2;
            } else {
                toc.DataStart = start;
                toc.DiscEnd = dataLength > 0 ? start + dataLength : -1;
            }
            continue;
        }
        toc.Starts.push_back(start);
        toc.LeadOut = offsets[track.File] + lengths[track.File] + silence;
    }
    return toc;
}

struct Ids {
    QString MusicBrainz, Freedb, AccurateRip;
};

Ids IdsOf(const DiscToc& toc) {
    Ids ids;
    QString error;
    if (const std::optional<discinfo::DiscIds> disc = discinfo::DiscIdsOf(toc, &error)) {
        ids.MusicBrainz = disc->MusicBrainz;
        ids.Freedb = disc->Freedb;
    }
    if (const std::optional<verify::ArDiscIds> ar = verify::AccurateRipIds(toc))
        ids.AccurateRip = ar->Text();
    return ids;
}

// A drive's table, as libcdio gives it: every track's absolute start, which are audio.
DiscToc DriveToc(const std::vector<qint64>& lbas, const std::vector<bool>& audio, qint64 leadOut) {
    return platform::AudioToc(lbas, audio, leadOut).Sectors();
}

// How a run names its wave files: by the track's name, else "Track n".
QString RunFileName(int track) {
    return track == 2 ? u"Café – «deux».wav"_s : u"Track %1.wav"_s.arg(track);
}

struct PublishedDisc {
    const char* What;
    DiscToc Toc;
    std::vector<qint64> Pregaps; // as the device gives them
    Ids Published;
    const char* DiscIdLine; // REM DISCID, freedb's ID of the whole disc as EAC writes it
};

std::vector<PublishedDisc> PublishedDiscs() {
    using namespace discimages;
    std::vector<qint64> liquid;
    for (const qint64 start : LiquidStarts)
        liquid.push_back(start + 150);
    std::vector<bool> audio(10, true);
    std::vector<PublishedDisc> discs;
    // "Liquid"'s audio as a drive reads it, without gaps and with a few as a drive's
    // sub-channel tells them (one of them not known).
    discs.push_back(
        {"Liquid's audio without gaps",
         DriveToc(liquid, audio, 270335),
         {},
         {u"9AQWqQ0eCCwktwPPrIUIYkUw2Uo-"_s, u"890e120a"_s, u"010-00154c2f-00af4fd4-890e120a"_s},
         "REM DISCID 890E120A"});
    discs.push_back({"Liquid's audio with gaps",
                     DriveToc(liquid, audio, 270335),
                     {0, 150, 0, 211, -1, 1, 0, 0, 150, 2000},
                     discs.back().Published,
                     "REM DISCID 890E120A"});
    liquid.push_back(281735);
    audio.push_back(false);
    discs.push_back(
        {"the enhanced CD Liquid",
         DriveToc(liquid, audio, 333801),
         {0, 150, 150, 150, 150, 150, 150, 150, 150, 150},
         {u"9AQWqQ0eCCwktwPPrIUIYkUw2Uo-"_s, u"890e120a"_s, u"010-00164419-00b9f6e2-9e11600b"_s},
         "REM DISCID 9E11600B"});
    std::vector<bool> mk(MkTrilogyLbas.size(), true);
    mk[0] = false;
    discs.push_back(
        {"the mixed-mode disc Mortal Kombat Trilogy",
         DriveToc(MkTrilogyLbas, mk, MkTrilogyLeadOut),
         {150, 0, 75},
         {u"n.C_36qJtMcb4svs.HplU2CZxKw-"_s, u"af0da31d"_s, u"028-00517a54-05a845d2-af0da31d"_s},
         "REM DISCID AF0DA31D"});
    return discs;
}

// The pregaps the opened sheet must give: the device's, none where it knew none, and all
// before track 1 on an audio disc.
std::vector<qint64> ExpectedPregaps(const DiscToc& toc, const std::vector<qint64>& given) {
    std::vector<qint64> gaps;
    for (int n = 0; n < toc.Tracks(); ++n)
        gaps.push_back(size_t(n) < given.size() ? std::max<qint64>(given[size_t(n)], 0) : 0);
    if (toc.LeadingData < 0) gaps[0] = toc.Starts[0];
    return gaps;
}

TEST(RipSheet, OpenedAsAnImageGivesBackThePublishedDiscs) {
    for (const PublishedDisc& disc : PublishedDiscs()) {
        SCOPED_TRACE(disc.What);
        ASSERT_EQ(IdsOf(disc.Toc).AccurateRip, disc.Published.AccurateRip);
        QTemporaryDir dir;
        cuesheet::SheetDisc sheet;
        sheet.Toc = disc.Toc;
        sheet.Pregaps = disc.Pregaps;
        sheet.Title = u"Liquid"_s;
        sheet.Performer = u"Recoil"_s;
        std::map<QString, qint64> sizes;
        for (int n = 0; n < disc.Toc.Tracks(); ++n) {
            const qint64 end =
                n + 1 < disc.Toc.Tracks() ? disc.Toc.Starts[size_t(n) + 1] : disc.Toc.LeadOut;
            const QString file = RunFileName(n + 1);
            ASSERT_TRUE(WriteSparseWave(dir.filePath(file), end - disc.Toc.Starts[size_t(n)]));
            sizes[file] = end - disc.Toc.Starts[size_t(n)];
            sheet.Tracks.push_back({file, u"Track «%1»"_s.arg(n + 1)});
        }
        QString error;
        const std::optional<QByteArray> text = cuesheet::TrackFilesSheet(sheet, &error);
        ASSERT_TRUE(text) << error.toStdString();
        EXPECT_TRUE(text->contains(disc.DiscIdLine)) << text->constData();
        const QString path = dir.filePath(u"Liquid.cue"_s);
        ASSERT_TRUE(discfiles::WriteFile(path, *text));

        const std::optional<Opened> ours = OpenSheet(path);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->Toc, disc.Toc);
        EXPECT_EQ(ours->Pregaps, ExpectedPregaps(disc.Toc, disc.Pregaps));
        const Ids back = IdsOf(ours->Toc);
        EXPECT_EQ(back.MusicBrainz, disc.Published.MusicBrainz);
        EXPECT_EQ(back.Freedb, disc.Published.Freedb);
        EXPECT_EQ(back.AccurateRip, disc.Published.AccurateRip);

        const std::optional<DiscToc> libcue = LibcueToc(*text, sizes);
        ASSERT_TRUE(libcue) << text->constData();
        EXPECT_EQ(*libcue, disc.Toc);
        const Ids theirs = IdsOf(*libcue);
        EXPECT_EQ(theirs.MusicBrainz, disc.Published.MusicBrainz);
        EXPECT_EQ(theirs.AccurateRip, disc.Published.AccurateRip);
    }
}

// What the disc tells of itself stands in the sheet as libcue reads it, and the names in
// UTF-8.
TEST(RipSheet, CarriesTheDiscsOwnDataAndTheNames) {
    cuesheet::SheetDisc disc;
    disc.Toc.Starts = {0, 1000, 2000};
    disc.Toc.LeadOut = 3000;
    disc.Pregaps = {0, 150, 0};
    disc.Title = u"Noël \"live\""_s;
    disc.Performer = u"Björk"_s;
    disc.Songwriter = u"Guðmundsdóttir"_s;
    disc.Catalog = u"0724384260927"_s;
    disc.Date = u"1998"_s;
    disc.Genre = u"Art Pop"_s;
    disc.Comment = u"Corvelle 2.91"_s;
    disc.Tracks = {{u"1.wav"_s, u"Jóga"_s, u"Björk"_s, u"Sjón"_s, u"GBAAN9700117"_s, true, true},
                   {u"2.wav"_s, u"Hunter"_s, {}, {}, {}, false, true},
                   {u"3.wav"_s, u"Bachelorette"_s, {}, {}, u"GBAAN9700119"_s, true, false}};
    const std::optional<QByteArray> text = cuesheet::TrackFilesSheet(disc);
    ASSERT_TRUE(text);
    const QString sheet = QString::fromUtf8(*text);
    for (const QString& line :
         {u"REM GENRE \"Art Pop\""_s, u"REM DATE 1998"_s, u"REM COMMENT \"Corvelle 2.91\""_s,
          u"CATALOG 0724384260927"_s, u"TITLE \"Noël 'live'\""_s, u"PERFORMER \"Björk\""_s,
          u"    FLAGS PRE DCP"_s, u"    FLAGS DCP"_s, u"    FLAGS PRE"_s})
        EXPECT_TRUE(sheet.contains(line + u"\r\n"_s)) << line.toStdString();

    const std::optional<LibcueDisc> cue = ReadWithLibcue(*text);
    ASSERT_TRUE(cue);
    ASSERT_EQ(cue->Tracks.size(), 3u);
    EXPECT_EQ(cue->Title, u"Noël 'live'"_s);
    EXPECT_EQ(cue->Performer, u"Björk"_s);
    EXPECT_EQ(cue->Songwriter, u"Guðmundsdóttir"_s);
    EXPECT_EQ(cue->Date, u"1998"_s);
    const LibcueTrack& first = cue->Tracks[0];
    EXPECT_EQ(first.Title, u"Jóga"_s);
    EXPECT_EQ(first.Performer, u"Björk"_s);
    EXPECT_EQ(first.Songwriter, u"Sjón"_s);
    EXPECT_EQ(first.Isrc, u"GBAAN9700117"_s);
    EXPECT_TRUE(first.PreEmphasis);
    EXPECT_TRUE(first.CopyPermitted);
    const LibcueTrack& second = cue->Tracks[1];
    EXPECT_FALSE(second.PreEmphasis);
    EXPECT_TRUE(second.CopyPermitted);
    EXPECT_EQ(second.Index0, 1000 - 150); // at the end of the file before
    EXPECT_EQ(second.File, u"2.wav"_s);
    EXPECT_TRUE(cue->Tracks[2].PreEmphasis);
    EXPECT_FALSE(cue->Tracks[2].CopyPermitted);
    EXPECT_EQ(cue->Tracks[2].Isrc, u"GBAAN9700119"_s);

    // A name that a sheet cannot hold is refused, not written wrong.
    disc.Tracks[1].File = u"2 \"x\".wav"_s;
    QString error;
    EXPECT_FALSE(cuesheet::TrackFilesSheet(disc, &error));
    EXPECT_NE(error.indexOf(u"cannot stand in a CUE sheet"_s), -1);
}

TEST(RipSheet, IsNamedAsTheAlbumElseAsTheLog) {
    const QDateTime when(QDate(2026, 12, 25), QTime(22, 5, 31));
    EXPECT_EQ(cuesheet::SheetFileName(u"Liquid"_s, when), u"Liquid.cue"_s);
    EXPECT_EQ(cuesheet::SheetFileName(QString(), when), u"Corvelle 2026-12-25 22-05-31.cue"_s);
}

// A disc of real samples, every byte telling where it stands: a hidden track of 4 seconds
// before track 1, a gap of 2 seconds in front of track 2 and a PREGAP of silence in front of
// track 3.
class RipSheetAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FSource = FDir.filePath(u"source"_s);
        ASSERT_TRUE(QDir().mkpath(FSource));
        ASSERT_TRUE(
            discfiles::WriteFile(FSource + u"/disc.bin"_s, discfiles::Samples(1500 * 588, 9)));
        ASSERT_TRUE(discfiles::WriteFile(FSource + u"/disc.cue"_s,
                                         "FILE \"disc.bin\" BINARY\n"
                                         "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                         "    INDEX 01 00:04:00\n"
                                         "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n"
                                         "    INDEX 01 00:12:00\n"
                                         "  TRACK 03 AUDIO\n    PREGAP 00:01:00\n"
                                         "    INDEX 01 00:15:00\n"));
        FDisc = OpenSheet(FSource + u"/disc.cue"_s);
        ASSERT_TRUE(FDisc);
        ASSERT_EQ(FDisc->Pregaps, (std::vector<qint64>{300, 150, 75}));
    }

    QByteArray Sectors(platform::DiscImage& image, qint64 lsn, qint64 count) {
        QByteArray bytes(count * SectorBytes, '\0');
        QString error;
        EXPECT_TRUE(image.Read(lsn, count, bytes.data(), &error)) << error.toStdString();
        return bytes;
    }

    // Each track as a run copies it, from its INDEX 01 to the next one's, into its wave
    // file; the hidden track when asked.
    cuesheet::SheetDisc Rip(bool hidden) {
        cuesheet::SheetDisc sheet;
        sheet.Toc = FDisc->Toc;
        sheet.Pregaps = FDisc->Pregaps;
        const std::vector<platform::ImageTrack>& tracks = FDisc->Image->Tracks();
        for (const platform::ImageTrack& track : tracks) {
            const QString file = RunFileName(track.Number);
            EXPECT_TRUE(discfiles::WriteFile(
                FDir.filePath(file),
                discfiles::Wave(Sectors(*FDisc->Image, track.Start, track.Sectors))));
            sheet.Tracks.push_back({file});
        }
        if (hidden) {
            sheet.HiddenFile = u"00 Hidden track.wav"_s;
            EXPECT_TRUE(
                discfiles::WriteFile(FDir.filePath(sheet.HiddenFile),
                                     discfiles::Wave(Sectors(*FDisc->Image, 0, tracks[0].Start))));
        }
        return sheet;
    }

    QTemporaryDir FDir;
    QString FSource;
    std::optional<Opened> FDisc;
};

TEST_F(RipSheetAudio, EverySectorComesBackInItsPlaceWithTheHiddenTrack) {
    const std::optional<QByteArray> text = cuesheet::TrackFilesSheet(Rip(true));
    ASSERT_TRUE(text);
    // Track 1's INDEX 00 inside the hidden track's file, never a TRACK 00.
    EXPECT_TRUE(text->contains("FILE \"00 Hidden track.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                               "    INDEX 00 00:00:00\r\nFILE \"Track 1.wav\" WAVE\r\n"
                               "    INDEX 01 00:00:00\r\n"))
        << text->constData();
    EXPECT_FALSE(text->contains("TRACK 00"));
    ASSERT_TRUE(discfiles::WriteFile(FDir.filePath(u"rip.cue"_s), *text));
    const std::optional<Opened> back = OpenSheet(FDir.filePath(u"rip.cue"_s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Toc, FDisc->Toc);
    EXPECT_EQ(back->Pregaps, FDisc->Pregaps);
    EXPECT_EQ(Sectors(*back->Image, 0, back->Toc.LeadOut),
              Sectors(*FDisc->Image, 0, FDisc->Toc.LeadOut));
}

TEST_F(RipSheetAudio, WithoutTheHiddenTrackItsPlaceIsSilence) {
    const std::optional<QByteArray> text = cuesheet::TrackFilesSheet(Rip(false));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("  TRACK 01 AUDIO\r\n    PREGAP 00:04:00\r\n")) << text->constData();
    ASSERT_TRUE(discfiles::WriteFile(FDir.filePath(u"rip.cue"_s), *text));
    const std::optional<Opened> back = OpenSheet(FDir.filePath(u"rip.cue"_s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Toc, FDisc->Toc);
    EXPECT_EQ(back->Pregaps, FDisc->Pregaps);
    EXPECT_EQ(Sectors(*back->Image, 0, 300), QByteArray(300 * SectorBytes, '\0'));
    EXPECT_EQ(Sectors(*back->Image, 300, back->Toc.LeadOut - 300),
              Sectors(*FDisc->Image, 300, FDisc->Toc.LeadOut - 300));
}

TEST_F(RipSheetAudio, AnImageCopyIsTheWholeDiscInOneFile) {
    const cuesheet::ImageRange range = cuesheet::ImageRangeOf(FDisc->Toc);
    EXPECT_EQ(range.First, 0);
    EXPECT_EQ(range.Sectors, FDisc->Toc.LeadOut);
    ASSERT_TRUE(
        discfiles::WriteFile(FDir.filePath(u"Album.wav"_s),
                             discfiles::Wave(Sectors(*FDisc->Image, range.First, range.Sectors))));
    cuesheet::SheetDisc disc = Rip(false);
    const std::optional<QByteArray> text = cuesheet::ImageSheet(disc, u"Album.wav"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->count("FILE "), 1) << text->constData();
    ASSERT_TRUE(discfiles::WriteFile(FDir.filePath(u"Album.cue"_s), *text));
    const std::optional<Opened> back = OpenSheet(FDir.filePath(u"Album.cue"_s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Toc, FDisc->Toc);
    EXPECT_EQ(back->Pregaps, FDisc->Pregaps);
    EXPECT_EQ(Sectors(*back->Image, 0, back->Toc.LeadOut),
              Sectors(*FDisc->Image, 0, FDisc->Toc.LeadOut));
    const std::optional<DiscToc> libcue = LibcueToc(*text, {{u"Album.wav"_s, range.Sectors}});
    ASSERT_TRUE(libcue);
    EXPECT_EQ(*libcue, FDisc->Toc);
}

} // namespace
