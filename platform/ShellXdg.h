#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/Shell.h"

namespace platform {

// The folders of the XDG base directories, each list in order of precedence.
struct XdgFolders {
    QStringList ConfigDirs; // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
    QStringList DataDirs;   // $XDG_DATA_HOME, then $XDG_DATA_DIRS
    QStringList Desktops;   // $XDG_CURRENT_DESKTOP's names, in lower case
};

// The folders as the environment sets them, with the XDG defaults for unset variables.
XdgFolders XdgFoldersFromEnvironment();

// The MIME type of files with this extension (".htm"); empty when the extension is unknown.
QString MimeTypeForExtension(const QString& extension);

// Whether an installed application is associated with `mimeType` (or one of its aliases):
// the associations of mimeapps.list, defaults.list and mimeinfo.cache as the MIME
// applications rules combine them, naming a desktop entry that exists and can be run.
bool HasMimeHandler(const QString& mimeType, const XdgFolders& folders);

// The mailto: URL for one address; nothing when the text is not one plain address, so that
// no text can add recipients, headers or a body to the mail.
std::optional<QString> MailtoUrl(const QString& address);

// The desktop's shell: the XDG MIME defaults, the desktop's URL opener, the temporary folder
// this user can write to.
std::unique_ptr<Shell> CreateXdgShell();

} // namespace platform
