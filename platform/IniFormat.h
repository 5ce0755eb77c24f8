#pragma once

// The text form of one settings section: a first line "[Section]", then one "name=value"
// line per value. These functions only turn bytes into values and back; FileHive.cpp does
// the files. They need nothing but Qt Core, so the fuzz build links them alone.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Values in the order they stand in the file; every name occurs once.
using IniValues = std::vector<std::pair<QString, QString>>;

struct IniSection {
    QString Name;     // from the first line; empty when that line is no section header
    IniValues Values; // a name given twice keeps its first place and its last value
    int Skipped = 0;  // lines that were not valid UTF-8 or not "name=value"
    bool operator==(const IniSection&) const = default;
};

// Escapes a backslash, line breaks and "=" in a value name.
QString EscapeIniName(const QString& name);
// Escapes a backslash and line breaks in a value; an "=" needs none, since a line is split
// at its first unescaped one.
QString EscapeIniValue(const QString& value);
// Undoes either escaping; nothing when a backslash starts no known escape.
std::optional<QString> UnescapeIni(QStringView text);

// Never fails: lines that are not valid UTF-8 or not of the form are skipped and counted.
// A UTF-8 byte order mark before the first line and a carriage return before each line
// break (a file saved by a Windows editor) are taken away.
IniSection ParseIni(const QByteArray& bytes);
QByteArray FormatIni(const QString& section, const IniValues& values);

} // namespace platform
