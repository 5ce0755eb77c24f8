#include "cli/AudioFiles.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

// A playlist this large is no list of a tape's songs, as the audio files window holds.
constexpr qint64 MaxPlaylistBytes = 4 << 20;

} // namespace

bool IsPlaylistName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8");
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
            QFile list(argument);
            if (!list.open(QIODevice::ReadOnly)) {
                files::FileRow row;
                row.Path = info.absoluteFilePath();
                row.Name = info.completeBaseName();
                row.Problem = list.errorString();
                rows.push_back(row);
                continue;
            }
            for (const files::PlaylistEntry& entry :
                 files::ReadPlaylist(list.read(MaxPlaylistBytes), info.absolutePath())) {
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
