// The tags of every format, read back with TagLib: what was asked, nothing that was not.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SoundFiles.h"
#include "TagFiles.h"
#include "compressed/Job.h"

using namespace compressed;
using namespace soundfiles;
using namespace tagfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

const TFormat AllFormats[] = {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3};

class TagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FWave = FDir.filePath(u"in.wav"_s);
        ASSERT_TRUE(WriteWave(FWave, Tone({}, 0.3, 440, 0.5), {}));
    }

    QString Encode(TFormat format, const TTags& tags, const QString& name) {
        TJob job;
        job.Wave = FWave;
        job.Target = FDir.filePath(name + Extension(format));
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
    const Fields xiph = {{"TITLE", title},     {"ARTIST", artist},
                         {"ALBUM", album},     {"ALBUMARTIST", albumArtist},
                         {"DATE", "1999"},     {"TRACKNUMBER", "3"},
                         {"TRACKTOTAL", "10"}, {"DISCNUMBER", "1"},
                         {"DISCTOTAL", "2"},   {"COMMENT", "Corvelle 2.91"}};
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

} // namespace
