#pragma once

// CD-Text as a disc carries it in its lead-in and a CD-Text file beside a CUE sheet holds it:
// packs of 18 bytes, each a type (title, performer ...), the track its text starts with, a
// sequence number, its block (one per language) and character position, 12 bytes of text and
// a CRC. Only bytes in, values out; needs nothing but Qt Core and the code page decoder, so
// the fuzz build links it alone.

#include <QByteArrayView>
#include <QtGlobal>

#include "platform/CDContents.h"

namespace platform {

constexpr int CDTextPackBytes = 18;

// The titles, performers and songwriters of one language block: the lowest-numbered block
// that has a title or a performer. Tracks[i] is the track the CD-Text numbers i + 1, as the
// disc numbers its tracks. Packs whose CRC is wrong are left out (a CRC of zero counts as
// none written), and so is the text they cut short; where no pack's CRC is right, the CRCs
// count for nothing. The bytes may begin with the 4-byte
// header that a drive puts in front of the packs and end in a stray byte. Nothing when they
// hold no text.
CDText ReadCDTextPacks(QByteArrayView bytes);

// The CRC of a pack's first 16 bytes, as its last two carry it (big-endian).
quint16 CDTextPackCrc(const unsigned char* pack);

} // namespace platform
