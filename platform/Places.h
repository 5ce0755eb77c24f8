#pragma once

// Where this program may write. One answer to "can this user write here", asked of the system
// as the user who runs the program, and one rule for what an installed program is.

#include <QString>

namespace platform {

// Can this user make files in Folder (write and search access with the effective ids; a
// read-only mount says no even to root)?
bool CanWriteFolder(const QString& folder);

// Does the program file belong to an install rather than a build tree? Installed: its folder
// is the install's program folder that the build was configured with (<prefix>/bin), or a
// folder named bin with share/corvelle beside it, as `cmake --install` lays them out; a
// folder holding CMakeCache.txt is a build tree and never an install.
bool IsInstalledProgram(const QString& programFile);

// The program's folder, with a trailing separator, when files may be kept beside the
// program: a build tree or a portable copy that this user can write to. Empty for an
// installed program, whoever runs it, and for a folder this user cannot write to.
QString FolderBesideProgram(const QString& programFile);

// The program's data folder in the user's data home: $XDG_DATA_HOME/Velmora
// (~/.local/share/Velmora when that is unset or not absolute).
QString UserDataFolder();

// The user's music folder, with a trailing separator: what `xdg-user-dir MUSIC` names when it
// names an existing folder other than home, else ~/Music when it exists, else home.
QString UserMusicFolder();

// The system's temporary folder ($TMPDIR, /tmp) when this user can write there, else /tmp.
QString UserTempFolder();

} // namespace platform
