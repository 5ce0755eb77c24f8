#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "files/AudioDecoder.h"
#include "platform/DiscImage.h"
#include "tests/files/AudioFixtures.h"

using namespace Qt::Literals::StringLiterals;
using files::AudioDecoder;
using namespace fixtures;

namespace {

// Every frame of the file as CD audio, read in uneven pieces as play reads them.
std::vector<qint16> ReadAll(AudioDecoder& decoder) {
    // Two samples a frame even for a mono source, since the decoder's output is stereo.
    std::vector<qint16> all(size_t(decoder.Frames() * 2));
    qint64 at = 0;
    // The sizes run 1000, 3001, 806, 2419 and so on, within 1 to 4099 and never 0. The last
    // request can be larger than what is left, so the buffer relies on Read stopping at Frames().
    for (qint64 piece = 1000; at < decoder.Frames(); piece = piece * 3 % 4099 + 1) {
        const qint64 got = decoder.Read(all.data() + 2 * at, piece);
        EXPECT_GT(got, 0) << decoder.Error().toStdString();
        // EXPECT_GT only records the failure; without this break a result of 0 would loop for ever
        // and a negative one would move back.
        if (got <= 0) break;
        at += got;
    }
    // A read at the end must give 0, not an error value, though 10 frames are asked for.
    EXPECT_EQ(decoder.Read(all.data(), 10), 0);
    return all;
}

TEST(AudioDecoder, ReadsEveryFormatAsCdAudio) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 second = 44100;
    struct Case {
        const char* Name;
        int Format, Rate, Channels;
        qint64 Frames;
        bool Exact; // its samples come back as written
    } cases[] = {
        {"a.wav", Wav16, 44100, 2, second, true},
        {"b.flac", Flac16, 44100, 2, second + 17, true},
        {"c.ogg", Vorbis, 44100, 2, second, false},
        {"d.mp3", Mp3, 44100, 2, second, false},
        {"e.wav", Wav16, 48000, 1, 48000 * 3 / 2, false},
        {"f.flac", Flac16, 44100, 1, 5000, true},
    };
    for (const Case& c : cases) {
        // Names the file in failures inside ReadAll too, which does not know which case it was
        // given.
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        const std::vector<qint16> written = Tune(c.Frames, c.Channels, c.Rate, 1);
        ASSERT_TRUE(WriteAudio(path, c.Format, c.Rate, c.Channels, written));
        QString why;
        const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(path, &why);
        ASSERT_TRUE(decoder) << why.toStdString();
        // The length follows the change of rate: 72000 frames at 48000 Hz become 66150 at 44100
        // Hz.
        const qint64 expected = c.Frames * 44100 / c.Rate;
        if (c.Format == Mp3) // an MP3 frame holds 1152 samples; the encoder pads to them
            EXPECT_NEAR(double(decoder->Frames()), double(expected), 2 * 1152.0);
        else
            EXPECT_EQ(decoder->Frames(), expected);
        const std::vector<qint16> read = ReadAll(*decoder);
        if (c.Exact) {
            for (qint64 i = 0; i < c.Frames; ++i) {
                const qint16 left = written[size_t(i * c.Channels)];
                // The last channel of the frame: sample 2i + 1 in stereo, but sample i itself in
                // mono, so a mono file is expected alike on both sides.
                const qint16 right = written[size_t(i * c.Channels + c.Channels - 1)];
                ASSERT_EQ(read[size_t(2 * i)], left) << "frame " << i;
                ASSERT_EQ(read[size_t(2 * i + 1)], right) << "frame " << i;
            }
        } else {
            // Lossy or converted: the tune is there, at about its loudness.
            double energy = 0;
            for (qint16 s : read)
                energy += double(s) * s;
            // A sine of peak 9000 has an RMS of about 6360 and the noise hardly adds to it, so
            // silence, halved or doubled samples all fall outside the limits.
            const double rms = std::sqrt(energy / double(read.size()));
            EXPECT_GT(rms, 4000);
            EXPECT_LT(rms, 9000);
        }
        // Seeking back gives the same frames again.
        if (c.Exact) {
            // ReadAll left the decoder at its end, so this seek goes backwards. Frame 100 starts
            // at sample 200 of the interleaved data.
            ASSERT_TRUE(decoder->Seek(100));
            qint16 frame[2];
            ASSERT_EQ(decoder->Read(frame, 1), 1);
            EXPECT_EQ(frame[0], read[200]);
            EXPECT_EQ(frame[1], read[201]);
        }
    }
}

TEST(AudioDecoder, SaysWhyAFileCannotBeRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile junk(dir.filePath(u"junk.flac"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, 'j'));
    junk.close();
    // No MPEG frame in it: libsndfile calls such a file one that does not exist.
    QFile noise(dir.filePath(u"noise.mp3"_s));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    quint32 x = 1;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.putChar(char(x >> 24));
    }
    noise.close();
    QFile empty(dir.filePath(u"empty.wav"_s));
    ASSERT_TRUE(WriteAudio(empty.fileName(), Wav16, 44100, 2, {}));
    const struct {
        QString Path;
        QString Why;
    } cases[] = {
        {dir.filePath(u"junk.flac"_s), u"it cannot be read as audio (Format not recognised.)"_s},
        {noise.fileName(),
         u"it cannot be read as audio (not of a known audio format, or damaged)"_s},
        {dir.filePath(u"gone.mp3"_s), u"the file is missing"_s},
        {dir.path(), u"it is not a file"_s},
        {empty.fileName(), u"it holds no audio"_s},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(AudioDecoder::Open(c.Path, &why));
        EXPECT_EQ(why, c.Why);
    }
}

// A file cut short (a copy broken off, a download not finished) still has the header of the
// whole file: its decoder ends early, and the read there fails naming the file and how far its
// audio goes, where silence would pass for the music. A file at another rate fails as well.
TEST(AudioDecoder, AFileCutShortFailsWhereItsAudioEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* Name;
        int Format, Rate;
    } cases[] = {
        {"cut.flac", Flac16, 44100},
        {"cut 48k.flac", Flac16, 48000},
        {"cut.mp3", Mp3, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        const std::vector<qint16> written = Tune(2 * c.Rate, 2, c.Rate, 4);
        ASSERT_TRUE(WriteAudio(path, c.Format, c.Rate, 2, written));
        ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
        QString why;
        const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(path, &why);
        ASSERT_TRUE(decoder) << why.toStdString();
        EXPECT_GE(decoder->Frames(), 2 * 44100 - 2 * 1152) << "the header's length";
        std::vector<qint16> out(2 * 4096);
        qint64 got = 0;
        qint64 at = 0;
        while ((got = decoder->Read(out.data(), 4096)) > 0)
            at += got;
        EXPECT_EQ(got, -1);
        EXPECT_LT(at, decoder->Frames() * 3 / 4);
        EXPECT_TRUE(
            decoder->Error().startsWith(QString::fromLatin1(c.Name) + u": ends early, after "_s))
            << decoder->Error().toStdString();
        EXPECT_TRUE(decoder->Error().endsWith(
            u" s of its %1 s"_s.arg(double(decoder->Frames()) / 44100, 0, 'f', 2)))
            << decoder->Error().toStdString();
    }
}

// A sheet over a FLAC file cut short: its disc is as long as the FLAC's header says, and the
// read that reaches the cut fails, naming the file.
TEST(AudioDecoder, ACueSheetOverACutFlacFailsWhereTheFileEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString flac = dir.filePath(u"disc.flac"_s);
    ASSERT_TRUE(WriteAudio(flac, Flac16, 44100, 2, Tune(4 * 44100, 2, 44100, 5)));
    ASSERT_TRUE(QFile::resize(flac, QFileInfo(flac).size() * 6 / 10));
    const QString cue = dir.filePath(u"disc.cue"_s);
    QFile sheet(cue);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
    sheet.close();
    QString error;
    const std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(cue, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->LeadOut(), 4 * 75);
    // A few sectors a read, as the drive plays them.
    QByteArray sectors(4 * platform::DiscImage::SectorBytes, '\0');
    qint64 at = 0;
    while (at < image->LeadOut() && image->Read(at, 4, sectors.data(), &error))
        at += 4;
    EXPECT_GT(at, 0);
    EXPECT_LT(at, 3 * 75);
    EXPECT_TRUE(error.startsWith(u"disc.flac: ends early, after "_s)) << error.toStdString();
}

TEST(AudioDecoder, NamesFromTagsElseFromTheFileName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<qint16> tune = Tune(4410, 2, 44100, 2);
    // Artist and title give "artist - title", and a title alone stands by itself. An artist
    // without a title is ignored in favour of the file name, which loses only its last extension:
    // "04 four.v2.flac" becomes "04 four.v2".
    const struct {
        const char* File;
        int Format;
        Tags Tagged;
        QString Name;
    } cases[] = {
        {"01 one.flac",
         Flac16,
         {u"Morning Tide"_s, u"Élan Vital"_s},
         u"Élan Vital - Morning Tide"_s},
        {"02 two.ogg", Vorbis, {u"Nur Titel"_s, {}}, u"Nur Titel"_s},
        {"03 three.wav", Wav16, {u"Wave Title"_s, u"Wave Artist"_s}, u"Wave Artist - Wave Title"_s},
        {"04 four.v2.flac", Flac16, {{}, u"Artist without title"_s}, u"04 four.v2"_s},
        {"05 five.wav", Wav16, {}, u"05 five"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString path = dir.filePath(QString::fromUtf8(c.File));
        ASSERT_TRUE(WriteAudio(path, c.Format, 44100, 2, tune, c.Tagged));
        EXPECT_EQ(files::DisplayName(path), c.Name);
    }
}

// A disc image as one FLAC file and its CUE sheet, beside the same image as BINARY.
TEST(AudioDecoder, ACueSheetOverFlacPlaysAsItsBinaryImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 sectors = 75 * 3 + 40;
    const std::vector<qint16> disc = Tune(sectors * 588 - 300, 2, 44100, 3); // ends mid-sector
    QFile bin(dir.filePath(u"disc.bin"_s));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    QByteArray raw(reinterpret_cast<const char*>(disc.data()), qsizetype(disc.size() * 2));
    raw.append(QByteArray(300 * 4, '\0'));
    bin.write(raw);
    bin.close();
    ASSERT_TRUE(WriteAudio(dir.filePath(u"disc.flac"_s), Flac16, 44100, 2, disc));
    ASSERT_TRUE(WriteAudio(dir.filePath(u"disc.wav"_s), Wav16, 44100, 2, disc));
    ASSERT_TRUE(WriteOggFlac(dir.filePath(u"disc.oga"_s), 44100, 2, 16,
                             std::vector<FLAC__int32>(disc.begin(), disc.end())));
    QFile motorola(dir.filePath(u"disc.be"_s));
    ASSERT_TRUE(motorola.open(QIODevice::WriteOnly));
    QByteArray swapped = raw;
    for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    motorola.write(swapped);
    motorola.close();
    const QByteArray tracks = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    INDEX 00 00:01:10\n    INDEX 01 00:01:20\n"
                              "  TRACK 03 AUDIO\n    INDEX 01 00:02:33\n";
    const struct {
        const char* Cue;
        QByteArray File;
    } sheets[] = {
        {"bin.cue", "FILE \"disc.bin\" BINARY\n"},
        {"flac.cue", "FILE \"disc.flac\" FLAC\n"},
        {"wave.cue", "FILE \"disc.flac\" WAVE\n"}, // the word says WAVE, the content is FLAC
        {"mp3.cue", "FILE \"disc.flac\" MP3\n"},
        // Sheets say BINARY of files of audio too: the content decides.
        {"flac-binary.cue", "FILE \"disc.flac\" BINARY\n"},
        {"wave-binary.cue", "FILE \"disc.wav\" BINARY\n"},
        {"ogg-flac.cue", "FILE \"disc.oga\" WAVE\n"},
        {"motorola.cue", "FILE \"disc.be\" MOTOROLA\n"},
    };
    std::vector<std::vector<QByteArray>> images;
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.Cue);
        const QString cue = dir.filePath(QString::fromLatin1(sheet.Cue));
        QFile out(cue);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(sheet.File + tracks);
        out.close();
        QString error;
        const std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(cue, &error);
        ASSERT_TRUE(image) << error.toStdString();
        ASSERT_EQ(image->Tracks().size(), 3u);
        EXPECT_EQ(image->LeadOut(), sectors);
        std::vector<QByteArray> read;
        // Track 3 first, then the others: play moves about the disc.
        for (int n : {2, 0, 1}) {
            const platform::ImageTrack& track = image->Tracks()[size_t(n)];
            QByteArray bytes(qsizetype(track.Sectors * platform::DiscImage::SectorBytes), '\0');
            // A few sectors a read, as the drive reads them.
            for (qint64 s = 0; s < track.Sectors; s += 4) {
                const qint64 count = std::min<qint64>(4, track.Sectors - s);
                ASSERT_TRUE(image->Read(track.Start + s, count,
                                        bytes.data() + s * platform::DiscImage::SectorBytes,
                                        &error))
                    << error.toStdString();
            }
            read.push_back(bytes);
        }
        images.push_back(read);
    }
    for (size_t i = 1; i < images.size(); ++i)
        for (size_t t = 0; t < 3; ++t)
            EXPECT_TRUE(images[i][t] == images[0][t]) << i << " " << t;
}

// FLAC in an Ogg stream, which libsndfile does not read, comes through libFLAC: every sample,
// of any width, from any place.
TEST(AudioDecoder, ReadsFlacInOgg) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 frames = 44100 + 999;
    const std::vector<qint16> tune = Tune(frames, 2, 44100, 6);
    const struct {
        const char* Name;
        int Bits;
        int Shift; // of the tune's samples in the file
    } cases[] = {{"sixteen.oga", 16, 0}, {"twenty-four.ogg", 24, 8}, {"twelve.oga", 12, -4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<FLAC__int32> written;
        for (const qint16 s : tune)
            written.push_back(c.Shift >= 0 ? FLAC__int32(s) * (1 << c.Shift) + (c.Shift ? 0x55 : 0)
                                           : FLAC__int32(s) >> -c.Shift);
        const QString path = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteOggFlac(path, 44100, 2, c.Bits, written));
        QString why;
        const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(path, &why);
        ASSERT_TRUE(decoder) << why.toStdString();
        EXPECT_EQ(decoder->Frames(), frames);
        EXPECT_EQ(decoder->SourceChannels(), 2);
        const std::vector<qint16> read = ReadAll(*decoder);
        // Wider samples lose their lowest bits; narrower ones gain zero bits.
        auto expected = [&](size_t i) {
            return c.Shift >= 0 ? tune[i] : qint16((tune[i] >> -c.Shift) * (1 << -c.Shift));
        };
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], expected(i)) << "sample " << i;
        for (const qint64 at : {qint64(40000), qint64(7), frames - 1}) {
            ASSERT_TRUE(decoder->Seek(at)) << decoder->Error().toStdString();
            qint16 frame[2];
            ASSERT_EQ(decoder->Read(frame, 1), 1);
            EXPECT_EQ(frame[0], expected(size_t(2 * at)));
            EXPECT_EQ(frame[1], expected(size_t(2 * at + 1)));
        }
        EXPECT_EQ(files::DisplayName(path), QFileInfo(path).completeBaseName());
    }
    // Another rate is converted, as for every other file.
    const QString mono = dir.filePath(u"mono 48k.oga"_s);
    const std::vector<qint16> low = Tune(48000, 1, 48000, 7);
    ASSERT_TRUE(WriteOggFlac(mono, 48000, 1, 16, std::vector<FLAC__int32>(low.begin(), low.end())));
    QString why;
    const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(mono, &why);
    ASSERT_TRUE(decoder) << why.toStdString();
    EXPECT_EQ(decoder->Frames(), 44100);
    EXPECT_EQ(decoder->SourceRate(), 48000);
    const std::vector<qint16> read = ReadAll(*decoder);
    double energy = 0;
    for (const qint16 s : read)
        energy += double(s) * s;
    const double rms = std::sqrt(energy / double(read.size()));
    EXPECT_GT(rms, 4000);
    EXPECT_LT(rms, 9000);
}

// An MP3 file that a sheet calls BINARY is decoded, also when its size is a whole number of
// sectors and it has no ID3 tag: raw bytes it is not.
TEST(AudioDecoder, AnMp3FileTheSheetCallsBinaryIsDecoded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<qint16> tune = Tune(44100 * 2, 2, 44100, 8);
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        const QString mp3 = dir.filePath(tagged ? u"tagged.mp3"_s : u"plain.mp3"_s);
        ASSERT_TRUE(WriteAudio(mp3, Mp3, 44100, 2, tune));
        QFile file(mp3);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(bytes.startsWith('\xFF')); // a frame header first
        if (tagged) {
            // An ID3v2.4 tag in front, as taggers write it: a title frame, sizes in 7-bit bytes.
            const QByteArray title = QByteArray("\x03", 1) + "Song";
            const QByteArray frame =
                "TIT2" + QByteArray(3, '\0') + char(title.size()) + QByteArray(2, '\0') + title;
            bytes.prepend("ID3\x04" + QByteArray(5, '\0') + char(frame.size()) + frame);
        }
        // Whole sectors: a few bytes of padding after the last frame, which decoders pass over.
        bytes.append(QByteArray(2352 - bytes.size() % 2352, '\0'));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        QFile cue(dir.filePath(u"mp3.cue"_s));
        ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
        cue.write("FILE \"" + QFileInfo(mp3).fileName().toUtf8() +
                  "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        cue.close();
        QString error;
        const std::unique_ptr<platform::DiscImage> image =
            platform::OpenCueImage(cue.fileName(), &error);
        ASSERT_TRUE(image) << error.toStdString();
        // Two seconds of audio and the encoder's padding, not the file's bytes as sectors.
        EXPECT_NEAR(double(image->LeadOut()), 150.0, 5.0);
        QByteArray sectors(qsizetype(image->LeadOut() * platform::DiscImage::SectorBytes), '\0');
        ASSERT_TRUE(image->Read(0, image->LeadOut(), sectors.data(), &error))
            << error.toStdString();
        const auto* samples = reinterpret_cast<const qint16*>(sectors.constData());
        double energy = 0;
        for (qsizetype i = 0; i < sectors.size() / 2; ++i)
            energy += double(samples[i]) * samples[i];
        const double rms = std::sqrt(energy / double(sectors.size() / 2));
        EXPECT_GT(rms, 4000);
        EXPECT_LT(rms, 9000);
    }
}

// A wave file at another rate, or in the extensible header, is converted on the fly.
TEST(AudioDecoder, ACueSheetOverAWaveOfAnotherRate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two seconds of mono: 96000 frames at 48000 Hz, which become 88200 at 44100 Hz.
    ASSERT_TRUE(
        WriteAudio(dir.filePath(u"a.wav"_s), Wav16, 48000, 1, Tune(48000 * 2, 1, 48000, 4)));
    QFile out(dir.filePath(u"a.cue"_s));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file name stands without quotes and the lines without indents, unlike the sheets above.
    out.write("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    out.close();
    QString error;
    const std::unique_ptr<platform::DiscImage> image =
        platform::OpenCueImage(out.fileName(), &error);
    ASSERT_TRUE(image) << error.toStdString();
    // Rounded up to whole sectors; 88200 frames fill exactly 150, so the loop below covers the
    // whole buffer.
    EXPECT_EQ(image->LeadOut(), (88200 + 587) / 588);
    QByteArray sectors(qsizetype(image->LeadOut() * platform::DiscImage::SectorBytes), '\0');
    ASSERT_TRUE(image->Read(0, image->LeadOut(), sectors.data(), &error)) << error.toStdString();
    // Mono on both channels.
    const auto* frames = reinterpret_cast<const qint16*>(sectors.constData());
    // Counted first and checked once, so a mismatch gives one failure with its extent and not one
    // for each frame.
    int differ = 0;
    for (int i = 0; i < 88200; ++i)
        differ += frames[2 * i] != frames[2 * i + 1];
    EXPECT_EQ(differ, 0);
}

} // namespace
