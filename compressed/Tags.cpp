#include "compressed/Tags.h"

#include <QFile>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <utility>
#include <vector>

namespace compressed {
namespace {

TagLib::String Text(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString Number(int n, int total) {
    return total > 0 ? QString::number(n) + QLatin1Char('/') + QString::number(total)
                     : QString::number(n);
}

// The fields of a track as (Vorbis comment name, value), only those known.
std::vector<std::pair<const char*, QString>> XiphFields(const TTags& tags) {
    std::vector<std::pair<const char*, QString>> fields;
    const auto text = [&](const char* name, const QString& value) {
        if (!value.trimmed().isEmpty()) fields.emplace_back(name, value.trimmed());
    };
    const auto number = [&](const char* name, int value) {
        if (value > 0) fields.emplace_back(name, QString::number(value));
    };
    text("TITLE", tags.Title);
    text("ARTIST", tags.Artist);
    text("ALBUM", tags.Album);
    text("ALBUMARTIST", tags.AlbumArtist);
    text("DATE", tags.Date);
    number("TRACKNUMBER", tags.Track);
    if (tags.Track > 0) number("TRACKTOTAL", tags.TrackTotal);
    number("DISCNUMBER", tags.Disc);
    // Taggers read the total under either name.
    if (tags.Disc > 0) number("DISCTOTAL", tags.DiscTotal);
    if (tags.Disc > 0) number("TOTALDISCS", tags.DiscTotal);
    text("COMMENT", tags.Comment);
    return fields;
}

// The gain fields of a Vorbis comment: ReplayGain's for FLAC and Vorbis, R128's (which
// have no peak) for Opus, whose players would apply a REPLAYGAIN_* on top of it.
void SetXiphGain(TagLib::Ogg::XiphComment* comment, TFormat format, const char* scope,
                 const TGain& gain) {
    if (format == TFormat::Opus) {
        comment->addField(Text(QStringLiteral("R128_%1_GAIN").arg(QLatin1String(scope))),
                          Text(R128GainText(gain.Lufs)), true);
        return;
    }
    comment->addField(Text(QStringLiteral("REPLAYGAIN_%1_GAIN").arg(QLatin1String(scope))),
                      Text(GainText(gain.Lufs)), true);
    comment->addField(Text(QStringLiteral("REPLAYGAIN_%1_PEAK").arg(QLatin1String(scope))),
                      Text(PeakText(gain.Peak)), true);
}

void SetId3Text(TagLib::ID3v2::Tag* tag, const char* id, const QString& value) {
    tag->removeFrames(id);
    if (value.trimmed().isEmpty()) return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(Text(value.trimmed()));
    tag->addFrame(frame);
}

void SetId3User(TagLib::ID3v2::Tag* tag, const QString& description, const QString& value) {
    const TagLib::String name = Text(description);
    while (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, name))
        tag->removeFrame(old);
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(name);
    frame->setText(Text(value));
    tag->addFrame(frame);
}

void SetId3Gain(TagLib::ID3v2::Tag* tag, const char* scope, const TGain& gain) {
    SetId3User(tag, QStringLiteral("REPLAYGAIN_%1_GAIN").arg(QLatin1String(scope)),
               GainText(gain.Lufs));
    SetId3User(tag, QStringLiteral("REPLAYGAIN_%1_PEAK").arg(QLatin1String(scope)),
               PeakText(gain.Peak));
}

void SetId3Tags(TagLib::ID3v2::Tag* tag, const TTags& tags) {
    SetId3Text(tag, "TIT2", tags.Title);
    SetId3Text(tag, "TPE1", tags.Artist);
    SetId3Text(tag, "TALB", tags.Album);
    SetId3Text(tag, "TPE2", tags.AlbumArtist);
    SetId3Text(tag, "TDRC", tags.Date);
    SetId3Text(tag, "TRCK", tags.Track > 0 ? Number(tags.Track, tags.TrackTotal) : QString());
    SetId3Text(tag, "TPOS", tags.Disc > 0 ? Number(tags.Disc, tags.DiscTotal) : QString());
    tag->removeFrames("COMM");
    if (!tags.Comment.trimmed().isEmpty()) {
        auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
        frame->setLanguage("eng");
        frame->setText(Text(tags.Comment.trimmed()));
        tag->addFrame(frame);
    }
}

bool SaveMpeg(TagLib::MPEG::File& file) {
    // Only ID3v2.4: an ID3v1 tag would cut the fields short in Latin-1.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

// The Vorbis comment of an open file of the Xiph formats.
TagLib::Ogg::XiphComment* Comment(TagLib::FLAC::File& file) {
    return file.xiphComment(true);
}
TagLib::Ogg::XiphComment* Comment(TagLib::Ogg::Vorbis::File& file) {
    return file.tag();
}
TagLib::Ogg::XiphComment* Comment(TagLib::Ogg::Opus::File& file) {
    return file.tag();
}

template <class File, class Edit>
bool EditXiph(const QString& path, const Edit& edit, QString* error) {
    File file(QFile::encodeName(path).constData(), false);
    TagLib::Ogg::XiphComment* comment = file.isValid() ? Comment(file) : nullptr;
    if (!comment) {
        if (error) *error = QStringLiteral("cannot read back the file to tag it");
        return false;
    }
    edit(comment);
    if (!file.save()) {
        if (error) *error = QStringLiteral("cannot write the tags");
        return false;
    }
    return true;
}

template <class Edit>
bool EditXiph(const QString& path, TFormat format, const Edit& edit, QString* error) {
    switch (format) {
    case TFormat::Flac:
        return EditXiph<TagLib::FLAC::File>(path, edit, error);
    case TFormat::Vorbis:
        return EditXiph<TagLib::Ogg::Vorbis::File>(path, edit, error);
    case TFormat::Opus:
        return EditXiph<TagLib::Ogg::Opus::File>(path, edit, error);
    case TFormat::Mp3:
        break;
    }
    return false;
}

template <class Edit> bool EditId3(const QString& path, const Edit& edit, QString* error) {
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid()) {
        if (error) *error = QStringLiteral("cannot read back the file to tag it");
        return false;
    }
    edit(file.ID3v2Tag(true));
    if (!SaveMpeg(file)) {
        if (error) *error = QStringLiteral("cannot write the tags");
        return false;
    }
    return true;
}

} // namespace

bool WriteTags(const QString& path, TFormat format, const TTags& tags,
               const std::optional<TGain>& trackGain, QString* error) {
    if (format == TFormat::Mp3)
        return EditId3(
            path,
            [&](TagLib::ID3v2::Tag* tag) {
                SetId3Tags(tag, tags);
                if (trackGain) SetId3Gain(tag, "TRACK", *trackGain);
            },
            error);
    return EditXiph(
        path, format,
        [&](TagLib::Ogg::XiphComment* comment) {
            for (const auto& [name, value] : XiphFields(tags))
                comment->addField(name, Text(value), true);
            if (trackGain) SetXiphGain(comment, format, "TRACK", *trackGain);
        },
        error);
}

bool WriteAlbumGain(const QString& path, TFormat format, const TGain& albumGain, QString* error) {
    if (format == TFormat::Mp3)
        return EditId3(
            path, [&](TagLib::ID3v2::Tag* tag) { SetId3Gain(tag, "ALBUM", albumGain); }, error);
    return EditXiph(
        path, format,
        [&](TagLib::Ogg::XiphComment* comment) {
            SetXiphGain(comment, format, "ALBUM", albumGain);
        },
        error);
}

} // namespace compressed
