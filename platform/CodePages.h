#pragma once

// Text in the code pages of Windows machines of every language, as files made there hold it:
// a detector's guess at the code page, and decoding through the C library's iconv. Needs
// nothing of Qt but Core, so the fuzz build links it beside the CUE sheet reader.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace platform {

// The code page the bytes look to be in, in iconv's spelling ("WINDOWS-1251", "SHIFT_JIS");
// "ASCII" or "UTF-8" for text of those; empty when the detector cannot tell.
QByteArray DetectCodePage(QByteArrayView bytes);

// The Windows code page that a detector's answer `detected` (upper case, as DetectCodePage
// gives it) stands for in `bytes`: the larger Windows page of an ISO or standard set; for a
// Latin-script answer, Windows-1252 unless the reading of another Windows Latin page is
// clearly better (see the source). Other answers as they stand.
QByteArray WindowsCodePage(QByteArrayView bytes, const QByteArray& detected);

// The bytes as text of the code page `name`, an iconv name; nothing when iconv does not know
// the code page or the bytes are not text of it.
std::optional<QString> DecodeCodePage(QByteArrayView bytes, const char* name);

} // namespace platform
