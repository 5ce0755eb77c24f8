#pragma once

// Tags with TagLib: Vorbis comments in FLAC, Ogg Vorbis and Ogg Opus files, ID3v2.4 in
// UTF-8 in MP3 files (the disc as TPOS "n/m"; in Vorbis comments DISCNUMBER with the total as
// both DISCTOTAL and TOTALDISCS). Fields that are not known are not written. Internal to the
// compressed output.

#include <QString>
#include <optional>

#include "compressed/Compressor.h"
#include "compressed/Loudness.h"

namespace compressed {

// Writes the track's tags into `path`, a file of `format` (whatever its name ends with),
// with its track gain when given. False with `error` set when the file could not be
// written.
bool WriteTags(const QString& path, TFormat format, const TTags& tags,
               const std::optional<TGain>& trackGain, QString* error);

// Adds (or replaces) the album gain in a tagged file, leaving the other tags as they are.
bool WriteAlbumGain(const QString& path, TFormat format, const TGain& albumGain, QString* error);

} // namespace compressed
