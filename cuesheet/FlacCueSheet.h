#pragma once

// The sheet inside an image copy's FLAC file, so that players show its tracks: a CUESHEET
// metadata block (the audio tracks' places in the file in samples, their indexes, ISRC and
// pre-emphasis flag, the disc's catalogue number) and the sheet's text as a CUESHEET tag.

#include <QByteArray>
#include <QString>

#include "cuesheet/RipSheet.h"

namespace cuesheet {

// Puts both into the FLAC file at `path`, an image copy of `disc` (its audio from
// ImageRangeOf), in place of any it held; the file is rewritten in place where its padding has
// room. `sheetText` is the image's sheet naming the file itself (ImageSheet). False, with
// `error` saying why, when the file is no FLAC file or cannot be written, or the disc's table
// cannot be a CD's cue sheet.
bool EmbedCueSheet(const QString& path, const SheetDisc& disc, const QByteArray& sheetText,
                   QString* error = nullptr);

} // namespace cuesheet
