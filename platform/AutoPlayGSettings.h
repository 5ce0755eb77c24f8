#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/AutoPlay.h"

namespace platform {

// The desktop's "ignore these kinds of media" list, changed through the gsettings program
// found at `program` (a name is looked up in PATH). Where the program or the setting is
// missing, suppressing and restoring do nothing.
std::unique_ptr<AutoPlay>
CreateGSettingsAutoPlay(const QString& program = QStringLiteral("gsettings"), int timeoutMs = 3000);

// A GVariant string array in its text form ("['a', \"it's\"]", "@as []"); nothing when the
// text is anything else.
std::optional<QStringList> ParseGVariantStringArray(const QString& text);

// The text form of a string array that gsettings reads back as the same strings.
QString PrintGVariantStringArray(const QStringList& items);

} // namespace platform
