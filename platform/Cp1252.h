#pragma once

// Windows-1252, the code page of text stored by the program's Windows ancestors and of many
// Windows-made files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace platform {

// Each byte as its Windows-1252 character; the five bytes the code page leaves undefined keep
// their C1 code.
QString DecodeCp1252(QByteArrayView bytes);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int Cp1252Byte(char16_t c);

// The text in Windows-1252; nothing when a character has no byte there.
std::optional<QByteArray> EncodeCp1252(QStringView text);

} // namespace platform
