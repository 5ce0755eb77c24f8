#include "cli/AudioFiles.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

bool IsPlaylistName(const QString& path) {
    return files::IsPlaylistFileName(QFileInfo(path).fileName());
}

std::vector<files::FileRow> RowsOfArguments(const QStringList& arguments) {
    std::vector<files::FileRow> rows;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        if (info.isDir()) {
            for (const QString& path : files::AudioFilesOf(info.absoluteFilePath()))
                rows.push_back(files::ProbeFile(path));
            continue;
        }
        if (info.isFile() && IsPlaylistName(argument)) {
            QString why;
            const std::vector<files::PlaylistEntry> entries =
                files::ReadPlaylistFile(info.absoluteFilePath(), &why);
            if (!why.isEmpty()) {
                files::FileRow row;
                row.Path = info.absoluteFilePath();
                row.Name = info.completeBaseName();
                row.Problem = why;
                rows.push_back(row);
                continue;
            }
            for (const files::PlaylistEntry& entry : entries) {
                rows.push_back(files::ProbeFile(entry.Path, entry.Name));
                if (entry.Blank) rows.back().Name.clear();
            }
            continue;
        }
        rows.push_back(files::ProbeFile(argument));
    }
    return rows;
}

std::vector<files::FileRow> PlayableRows(const std::vector<files::FileRow>& rows) {
    std::vector<files::FileRow> playable;
    for (const files::FileRow& row : rows)
        if (row.Readable() && row.Frames > 0) playable.push_back(row);
    return playable;
}

} // namespace cli
