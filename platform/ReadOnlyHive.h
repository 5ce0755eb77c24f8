#pragma once

// The settings as a command of the command line sees them: read like the windows read them,
// and never written, so that a command leaves the settings file as it found it.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "platform/SettingsHive.h"

namespace platform {

// `hive` read as it is; a value written through a key is read back through that key until
// it is closed, and closing writes nothing.
std::unique_ptr<SettingsHive> CreateReadOnlyHive(std::unique_ptr<SettingsHive> hive);

// The section `section` of the key `keyPath` as the settings file `file` holds it (the one a
// command is given in place of the windows' own); every other key and section is empty.
// Read only, as above. A file that cannot be read is reported by ReadError().
std::unique_ptr<SettingsHive> CreateSectionFileHive(const QString& file, const QString& keyPath,
                                                    const QString& section);

// Reads a settings file as the hive does: nothing, with `error` saying why, when it cannot be
// read (missing, not a file, too large).
std::optional<QByteArray> ReadSettingsFile(const QString& file, QString* error);

} // namespace platform
