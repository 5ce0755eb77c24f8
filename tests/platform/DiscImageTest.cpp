#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "DiscFiles.h"
#include "platform/CDLine.h"
#include "platform/CueSheet.h"
#include "platform/DiscImage.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"
#include "platform/WaveHeader.h"

namespace platform {

void PrintTo(const CDText& text, std::ostream* out) {
    *out << "title " << text.Title.toStdString() << " performer " << text.Performer.toStdString()
         << " songwriter " << text.Songwriter.toStdString() << " date " << text.Date.toStdString();
    for (const CDTextTrack& t : text.Tracks)
        *out << "; [" << t.Title.toStdString() << " | " << t.Performer.toStdString() << " | "
             << t.Songwriter.toStdString() << "]";
}

} // namespace platform

using namespace platform;
using namespace discfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 S = DiscImage::SectorBytes;
const QString CD = u"only 44100 Hz 16-bit stereo PCM can be played"_s;

QByteArray Extensible(quint16 subTag, const char* tail = "\x00\x00\x00\x00\x10\x00\x80\x00\x00"
                                                         "\xAA\x00\x38\x9B\x71") {
    return FmtBody({0xFFFE, 2, 44100, 16}) + U16(22) + U16(16) + U32(3) + U16(subTag) +
           QByteArray(tail, 14);
}

struct HeaderCase {
    const char* Name;
    QByteArray Bytes;
    std::optional<WaveData> Expected;
    QString Error;
};

TEST(WaveHeader, WalksTheChunksToTheSamples) {
    const QByteArray fmt = Chunk("fmt ", FmtBody({}));
    const QByteArray samples = Samples(10, 0);
    const HeaderCase cases[] = {
        {"plain", Wave(samples), WaveData{44, 40}, {}},
        {"LIST of odd size, padded, and fact before the data",
         Riff(fmt + Chunk("LIST", "abc") + Chunk("fact", U32(10)) + Chunk("data", samples)),
         WaveData{68, 40},
         {}},
        {"format chunk of 18 bytes",
         Riff(Chunk("fmt ", FmtBody({}) + U16(0)) + Chunk("data", samples)),
         WaveData{46, 40},
         {}},
        {"extensible PCM",
         Riff(Chunk("fmt ", Extensible(1)) + Chunk("data", samples)),
         WaveData{68, 40},
         {}},
        {"data size past the end of the file",
         Riff(fmt + "data" + U32(0xFFFFFFFF) + samples),
         WaveData{44, 40},
         {}},
        {"no RIFF", "RIFX" + Wave(samples).sliced(4), {}, u"is not a RIFF WAVE file"_s},
        {"too short", "RIFF", {}, u"is not a RIFF WAVE file"_s},
        {"not WAVE", "RIFF" + U32(4) + "AVI ", {}, u"is not a RIFF WAVE file"_s},
        {"22050 Hz 8-bit mono",
         Wave(samples, {1, 1, 22050, 8}),
         {},
         u"holds 22050 Hz 8-bit mono audio; "_s + CD},
        {"48000 Hz",
         Wave(samples, {1, 2, 48000, 16}),
         {},
         u"holds 48000 Hz 16-bit stereo audio; "_s + CD},
        {"24-bit 6-channel",
         Wave(samples, {1, 6, 44100, 24}),
         {},
         u"holds 44100 Hz 24-bit 6-channel audio; "_s + CD},
        {"float", Wave(samples, {3, 2, 44100, 32}), {}, u"holds floating-point samples; "_s + CD},
        {"MPEG layer 3",
         Wave(samples, {0x55, 2, 44100, 16}),
         {},
         u"holds compressed audio (format 0x0055), not PCM; "_s + CD},
        {"extensible float",
         Riff(Chunk("fmt ", Extensible(3)) + Chunk("data", samples)),
         {},
         u"holds floating-point samples; "_s + CD},
        {"extensible of an unknown kind",
         Riff(Chunk("fmt ", Extensible(1, "0123456789abcd")) + Chunk("data", samples)),
         {},
         u"holds samples of an unknown kind; "_s + CD},
        {"data before the format",
         Riff(Chunk("data", samples) + fmt),
         {},
         u"has no format chunk before its data"_s},
        {"no data chunk", Riff(fmt + Chunk("LIST", "abcd")), {}, u"has no data chunk"_s},
        {"a chunk running past the end",
         Riff(fmt + "LIST" + U32(100000) + samples),
         {},
         u"has no data chunk"_s},
        {"short format chunk",
         Riff(Chunk("fmt ", FmtBody({}).first(14)) + Chunk("data", samples)),
         {},
         u"has a format chunk of only 14 bytes"_s},
        {"format chunk cut by the end of the file",
         Riff("fmt " + U32(16) + "abcd"),
         {},
         u"cannot be read at byte 20"_s},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const std::optional<WaveData> data = ParseWaveHeader(c.Bytes, c.Bytes.size(), &error);
        EXPECT_EQ(data, c.Expected);
        EXPECT_EQ(error, c.Error);
    }
}

// MPEG-1 layer III frames of 128 kbit/s at 44100 Hz: 417 bytes, 418 with padding.
QByteArray MpegFrames(int count) {
    QByteArray frames;
    for (int i = 0; i < count; ++i) {
        const bool padded = i % 3 == 1;
        QByteArray frame(padded ? 418 : 417, '\x11');
        frame[0] = '\xFF';
        frame[1] = '\xFB';
        frame[2] = padded ? '\x92' : '\x90';
        frame[3] = '\x44';
        frames += frame;
    }
    return frames;
}

TEST(WaveHeader, TellsFilesOfAudioFromRawSamples) {
    const QByteArray samples = Samples(3000, 1);
    const struct {
        const char* Name;
        QByteArray Head;
        AudioContainer Expected;
    } cases[] = {
        {"wave", Wave(samples), AudioContainer::Wave},
        {"RF64 wave", "RF64" + U32(0xFFFFFFFF) + "WAVEds64", AudioContainer::Wave},
        {"AIFF", "FORM" + U32(1000) + "AIFFCOMM", AudioContainer::Other},
        {"FLAC", "fLaC\0\0\0\x22" + samples, AudioContainer::Other},
        {"Ogg", "OggS\0\x02" + samples, AudioContainer::Other},
        {"MP3 with an ID3 tag", QByteArray("ID3\x04\0\0\0\0\x10\x7F", 10) + samples,
         AudioContainer::Other},
        {"MP3 frames", MpegFrames(4), AudioContainer::Other},
        {"Monkey's Audio", "MAC \x96\x0f" + samples, AudioContainer::Other},
        {"raw samples", samples, AudioContainer::None},
        {"silence", QByteArray(8192, '\0'), AudioContainer::None},
        {"an ID3 marker with a size no tag has", QByteArray("ID3\x04\0\0\x80\0\0\0", 10) + samples,
         AudioContainer::None},
        // Samples may begin as a frame header does; the next frame is not where it would be.
        {"one frame header, then samples", MpegFrames(1).first(417 - 16) + samples,
         AudioContainer::None},
        {"RIFF of another kind", "RIFF" + U32(100) + "AVI LIST", AudioContainer::None},
        {"nothing", QByteArray(), AudioContainer::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AudioContainerOf(c.Head), c.Expected);
    }
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(WriteFile(Path(name), bytes)) << name.toStdString();
    }
    std::unique_ptr<DiscImage> Open(const QByteArray& cue, QString* error) {
        Write(u"demo.cue"_s, cue);
        return OpenCueImage(Path(u"demo.cue"_s), error);
    }

    QTemporaryDir FDir;
};

// Tracks, their sectors and every byte of a disc of three files: a wave file ending inside a
// sector, a BINARY file spelt in another case, a wave file named the Windows way, with a gap
// appended to the file before and the silence of a PREGAP and a POSTGAP.
TEST_F(DiscImageTest, LaysFilesEndToEndAndReadsAcrossThem) {
    const QByteArray one = Samples(588 * 3 + 100, 1);
    const QByteArray two = Samples(588 * 5, 2);
    const QByteArray three = Samples(588 * 2, 3);
    Write(u"one.wav"_s,
          Riff(Chunk("fmt ", FmtBody({})) + Chunk("LIST", "xyz") + Chunk("data", one)));
    Write(u"Two.BIN"_s, two);
    ASSERT_TRUE(QDir(FDir.path()).mkdir(u"sub"_s));
    Write(u"sub/three.wav"_s, Wave(three));

    QString error;
    const auto disc = Open("FILE \"one.wav\" WAVE\n"
                           "  TRACK 01 AUDIO\n"
                           "    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n"
                           "    INDEX 00 00:00:02\n"
                           "FILE \"two.bin\" BINARY\n"
                           "    INDEX 01 00:00:01\n"
                           "  TRACK 03 AUDIO\n"
                           "    PREGAP 00:00:03\n"
                           "    INDEX 01 00:00:04\n"
                           "    POSTGAP 00:00:02\n"
                           "FILE \"sub\\three.wav\" WAVE\n"
                           "  TRACK 04 AUDIO\n"
                           "    INDEX 01 00:00:00\n",
                           &error);
    ASSERT_TRUE(disc) << error.toStdString();

    const std::vector<ImageTrack> expected = {{1, 0, 5}, {2, 5, 6}, {3, 11, 3}, {4, 14, 2}};
    ASSERT_EQ(disc->Tracks().size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(disc->Tracks()[n].Number, expected[n].Number);
        EXPECT_EQ(disc->Tracks()[n].Start, expected[n].Start);
        EXPECT_EQ(disc->Tracks()[n].Sectors, expected[n].Sectors);
    }
    EXPECT_EQ(disc->LeadOut(), 16);
    EXPECT_EQ(disc->Name(), Path(u"demo.cue"_s));

    const QByteArray silence(S, '\0');
    const QByteArray content = one + QByteArray(4 * S - one.size(), '\0') + two.first(4 * S) +
                               silence + silence + silence + two.sliced(4 * S) + silence + silence +
                               three;
    ASSERT_EQ(content.size(), 16 * S);
    // Every range of one to four sectors, so that each starts and ends at every boundary.
    for (qint64 lsn = 0; lsn < 16; ++lsn) {
        for (qint64 count = 1; count <= 4 && lsn + count <= 16; ++count) {
            SCOPED_TRACE(testing::Message() << "sectors " << lsn << " +" << count);
            QByteArray buffer(count * S, '\x55');
            ASSERT_TRUE(disc->Read(lsn, count, buffer.data(), &error)) << error.toStdString();
            EXPECT_TRUE(buffer == content.sliced(lsn * S, count * S));
        }
    }
    QByteArray whole(16 * S, '\x55');
    ASSERT_TRUE(disc->Read(0, 16, whole.data(), &error)) << error.toStdString();
    EXPECT_TRUE(whole == content);
}

TEST_F(DiscImageTest, TakesAbsoluteNames) {
    Write(u"far.bin"_s, Samples(588 * 2, 4));
    QString error;
    const auto disc = Open("FILE \"" + Path(u"far.bin"_s).toUtf8() +
                               "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
                           &error);
    ASSERT_TRUE(disc) << error.toStdString();
    EXPECT_EQ(disc->LeadOut(), 2);
}

struct PlaceCase {
    const char* Name;
    std::map<QString, QByteArray> Files; // a name ending in "/" is a folder
    QByteArray Cue;
    std::vector<ImageTrack> Tracks;
    qint64 DataStart = -1;
    qint64 DiscEnd = -1; // the data track runs to the end of its file
    qint64 LeadingData = -1;
};

bool MakeFiles(const QTemporaryDir& dir, const std::map<QString, QByteArray>& files) {
    for (const auto& [name, bytes] : files) {
        const bool made = name.endsWith(u'/') ? QDir(dir.path()).mkpath(name)
                                              : WriteFile(dir.filePath(name), bytes);
        if (!made) return false;
    }
    return true;
}

// Sheets as real discs and other programs write them: where each audio track lies, from 1 up,
// where a CD-Extra disc's data begins, and where a mixed-mode disc's data track lies in front
// of the audio, its sectors silent to the player.
TEST_F(DiscImageTest, PlacesTheAudioOfSheetsFromOtherPrograms) {
    const QByteArray s3 = Samples(588 * 3, 1);
    const PlaceCase cases[] = {
        {"a CD-Extra disc in one file: the data's pregap, INDEX 00 and sectors are not audio",
         {{u"disc.bin"_s, Samples(588 * 8, 2)}},
         "FILE disc.bin BINARY\n"
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:00:03\nPOSTGAP 00:00:01\n"
         "TRACK 03 MODE2/2352\nPREGAP 00:00:02\nINDEX 00 00:00:05\nINDEX 01 00:00:06\n",
         {{1, 0, 3}, {2, 3, 3}},
         9,
         11},
        {"a CD-Extra disc whose data file is not there",
         {{u"audio.wav"_s, Wave(s3)}},
         "FILE audio.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"Enhanced.iso\" BINARY\nTRACK 02 MODE1/2048\nINDEX 01 00:00:00\n"
         "TRACK 03 MODE1/2048\nINDEX 01 00:00:04\n",
         {{1, 0, 3}},
         3},
        {"a CD-Extra disc whose data gap is appended to the audio's file",
         {{u"a.bin"_s, Samples(588 * 5, 3)}, {u"b.bin"_s, Samples(588 * 4, 4)}},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\n"
         "INDEX 00 00:00:03\nFILE b.bin BINARY\nINDEX 01 00:00:00\n",
         {{1, 0, 3}},
         5,
         9},
        {"audio and data sectors of 2048 bytes in one file",
         {{u"mixed.bin"_s, Samples(588 * 2, 5) + QByteArray(3 * 2048, 'D')}},
         "FILE mixed.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\n"
         "INDEX 01 00:00:02\n",
         {{1, 0, 2}},
         2,
         5},
        {"a CD-Extra disc whose data tracks are files of their own, of two sizes of sector",
         {{u"audio.wav"_s, Wave(s3)},
          {u"Data.iso"_s, QByteArray(7 * 2048, 'D')},
          {u"more.bin"_s, QByteArray(2 * 2336 + 100, 'M')}},
         "FILE audio.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE Data.iso BINARY\nTRACK 02 MODE1/2048\nINDEX 01 00:00:00\n"
         "FILE more.bin BINARY\nTRACK 03 MODE2/2336\nPREGAP 00:00:01\nINDEX 01 00:00:00\n",
         {{1, 0, 3}},
         3,
         3 + 7 + 1 + 2},
        {"a mixed-mode disc in one file: the data track, the audio's pregap, the audio",
         {{u"mixed.bin"_s, QByteArray(4 * S, 'D') + Samples(588 * 5, 8)}},
         "FILE mixed.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 00:00:04\nINDEX 01 00:00:05\n"
         "TRACK 03 AUDIO\nINDEX 01 00:00:07\n",
         {{1, 5, 2}, {2, 7, 2}},
         -1,
         -1,
         0},
        {"a mixed-mode disc of an ISO and a wave file per track, a PREGAP before the audio",
         {{u"Data.iso"_s, QByteArray(6 * 2048 + 100, 'D')},
          {u"02.wav"_s, Wave(s3)},
          {u"03.wav"_s, Wave(s3)}},
         "FILE Data.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
         "FILE 02.wav WAVE\nTRACK 02 AUDIO\nPREGAP 00:00:02\nINDEX 01 00:00:00\n"
         "FILE 03.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         {{1, 8, 3}, {2, 11, 3}},
         -1,
         -1,
         0},
        {"a mixed-mode disc of a file per track, the audio's INDEX 00 in its own",
         {{u"Track 01.bin"_s, QByteArray(5 * S, 'D')}, {u"Track 02.bin"_s, Samples(588 * 4, 9)}},
         "FILE \"Track 01.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "FILE \"Track 02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:02\n",
         {{1, 7, 2}},
         -1,
         -1,
         0},
        {"tracks 4 and 5 of a disc, numbered from 1",
         {{u"b.bin"_s, Samples(588 * 5, 6)}},
         "FILE b.bin BINARY\nTRACK 04 AUDIO\nINDEX 01 00:00:00\nTRACK 05 AUDIO\n"
         "INDEX 01 00:00:02\n",
         {{1, 0, 2}, {2, 2, 3}}},
        {"INDEX 02 and above out of order",
         {{u"c.bin"_s, Samples(588 * 5, 7)}},
         "FILE c.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 03 00:00:04\n"
         "INDEX 02 00:00:09\nTRACK 02 AUDIO\nINDEX 01 00:00:02\nINDEX 02 00:00:01\n",
         {{1, 0, 2}, {2, 2, 3}}},
        // The starts below are cuebreakpoints' (cuetools 1.4.1, --split-gaps for the first).
        {"EAC 0.99's image of a CD-Extra disc: the data track with only an INDEX 00, where the "
         "audio ends",
         {{u"Range.wav"_s, Wave(Samples(588 * 10, 8))}},
         "REM COMMENT \"ExactAudioCopy v0.99pb5\"\nFILE \"Range.wav\" WAVE\n"
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:00:05\n    INDEX 01 00:00:06\n"
         "  TRACK 04 MODE1/2352\n    INDEX 00 00:00:10\n",
         {{1, 0, 3}, {2, 3, 3}, {3, 6, 4}},
         10},
        {"tracks left out of the numbers: 01, 02, 09, 10",
         {{u"b.bin"_s, Samples(588 * 40, 9)}},
         "FILE \"b.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 01 00:00:10\n  TRACK 09 AUDIO\n    INDEX 00 00:00:18\n    INDEX 01 00:00:20\n"
         "  TRACK 10 AUDIO\n    INDEX 01 00:00:30\n",
         {{1, 0, 10}, {2, 10, 10}, {3, 20, 10}, {4, 30, 10}}},
        {"each file's tracks numbered from 01",
         {{u"a.wav"_s, Wave(Samples(588 * 20, 10))}, {u"b.wav"_s, Wave(Samples(588 * 15, 11))}},
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 01 00:00:12\nFILE \"b.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:00:05\n",
         {{1, 0, 12}, {2, 12, 8}, {3, 20, 5}, {4, 25, 10}}},
        {"files of Windows and other machines' folders, found beside the sheet",
         {{u"01.WAV"_s, Wave(s3)}, {u"02.bin"_s, s3}, {u"MP3/"_s, {}}},
         "FILE \"D:\\MP3\\Album\\01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"/home/someone/rips/02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{1, 0, 3}, {2, 3, 3}}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(MakeFiles(dir, c.Files));
        ASSERT_TRUE(WriteFile(dir.filePath(u"disc.cue"_s), c.Cue));
        QString error;
        const auto disc = OpenCueImage(dir.filePath(u"disc.cue"_s), &error);
        ASSERT_TRUE(disc) << error.toStdString();
        ASSERT_EQ(disc->Tracks().size(), c.Tracks.size());
        for (size_t n = 0; n < c.Tracks.size(); ++n) {
            SCOPED_TRACE(n + 1);
            EXPECT_EQ(disc->Tracks()[n].Number, c.Tracks[n].Number);
            EXPECT_EQ(disc->Tracks()[n].Start, c.Tracks[n].Start);
            EXPECT_EQ(disc->Tracks()[n].Sectors, c.Tracks[n].Sectors);
        }
        EXPECT_EQ(disc->LeadOut(), c.Tracks.back().Start + c.Tracks.back().Sectors);
        EXPECT_EQ(disc->DataStart(), c.DataStart);
        EXPECT_EQ(disc->DiscEnd(), c.DiscEnd);
        EXPECT_EQ(disc->LeadingDataStart(), c.LeadingData);
        EXPECT_EQ(disc->FirstTrackNumber(), c.LeadingData >= 0                 ? 2
                                            : c.Cue.contains("TRACK 04 AUDIO") ? 4
                                                                               : 1);
        // The disc is its audio: every sector up to the lead-out reads, none past it.
        QByteArray buffer(disc->LeadOut() * S, '\0');
        EXPECT_TRUE(disc->Read(0, disc->LeadOut(), buffer.data(), &error)) << error.toStdString();
        EXPECT_FALSE(disc->Read(disc->LeadOut(), 1, buffer.data(), &error));
        // The data tracks of these sheets are four sectors long at least.
        if (c.LeadingData >= 0) {
            EXPECT_TRUE(buffer.first(4 * S) == QByteArray(4 * S, '\0'))
                << "the data track plays as silence";
        }
    }
}

// The audio of a CD-Extra disc's last audio track ends with its own sectors and its POSTGAP,
// before the data session.
TEST_F(DiscImageTest, TheLastAudioTrackEndsBeforeTheData) {
    const QByteArray bin = Samples(588 * 8, 2);
    Write(u"disc.bin"_s, bin);
    QString error;
    const auto disc = Open("FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                           "TRACK 02 AUDIO\nINDEX 01 00:00:03\nPOSTGAP 00:00:01\n"
                           "TRACK 03 MODE2/2352\nINDEX 00 00:00:05\nINDEX 01 00:00:06\n",
                           &error);
    ASSERT_TRUE(disc) << error.toStdString();
    ASSERT_EQ(disc->LeadOut(), 6);
    QByteArray whole(6 * S, '\x55');
    ASSERT_TRUE(disc->Read(0, 6, whole.data(), &error)) << error.toStdString();
    EXPECT_TRUE(whole == bin.first(5 * S) + QByteArray(S, '\0'));
}

// A sheet in a code page the detector cannot be sure of from so little text: the file
// beside it, named in UTF-8, tells.
TEST_F(DiscImageTest, FindsFilesNamedInTheSheetsCodePage) {
    Write(u"Кино.wav"_s, Wave(Samples(588 * 2, 8)));
    QString error;
    // "Кино.wav" in Windows-1251.
    const auto disc =
        Open("FILE \"\xCA\xE8\xED\xEE.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", &error);
    ASSERT_TRUE(disc) << error.toStdString();
    EXPECT_EQ(disc->LeadOut(), 2);
}

struct OpenCase {
    const char* Name;
    std::map<QString, QByteArray> Files;
    QByteArray Cue;
    QString Error;
};

TEST_F(DiscImageTest, RefusesWithTheFileAndTheFault) {
    const QByteArray sectors2 = Samples(588 * 2, 5);
    const QByteArray track = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const OpenCase cases[] = {
        {"missing file",
         {},
         "FILE \"gone.bin\" BINARY\n" + track,
         u"demo.cue: line 1: the file \"gone.bin\" is missing"_s},
        {"two names in other cases",
         {{u"A.bin"_s, sectors2}, {u"a.BIN"_s, sectors2}},
         "FILE \"a.bin\" BINARY\n" + track,
         u"demo.cue: line 1: the file \"a.bin\" is missing, and 2 names differ from it only in "
         "case"_s},
        {"a folder",
         {{u"sub/"_s, {}}},
         "FILE \"sub\" BINARY\n" + track,
         u"demo.cue: line 1: \"sub\" is not a file"_s},
        {"BINARY not whole sectors",
         {{u"odd.bin"_s, Samples(588, 1) + "x"}},
         "FILE odd.bin BINARY\n" + track,
         u"odd.bin: its 2353 bytes are not a whole number of 2352-byte sectors"_s},
        {"INDEX past the end of a BINARY file",
         {{u"a.bin"_s, sectors2}},
         "FILE a.bin BINARY\n" + track + "TRACK 02 AUDIO\nINDEX 01 00:00:02\n",
         u"demo.cue: line 5: INDEX 01 00:00:02 is past the end of a.bin, which is 00:00:02 long"_s},
        {"INDEX 00 past the end of a WAVE file",
         {{u"a.wav"_s, Wave(Samples(588 * 3 + 1, 1))}},
         "FILE a.wav WAVE\n" + track + "TRACK 02 AUDIO\nINDEX 00 00:00:04\nINDEX 01 00:00:05\n",
         u"demo.cue: line 5: INDEX 00 00:00:04 is past the end of a.wav, which is 00:00:04 long"_s},
        {"WAVE without samples",
         {{u"empty.wav"_s, Wave({})}},
         "FILE empty.wav WAVE\n" + track,
         u"demo.cue: line 3: INDEX 01 00:00:00 is past the end of empty.wav, which is 00:00:00 "
         "long"_s},
        {"a file of audio that is none",
         {{u"junk.flac"_s, QByteArray(5000, 'x')}},
         "FILE junk.flac FLAC\n" + track,
         u"junk.flac: it cannot be read as audio (Format not recognised.)"_s},
        {"WAVE that is none",
         {{u"fake.wav"_s, sectors2}},
         "FILE fake.wav WAVE\n" + track,
         u"fake.wav: is not a RIFF WAVE file"_s},
        {"a data track alone",
         {{u"demo.bin"_s, sectors2}},
         "REM GENRE Demo\nTITLE \"Demo\"\nFILE \"demo.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
         "    INDEX 01 00:00:00\n",
         u"demo.cue: line 4: TRACK 01 MODE1/2352 is a data track; only audio discs can be played"_s},
        {"a data track of 2048-byte sectors in front of the audio in one file",
         {{u"demo.bin"_s, sectors2}},
         "FILE \"demo.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:00:01\n",
         u"demo.cue: line 4: TRACK 02 shares its file with the data track before it, whose "
         "sectors are not of 2352 bytes"_s},
        {"a missing file of a Windows folder, not beside the sheet either",
         {{u"other.wav"_s, Wave(sectors2)}},
         "FILE \"D:\\Rips\\Gone.wav\" WAVE\n" + track,
         u"demo.cue: line 1: the file \"D:\\Rips\\Gone.wav\" is missing, and so is \"Gone.wav\" "
         "beside the sheet"_s},
        {"a file of a Windows folder twice beside the sheet in other cases",
         {{u"ONE.bin"_s, sectors2}, {u"one.BIN"_s, sectors2}},
         "FILE \"C:\\one.bin\" BINARY\n" + track,
         u"demo.cue: line 1: the file \"C:\\one.bin\" is missing, and 2 names beside the sheet "
         "differ from \"one.bin\" only in case"_s},
        {"the audio running into a data track's index past the end of its file",
         {{u"a.bin"_s, sectors2}},
         "FILE a.bin BINARY\n" + track + "TRACK 02 MODE1/2352\nINDEX 01 00:00:03\n",
         u"demo.cue: line 5: INDEX 01 00:00:03 is past the end of a.bin, which is 00:00:02 long"_s},
        {"malformed",
         {},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00-00-00\n",
         u"demo.cue: line 3: INDEX 01 has the bad time \"00-00-00\"; times are mm:ss:ff with 75 "
         "frames a second"_s},
        {"a track without audio of its own",
         {{u"a.bin"_s, sectors2}},
         "FILE a.bin BINARY\n" + track + "TRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:01\n",
         u"demo.cue: line 2: TRACK 01 has no audio of its own: the next index starts where its "
         "INDEX 01 does"_s},
        {"a file too large to be a sheet",
         {},
         QByteArray(2 << 20, ' '),
         u"demo.cue: is too large to be a CUE sheet"_s},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // A name ending in "/" is a folder.
        for (const auto& [name, bytes] : c.Files) {
            if (name.endsWith(u'/'))
                ASSERT_TRUE(QDir(dir.path()).mkpath(name));
            else
                ASSERT_TRUE(WriteFile(dir.filePath(name), bytes));
        }
        ASSERT_TRUE(WriteFile(dir.filePath(u"demo.cue"_s), c.Cue));
        QString error;
        EXPECT_FALSE(OpenCueImage(dir.filePath(u"demo.cue"_s), &error));
        EXPECT_EQ(error, c.Error);
    }

    QString error;
    EXPECT_FALSE(OpenCueImage(Path(u"none.cue"_s), &error));
    EXPECT_TRUE(error.startsWith(u"none.cue: cannot be opened: "_s)) << error.toStdString();
}

TEST_F(DiscImageTest, RefusesReadsOutsideTheDisc) {
    Write(u"a.bin"_s, Samples(588 * 3, 1));
    QString error;
    const auto disc = Open("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", &error);
    ASSERT_TRUE(disc) << error.toStdString();
    ASSERT_EQ(disc->LeadOut(), 3);

    QByteArray buffer(4 * S, '\0');
    struct Range {
        qint64 Lsn, Count;
    };
    for (const Range r : {Range{2, 2}, Range{3, 1}, Range{-1, 1}, Range{0, 4}, Range{0, -1},
                          Range{1, std::numeric_limits<qint64>::max()}}) {
        SCOPED_TRACE(testing::Message() << r.Lsn << " +" << r.Count);
        error.clear();
        EXPECT_FALSE(disc->Read(r.Lsn, r.Count, buffer.data(), &error));
        EXPECT_EQ(error, u"demo.cue: %1 sectors from sector %2 are not all on the disc, which "
                         "ends before sector 3"_s.arg(r.Count)
                             .arg(r.Lsn));
    }
    EXPECT_TRUE(disc->Read(3, 0, buffer.data(), &error));
    EXPECT_TRUE(disc->Read(0, 3, buffer.data(), &error));
}

TEST_F(DiscImageTest, NoticesFilesThatVanishOrShrink) {
    Write(u"a.bin"_s, Samples(588 * 4, 1));
    Write(u"b.wav"_s, Wave(Samples(588 * 2, 2)));
    QString error;
    const auto disc = Open("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                           "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
                           &error);
    ASSERT_TRUE(disc) << error.toStdString();
    QByteArray buffer(6 * S, '\0');

    ASSERT_TRUE(QFile::remove(Path(u"b.wav"_s)));
    EXPECT_FALSE(disc->Read(3, 2, buffer.data(), &error));
    EXPECT_TRUE(error.startsWith(u"b.wav: cannot be opened: "_s)) << error.toStdString();

    ASSERT_TRUE(QFile::resize(Path(u"a.bin"_s), 3 * S + 10));
    EXPECT_TRUE(disc->Read(0, 3, buffer.data(), &error)) << error.toStdString();
    EXPECT_FALSE(disc->Read(2, 2, buffer.data(), &error));
    EXPECT_EQ(error, u"a.bin: has become shorter since the disc was opened"_s);
}

struct TextCase {
    const char* Name;
    QByteArray Cue;
    CDText Expected;
    bool WithTextFile = false;
};

CDText DiscText(const QString& title, const QString& performer, const QString& songwriter,
                const QString& date, std::vector<CDTextTrack> tracks) {
    return {title, performer, songwriter, date, std::move(tracks)};
}

// The disc's text: the sheet's lines, before the first TRACK the disc's and after it the
// track's, in the sheet's encoding; a CD-Text file beside it fills in what the sheet leaves
// out, its tracks numbered as the sheet numbers them.
TEST_F(DiscImageTest, TheSheetAndItsCdTextFileGiveTheDiscsText) {
    Write(u"disc.bin"_s, Samples(588 * 6, 4));
    Write(u"summer.cdt"_s, ReadFile(QStringLiteral(CORVELLE_CDTEXT_CORPUS "/summer.cdt")));
    const QByteArray tracks = "FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                              "TRACK 02 AUDIO\nINDEX 01 00:00:02\n"
                              "TRACK 03 AUDIO\nINDEX 01 00:00:04\n";
    const TextCase cases[] = {
        {"UTF-8",
         "PERFORMER \"Die \xC3\x84rzte\"\nTITLE \"Gr\xC3\xBC\xC3\x9F\xC3\xA9\"\n"
         "REM DATE 1998\nFILE disc.bin BINARY\nTRACK 01 AUDIO\n  TITLE \"M\xC3\xA4nner\"\n"
         "  PERFORMER \"Caf\xC3\xA9 Band\"\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "  TITLE \"Zwei\"\n  SONGWRITER \"Zo\xC3\xAB\"\nINDEX 01 00:00:02\n",
         DiscText(u"Grüßé"_s, u"Die Ärzte"_s, {}, u"1998"_s,
                  {{u"Männer"_s, u"Café Band"_s, {}}, {u"Zwei"_s, {}, u"Zoë"_s}})},
        {"Windows-1252",
         "PERFORMER \"Die \xC4rzte\"\r\nTITLE \"Gr\xFC\xDF"
         "e \x93"
         "aus\x94\"\r\n"
         "FILE disc.bin BINARY\r\nTRACK 01 AUDIO\r\n  TITLE \"M\xE4nner\"\r\n"
         "  PERFORMER \"Caf\xE9 \x80\"\r\nINDEX 01 00:00:00\r\n",
         DiscText(u"Grüße “aus”"_s, u"Die Ärzte"_s, {}, {}, {{u"Männer"_s, u"Café €"_s, {}}})},
        {"a CD-Text file for what the sheet leaves out",
         "TITLE \"Own Title\"\nCDTEXTFILE \"SUMMER.CDT\"\n" + tracks + "  TITLE \"Own Finale\"\n",
         DiscText(u"Own Title"_s, u"Various Artists"_s, u"Many Hands"_s, {},
                  {{u"Opening Theme Song"_s, u"The First Band"_s, {}},
                   {u"Café Noir"_s, u"Various Artists"_s, u"Zoë Writer"_s},
                   {u"Own Finale"_s, u"The First Band"_s, {}}})},
        {"a sheet of part of a disc takes the CD-Text of its own tracks",
         "CDTEXTFILE summer.cdt\nFILE disc.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 03 AUDIO\nINDEX 01 00:00:03\n",
         DiscText(u"Summer Hits of the Year"_s, u"Various Artists"_s, u"Many Hands"_s, {},
                  {{u"Café Noir"_s, u"Various Artists"_s, u"Zoë Writer"_s},
                   {u"Finale"_s, u"The First Band"_s, {}}})},
        {"a CD-Text file that is missing or no CD-Text leaves the sheet's text",
         "TITLE \"Only\"\nCDTEXTFILE gone.cdt\n" + tracks, DiscText(u"Only"_s, {}, {}, {}, {})},
        {"no text at all", tracks, {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const auto disc = Open(c.Cue, &error);
        ASSERT_TRUE(disc) << error.toStdString();
        EXPECT_EQ(disc->Text(), c.Expected);
    }
    Write(u"notext.cdt"_s, "not CD-Text at all");
    QString error;
    const auto disc = Open("CDTEXTFILE notext.cdt\n" + tracks, &error);
    ASSERT_TRUE(disc) << error.toStdString();
    EXPECT_TRUE(disc->Text().Empty());
}

// The virtual drive answers with its image's table and text, and with neither while its tray
// is open. The table is a published one of 22 tracks (its offsets are these starts plus the
// 150 sectors of the lead-in), laid out by a sheet over a file that holds no audio yet.
TEST_F(DiscImageTest, TheVirtualDriveTellsItsDiscsTableAndText) {
    const std::vector<qint64> starts = {
        0,      9550,   25737,  39147,  53645,  63585,  77367,  94727,  107120, 123402, 135372,
        148272, 161047, 174640, 191872, 205395, 217860, 228550, 239440, 255320, 266782, 288600};
    const qint64 leadOut = 303452;
    {
        QFile bin(Path(u"big.bin"_s));
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
        ASSERT_TRUE(bin.resize(leadOut * S)); // sparse: nothing is read
    }
    QByteArray cue = "TITLE \"Twenty-two\"\nFILE big.bin BINARY\n";
    for (size_t n = 0; n < starts.size(); ++n)
        cue += "TRACK " + QByteArray::number(int(n) + 1).rightJustified(2, '0') +
               " AUDIO\nINDEX 01 " + FormatCueTime(starts[n]).toLatin1() + "\n";
    QString error;
    std::unique_ptr<DiscImage> image = Open(cue, &error);
    ASSERT_TRUE(image) << error.toStdString();

    SimClock clock(1.0, SimClock::Mode::Stepped);
    CDLine line;
    VirtualDrive drive(clock, line);
    drive.Load(std::move(image));
    int status = cdeNone;
    const std::unique_ptr<CDAudioDevice> device = drive.Open(false, status);
    ASSERT_TRUE(device);
    DiscToc toc;
    ASSERT_EQ(device->TableOfContents(toc), cdeNone);
    EXPECT_EQ(toc, (DiscToc{1, starts, leadOut, -1}));
    EXPECT_EQ(toc.LastTrack(), 22);
    CDText text;
    ASSERT_EQ(device->ReadText(text), cdeNone);
    EXPECT_EQ(text.Title, u"Twenty-two"_s);

    // A CD-Extra disc's data track stands after the audio.
    Write(u"extra.bin"_s, Samples(588 * 8, 2));
    image = Open("FILE extra.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
                 "TRACK 04 MODE1/2352\nINDEX 01 00:00:05\n",
                 &error);
    ASSERT_TRUE(image) << error.toStdString();
    drive.Load(std::move(image));
    ASSERT_EQ(device->TableOfContents(toc), cdeNone);
    EXPECT_EQ(toc, (DiscToc{3, {0}, 5, 5, 8}));

    drive.PressEject();
    EXPECT_EQ(device->TableOfContents(toc), cdeNotReady);
    EXPECT_EQ(device->ReadText(text), cdeNotReady);
}

} // namespace
