// The tags of every format, read back with TagLib: what was asked, nothing that was not;
// and a disc of a set named from its MusicBrainz answer, read back by other programs.

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SoundFiles.h"
#include "TagFiles.h"
#include "common/SimFixture.h"
#include "compressed/CompressJobs.h"
#include "compressed/Job.h"
#include "discinfo/MusicBrainz.h"

using namespace compressed;
using namespace soundfiles;
using namespace tagfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

const TFormat AllFormats[] = {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3};

// The names of files follow the drive they go to, which the platform tells.
class TagsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_TRUE(FDir.isValid());
        FWave = FDir.filePath(u"in.wav"_s);
        ASSERT_TRUE(WriteWave(FWave, Tone({}, 0.3, 440, 0.5), {}));
    }

    QString Encode(TFormat format, const TTags& tags, const QString& name) {
        return EncodeTo(format, tags, FDir.filePath(name + Extension(format)));
    }
    QString EncodeTo(TFormat format, const TTags& tags, const QString& target) {
        TJob job;
        job.Wave = FWave;
        job.Target = target;
        job.Format = format;
        job.Quality = DefaultQuality(format);
        job.ReplayGain = false;
        job.Tags = tags;
        const std::atomic<bool> cancel{false};
        const TResult result = RunJob(job, cancel, nullptr);
        EXPECT_TRUE(result.Ok) << result.Reason.toStdString();
        return job.Target;
    }

    QTemporaryDir FDir;
    QString FWave;
};

TTags FullTags() {
    TTags tags;
    tags.Title = u"Ünïcödé ★ 日本語 — “Ça va?”"_s;
    tags.Artist = u"Sigur Rós"_s;
    tags.Album = u"Ágætis byrjun"_s;
    tags.AlbumArtist = u"Sigur Rós & Амстердам"_s;
    tags.Date = u"1999"_s;
    tags.Track = 3;
    tags.TrackTotal = 10;
    tags.Disc = 1;
    tags.DiscTotal = 2;
    tags.Comment = u"Corvelle 2.91"_s;
    return tags;
}

TEST_F(TagsTest, EveryFieldComesBackAsAsked) {
    const TTags tags = FullTags();
    const std::string title = tags.Title.toStdString();
    const std::string artist = tags.Artist.toStdString();
    const std::string album = tags.Album.toStdString();
    const std::string albumArtist = tags.AlbumArtist.toStdString();
    const Fields xiph = {{"TITLE", title},
                         {"ARTIST", artist},
                         {"ALBUM", album},
                         {"ALBUMARTIST", albumArtist},
                         {"DATE", "1999"},
                         {"TRACKNUMBER", "3"},
                         {"TRACKTOTAL", "10"},
                         {"DISCNUMBER", "1"},
                         {"DISCTOTAL", "2"},
                         {"TOTALDISCS", "2"},
                         {"COMMENT", "Corvelle 2.91"}};
    const Fields id3 = {{"TIT2", title},       {"TPE1", artist},         {"TALB", album},
                        {"TPE2", albumArtist}, {"TDRC", "1999"},         {"TRCK", "3/10"},
                        {"TPOS", "1/2"},       {"COMM", "Corvelle 2.91"}};
    for (TFormat format : AllFormats) {
        SCOPED_TRACE(FormatName(format).toStdString());
        const QString path = Encode(format, tags, u"full"_s);
        EXPECT_EQ(ReadFields(path, format), format == TFormat::Mp3 ? id3 : xiph);
    }
}

// A field that is not known is not written at all, and a total without its number means
// nothing.
TEST_F(TagsTest, UnknownFieldsAreLeftOut) {
    const struct {
        TTags Tags;
        Fields Xiph, Id3;
    } cases[] = {
        {{u"Track 4"_s, {}, {}, {}, {}, 4, 0, 0, 0, {}},
         {{"TITLE", "Track 4"}, {"TRACKNUMBER", "4"}},
         {{"TIT2", "Track 4"}, {"TRCK", "4"}}},
        {{u"Only"_s, u"  "_s, {}, {}, {}, 0, 12, 0, 2, {}},
         {{"TITLE", "Only"}},
         {{"TIT2", "Only"}}},
        {{u" Padded "_s, {}, {}, {}, {}, 0, 0, 2, 0, {}},
         {{"TITLE", "Padded"}, {"DISCNUMBER", "2"}},
         {{"TIT2", "Padded"}, {"TPOS", "2"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (TFormat format : AllFormats) {
            SCOPED_TRACE(u"case %1, %2"_s.arg(n).arg(FormatName(format)).toStdString());
            const QString path = Encode(format, c.Tags, u"part%1"_s.arg(n));
            EXPECT_EQ(ReadFields(path, format), format == TFormat::Mp3 ? c.Id3 : c.Xiph);
        }
        ++n;
    }
}

// MP3's tag is ID3v2.4 in UTF-8 and nothing else: no ID3v1, no APE.
TEST_F(TagsTest, Mp3TagIsId3v24InUtf8Only) {
    const QString path = Encode(TFormat::Mp3, FullTags(), u"only"_s);
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.isValid());
    EXPECT_FALSE(file.hasID3v1Tag());
    EXPECT_FALSE(file.hasAPETag());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
        SCOPED_TRACE(std::string(frame->frameID().data(), frame->frameID().size()));
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            EXPECT_EQ(text->textEncoding(), TagLib::String::UTF8);
        } else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            EXPECT_EQ(comment->textEncoding(), TagLib::String::UTF8);
        }
    }
    // The audio is still there, and still decodes, after the tag went in front of it.
    const Decoded d = Decode(path);
    EXPECT_NEAR(d.Seconds(), 0.3, 0.0005);
}

// What another program prints about a file, one line a list entry, blanks around each line
// trimmed; nothing, with a failure that names the package, when it is not installed.
QStringList Printed(const QString& program, const QStringList& arguments, const char* package) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed (" << package
                      << ", which tools/install-deps.sh installs)";
        return {};
    }
    QProcess process;
    process.start(path, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        lines << line.trimmed();
    return lines;
}

// The second disc of a two-disc release, named from the service's answer: each format's file
// says disc 2 of 2 to TagLib and to the readers of other projects (metaflac, opusinfo and
// mutagen), and the default pattern names it "2-01 ..." in the album's folder. A typed
// pattern is used as typed, and a release of one disc says 1 of 1 with the default names.
TEST_F(TagsTest, TheSecondDiscOfTwoSaysSoInEveryFormatAndItsName) {
    QFile answer(QStringLiteral(CORVELLE_ANSWERS_DIR "/second-of-two-discs.json"));
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    const discinfo::LookupResult result =
        discinfo::ParseDiscIdAnswer(answer.readAll(), u"IeldkVfIh1wep_M8CMuDvA0nQ7Q-"_s, 9);
    ASSERT_EQ(result.Releases.size(), 1u);
    const discinfo::DiscInfo info = discinfo::NamesOf(result.Releases[0]);
    const TTags tags = TrackTags(1, info.Titles.value(0), info.Album, 9);

    const Fields xiph = {{"DISCNUMBER", "2"}, {"DISCTOTAL", "2"}, {"TOTALDISCS", "2"}};
    const QStringList xiphLines = {u"DISCNUMBER=2"_s, u"DISCTOTAL=2"_s, u"TOTALDISCS=2"_s};
    for (TFormat format : AllFormats) {
        SCOPED_TRACE(FormatName(format).toStdString());
        QSet<QString> used;
        const QString path = CompressedTarget(DefaultPattern(), tags, format, FDir.path(), used);
        EXPECT_EQ(path, FDir.path() + u"/Artist/Aerial/2-01 Prelude"_s + Extension(format));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        EncodeTo(format, tags, path);

        const Fields fields = ReadFields(path, format);
        if (format == TFormat::Mp3) {
            EXPECT_EQ(fields.at("TPOS"), "2/2");
        } else {
            for (const auto& [name, value] : xiph)
                EXPECT_EQ(fields.at(name), value) << name;
        }
        const QStringList mutagen = Printed(u"mutagen-inspect"_s, {path}, "python3-mutagen");
        for (const QString& line : format == TFormat::Mp3 ? QStringList{u"TPOS=2/2"_s} : xiphLines)
            EXPECT_TRUE(mutagen.contains(line)) << line.toStdString() << " in\n"
                                                << mutagen.join(u'\n').toStdString();
        QStringList own;
        if (format == TFormat::Flac)
            own = Printed(u"metaflac"_s, {u"--export-tags-to=-"_s, path}, "flac");
        else if (format == TFormat::Opus)
            own = Printed(u"opusinfo"_s, {path}, "opus-tools");
        for (const QString& line : own.isEmpty() ? QStringList() : xiphLines)
            EXPECT_TRUE(own.contains(line)) << line.toStdString() << " in\n"
                                            << own.join(u'\n').toStdString();
    }

    QSet<QString> used;
    EXPECT_EQ(
        CompressedTarget(u"{album}/{track:02} {title}"_s, tags, TFormat::Flac, FDir.path(), used),
        FDir.path() + u"/Aerial/01 Prelude.flac"_s);

    discinfo::AlbumData single = info.Album;
    single.Disc = 1;
    single.Discs = 1;
    const TTags alone = TrackTags(1, info.Titles.value(0), single, 9);
    EXPECT_EQ(CompressedTarget(DefaultPattern(), alone, TFormat::Mp3, FDir.path(), used),
              FDir.path() + u"/Artist/Aerial/01 Prelude.mp3"_s);
    const QString mp3 = Encode(TFormat::Mp3, alone, u"alone"_s);
    EXPECT_EQ(ReadFields(mp3, TFormat::Mp3).at("TPOS"), "1/1");
    EXPECT_TRUE(Printed(u"mutagen-inspect"_s, {mp3}, "python3-mutagen").contains(u"TPOS=1/1"_s));
}

} // namespace
