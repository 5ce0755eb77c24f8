// An image copy in FLAC: the whole disc in one file, which decodes to the disc's samples, with
// its sheet inside as a CUESHEET block (read back by metaflac, the FLAC project's own tool) and
// as a CUESHEET tag, which opened as a disc image gives the disc back.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "compressed/Encoder.h"
#include "cuesheet/FlacCueSheet.h"
#include "files/AudioDecoder.h"
#include "platform/CDLine.h"
#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"

namespace {

using namespace Qt::Literals::StringLiterals;

// Sizes here come in three units: a sector is SectorBytes bytes or 588 stereo frames, and a frame
// is two 16-bit values. The encoder and decoder count frames, the vectors values and the byte
// arrays bytes.
constexpr qint64 SectorBytes = platform::DiscImage::SectorBytes;

struct Disc {
    platform::DiscToc Toc;
    std::vector<qint64> Pregaps;
    QByteArray Samples; // the whole disc's, little-endian
};

// Reads the samples straight from the image first, because Load takes the image away, then asks a
// virtual drive for the table and the gaps. Returns nothing when the sheet does not open or the
// device gives no table; a failed sample read is only recorded as a test failure, and the function
// goes on.
std::optional<Disc> OpenDisc(const QString& sheet) {
    QString error;
    std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(sheet, &error);
    EXPECT_TRUE(image) << error.toStdString();
    if (!image) return std::nullopt;
    Disc disc;
    disc.Samples.resize(image->LeadOut() * SectorBytes);
    EXPECT_TRUE(image->Read(0, image->LeadOut(), disc.Samples.data(), &error))
        << error.toStdString();
    // The drive is built on the clock and the line, and the device comes from the drive, so this
    // order of declaration destroys each before what it was made from.
    platform::SimClock clock(1.0, platform::SimClock::Mode::Stepped);
    platform::CDLine line;
    platform::VirtualDrive drive(clock, line);
    drive.Load(std::move(image));
    int status = platform::cdeNone;
    const std::unique_ptr<platform::CDAudioDevice> device = drive.Open(false, status);
    if (!device || device->TableOfContents(disc.Toc) != platform::cdeNone ||
        device->Pregaps(disc.Pregaps) != platform::cdeNone)
        return std::nullopt;
    return disc;
}

// Runs a program to its end, for at most 60 seconds. A timeout, a program that does not start or a
// nonzero exit code gives "(failed)", which matches none of the expected texts, so a machine
// without metaflac fails the comparisons.
QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return u"(failed)"_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(FlacImageCopy, DecodesToTheDiscAndCarriesItsSheet) {
    QTemporaryDir dir;
    // A hidden track of 4 seconds, a gap of 2 in front of track 2, a second of silence in
    // front of track 3.
    ASSERT_TRUE(
        discfiles::WriteFile(dir.filePath(u"disc.bin"_s), discfiles::Samples(1500 * 588, 5)));
    // Times are minutes:seconds:frames with 75 frames to the second, so INDEX 01 00:04:00 is
    // sector 300. The file holds 1500 sectors, and the PREGAP's 75 are not in it: the disc has
    // 1575, and track 3 starts at 1125 + 75 = 1200.
    ASSERT_TRUE(discfiles::WriteFile(dir.filePath(u"disc.cue"_s),
                                     "FILE \"disc.bin\" BINARY\n"
                                     "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                     "    INDEX 01 00:04:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n"
                                     "    INDEX 01 00:12:00\n"
                                     "  TRACK 03 AUDIO\n    PREGAP 00:01:00\n"
                                     "    INDEX 01 00:15:00\n"));
    const std::optional<Disc> disc = OpenDisc(dir.filePath(u"disc.cue"_s));
    ASSERT_TRUE(disc);

    const QString flac = dir.filePath(u"Album.flac"_s);
    const cuesheet::ImageRange range = cuesheet::ImageRangeOf(disc->Toc);
    {
        // The inner scope destroys the encoder once it has finished, before EmbedCueSheet works on
        // the same path.
        std::unique_ptr<compressed::TFileEncoder> encoder = compressed::CreateFlacEncoder();
        QString error;
        ASSERT_TRUE(encoder->Open(flac, {44100, 2, 16, range.Sectors * 588}, 5, &error));
        // Two values per frame: 1575 sectors give 926100 frames and 1852200 values. Open and Write
        // get the frame count.
        std::vector<qint16> pcm(size_t(range.Sectors * 588 * 2));
        qFromLittleEndian<qint16>(disc->Samples.constData() + range.First * SectorBytes,
                                  qsizetype(pcm.size()), pcm.data());
        ASSERT_TRUE(encoder->Write(pcm.data(), range.Sectors * 588, &error));
        ASSERT_TRUE(encoder->Finish(&error)) << error.toStdString();
    }

    cuesheet::SheetDisc sheet;
    sheet.Toc = disc->Toc;
    sheet.Pregaps = disc->Pregaps;
    sheet.Catalog = u"0724384260927"_s;
    sheet.Title = u"Homogenic"_s;
    // The first field, a track's own file, stays empty, since the image's one name goes to
    // ImageSheet. The lone true marks track 2 as pre-emphasised and must come back as FLAGS PRE.
    sheet.Tracks = {{{}, u"Hunter"_s, {}, {}, u"GBAAN9700117"_s},
                    {{}, u"Jóga"_s, {}, {}, {}, true},
                    {{}, u"Unravel"_s}};
    const std::optional<QByteArray> text = cuesheet::ImageSheet(sheet, u"Album.flac"_s);
    ASSERT_TRUE(text);
    QString error;
    ASSERT_TRUE(cuesheet::EmbedCueSheet(flac, sheet, *text, &error)) << error.toStdString();

    // The block as the FLAC project's metaflac reads it: its own sheet of the indexes.
    const QString exported =
        Output(u"metaflac"_s, {u"--export-cuesheet-to=-"_s, flac}).replace(u"\r\n"_s, u"\n"_s);
    // Times here count from the start of the FLAC file, which holds the PREGAP's silence as
    // samples. Track 3 therefore has its INDEX 00 at 00:15:00 and its INDEX 01 a second later,
    // though the source sheet says 00:15:00 for INDEX 01. The lead-out is in frames: 1575 * 588 =
    // 926100.
    EXPECT_EQ(exported, u"CATALOG 0724384260927\n"
                        "FILE \""_s +
                            flac +
                            u"\" FLAC\n"
                            "  TRACK 01 AUDIO\n"
                            "    ISRC GBAAN9700117\n"
                            "    INDEX 00 00:00:00\n"
                            "    INDEX 01 00:04:00\n"
                            "  TRACK 02 AUDIO\n"
                            "    FLAGS PRE\n"
                            "    INDEX 00 00:10:00\n"
                            "    INDEX 01 00:12:00\n"
                            "  TRACK 03 AUDIO\n"
                            "    INDEX 00 00:15:00\n"
                            "    INDEX 01 00:16:00\n"
                            "REM FLAC__lead-in 88200\n"
                            "REM FLAC__lead-out 170 926100\n"_s);
    // metaflac prints the tag as name=value and ends it with a newline, hence the prefix and the
    // last character.
    EXPECT_EQ(Output(u"metaflac"_s, {u"--show-tag=CUESHEET"_s, flac}),
              u"CUESHEET="_s + QString::fromUtf8(*text) + u'\n');

    // Every sample of the disc, and the tag's sheet opened as a disc image beside the file.
    QString why;
    std::unique_ptr<files::AudioDecoder> decoder = files::AudioDecoder::Open(flac, &why);
    ASSERT_TRUE(decoder) << why.toStdString();
    // Must hold before the decoded bytes are compared, as the buffer is sized from the decoder's
    // own count.
    ASSERT_EQ(decoder->Frames(), range.Sectors * 588);
    std::vector<qint16> decoded(size_t(decoder->Frames() * 2));
    ASSERT_EQ(decoder->Read(decoded.data(), decoder->Frames()), decoder->Frames());
    QByteArray bytes(qsizetype(decoded.size() * 2), '\0');
    qToLittleEndian<qint16>(decoded.data(), qsizetype(decoded.size()), bytes.data());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of samples.
    EXPECT_TRUE(bytes == disc->Samples);
    // Cuts off "CUESHEET=", nine characters. The sheet names its file as plain Album.flac, so it
    // has to be written into the same directory to open.
    const QString tag = Output(u"metaflac"_s, {u"--show-tag=CUESHEET"_s, flac}).mid(9);
    ASSERT_TRUE(discfiles::WriteFile(dir.filePath(u"Album.cue"_s), tag.toUtf8()));
    const std::optional<Disc> back = OpenDisc(dir.filePath(u"Album.cue"_s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Toc, disc->Toc);
    EXPECT_EQ(back->Pregaps, disc->Pregaps);
    EXPECT_TRUE(back->Samples == disc->Samples);

    // A second time replaces both, and the tags written before stay.
    ASSERT_TRUE(cuesheet::EmbedCueSheet(flac, sheet, *text, &error)) << error.toStdString();
    // The listing has one "type: 5" line for each CUESHEET block, so two would mean that the
    // second call added a block instead of replacing the first.
    EXPECT_EQ(
        Output(u"metaflac"_s, {u"--list"_s, u"--block-type=CUESHEET"_s, flac}).count(u"type: 5"_s),
        1);
}

// A refusal has two parts that callers can rely on: the result is false and the error text is
// filled in.
TEST(FlacImageCopy, AFileThatIsNoFlacIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"x.flac"_s);
    ASSERT_TRUE(discfiles::WriteFile(path, "not a flac file"));
    cuesheet::SheetDisc sheet;
    sheet.Toc.Starts = {0};
    sheet.Toc.LeadOut = 1000;
    QString error;
    EXPECT_FALSE(cuesheet::EmbedCueSheet(path, sheet, "FILE", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
