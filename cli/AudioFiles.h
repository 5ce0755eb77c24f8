#pragma once

// The audio files a command's arguments name, as the audio files source lists them.

#include <QString>
#include <QStringList>
#include <vector>

#include "files/FileList.h"

namespace cli {

// A playlist's file name: .m3u or .m3u8.
bool IsPlaylistName(const QString& path);

// The rows of FILE, FOLDER and PLAYLIST arguments in their order: a file as it is, a folder
// by its audio files in name order, a playlist by its entries with their names (a name the
// user cleared left cleared, so that the file is left out as in the windows). Each is probed
// as the audio files list probes it; what cannot be read keeps its problem. A playlist that
// cannot be read is a row of its own with the reason.
std::vector<files::FileRow> RowsOfArguments(const QStringList& arguments);

// The rows a run plays: readable, with audio in them.
std::vector<files::FileRow> PlayableRows(const std::vector<files::FileRow>& rows);

} // namespace cli
