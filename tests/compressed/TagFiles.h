#pragma once

// The tags of a compressed file as TagLib reads them back, one map per file.

#include <QFile>
#include <QString>
#include <map>
#include <string>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "compressed/Compressor.h"

namespace tagfiles {

using Fields = std::map<std::string, std::string>;

inline Fields FromXiph(const TagLib::Ogg::XiphComment* comment) {
    Fields fields;
    if (!comment) return fields;
    for (const auto& [name, values] : comment->fieldListMap())
        fields[name.to8Bit(true)] = values.toString(TagLib::String("|")).to8Bit(true);
    return fields;
}

// Vorbis comments by name; ID3v2 frames by ID, "TXXX:" and the description for user text,
// "COMM" for the comment. Every value of a field, joined by "|".
inline Fields ReadFields(const QString& path, compressed::TFormat format) {
    const QByteArray name = QFile::encodeName(path);
    switch (format) {
    case compressed::TFormat::Flac: {
        TagLib::FLAC::File file(name.constData());
        return FromXiph(file.xiphComment());
    }
    case compressed::TFormat::Vorbis: {
        TagLib::Ogg::Vorbis::File file(name.constData());
        return FromXiph(file.tag());
    }
    case compressed::TFormat::Opus: {
        TagLib::Ogg::Opus::File file(name.constData());
        return FromXiph(file.tag());
    }
    case compressed::TFormat::Mp3: {
        Fields fields;
        TagLib::MPEG::File file(name.constData());
        if (!file.ID3v2Tag()) return fields;
        for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
            std::string id(frame->frameID().data(), frame->frameID().size());
            if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
                id += ":" + user->description().to8Bit(true);
                TagLib::StringList values = user->fieldList();
                values.erase(values.begin()); // the description
                fields[id] = values.toString(TagLib::String("|")).to8Bit(true);
            } else {
                fields[id] = frame->toString().to8Bit(true);
            }
        }
        return fields;
    }
    }
    return {};
}

} // namespace tagfiles
