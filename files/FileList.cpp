#include "files/FileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "files/AudioDecoder.h"
#include "platform/Places.h"
#include "widgets/SortGrid.h"

using namespace Qt::Literals::StringLiterals;

namespace files {

FileRow ProbeFile(const QString& path, const QString& name) {
    FileRow row;
    if (IsStreamPath(path)) {
        row.Path = path;
        row.Problem = u"streams are not played"_s;
        row.Name = name.isEmpty() ? path : name;
        return row;
    }
    const QFileInfo info(path);
    row.Path = info.absoluteFilePath();
    if (info.exists()) {
        row.Bytes = info.size();
        row.Modified = info.lastModified();
    }
    QString why;
    if (const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(row.Path, &why))
        row.Frames = decoder->Frames();
    else
        row.Problem = why;
    row.Name = !name.isEmpty() ? name : row.Readable() ? DisplayName(row.Path) : FileName(row.Path);
    return row;
}

bool Unchanged(const FileRow& row) {
    if (IsStreamPath(row.Path)) return true;
    const QFileInfo info(row.Path);
    if (!info.exists()) return row.Bytes < 0;
    return info.size() == row.Bytes && info.lastModified() == row.Modified;
}

QString FileName(const QString& path) {
    return IsStreamPath(path) ? path : QFileInfo(path).completeBaseName();
}

bool IsPlaylistFileName(const QString& fileName) {
    static const QStringList known = {u"m3u"_s, u"m3u8"_s, u"pls"_s};
    return known.contains(QFileInfo(fileName).suffix().toLower());
}

std::vector<PlaylistEntry> ReadPlaylistFile(const QString& path, QString* why) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return {};
    }
    // Cut short, the list would lose its last entries, or keep half a path, when written back.
    if (in.size() > MaxPlaylistBytes) {
        *why = u"it is larger than %1 MB"_s.arg(MaxPlaylistBytes >> 20);
        return {};
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *why = in.errorString();
        return {};
    }
    const PlaylistFinder beside = [](const QString& folder, const QString& listed) {
        QString ignored;
        return platform::FindSheetFile(QDir(folder), listed, &ignored);
    };
    return ReadPlaylist(bytes, QFileInfo(path).absolutePath(), beside);
}

bool IsAudioFileName(const QString& fileName) {
    static const QStringList known = {u"wav"_s,  u"wave"_s, u"flac"_s, u"ogg"_s,  u"oga"_s,
                                      u"opus"_s, u"mp3"_s,  u"aif"_s,  u"aiff"_s, u"aifc"_s,
                                      u"au"_s,   u"snd"_s,  u"caf"_s,  u"w64"_s,  u"rf64"_s};
    return known.contains(QFileInfo(fileName).suffix().toLower());
}

QStringList AudioFilesOf(const QString& folder) {
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Readable | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !IsAudioFileName(n); }),
                names.end());
    // As the grids order their rows: runs of digits by their value, so "9" before "10".
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return widgets::CompareCellTexts(a, b, Qt::CaseInsensitive) < 0;
    });
    QStringList paths;
    for (const QString& name : names)
        paths << dir.absoluteFilePath(name);
    return paths;
}

QStringList DroppedPaths(const QStringList& localFiles) {
    QStringList paths;
    for (const QString& file : localFiles) {
        if (file.isEmpty()) continue;
        const QFileInfo info(file);
        if (info.isDir())
            paths << AudioFilesOf(info.absoluteFilePath());
        else
            paths << info.absoluteFilePath();
    }
    return paths;
}

QString PlaylistFileName() {
    return platform::UserDataFolder() + u"/Corvelle.m3u8"_s;
}

namespace {

// The rows' files laid end to end, each starting on a sector of its own. One decoder is
// open at a time: play goes through the files in order.
class FilesImage final : public platform::DiscImage {
public:
    explicit FilesImage(std::vector<FileRow> rows) : FRows(std::move(rows)) {
        qint64 at = 0;
        for (size_t i = 0; i < FRows.size(); ++i) {
            FTracks.push_back({int(i) + 1, at, FRows[i].Sectors()});
            at += FRows[i].Sectors();
        }
        FLeadOut = at;
    }
    const std::vector<platform::ImageTrack>& Tracks() const override { return FTracks; }
    qint64 LeadOut() const override { return FLeadOut; }
    QString Name() const override { return u"audio files"_s; }

    bool Read(qint64 lsn, qint64 count, char* buffer, QString* error) override {
        const std::lock_guard lock(FMutex);
        if (lsn < 0 || count < 0 || lsn > FLeadOut - count) {
            if (error)
                *error = u"%1 sectors from sector %2 are not on the disc"_s.arg(count).arg(lsn);
            return false;
        }
        while (count > 0) {
            auto track = std::upper_bound(
                FTracks.begin(), FTracks.end(), lsn,
                [](qint64 at, const platform::ImageTrack& t) { return at < t.Start; });
            const size_t index = size_t(track - FTracks.begin()) - 1;
            const platform::ImageTrack& t = FTracks[index];
            const qint64 skip = lsn - t.Start;
            const qint64 n = std::min(count, t.Sectors - skip);
            if (!ReadTrack(index, skip, n, buffer, error)) return false;
            buffer += n * SectorBytes;
            lsn += n;
            count -= n;
        }
        return true;
    }

private:
    bool ReadTrack(size_t index, qint64 skip, qint64 count, char* buffer, QString* error) {
        const FileRow& row = FRows[index];
        auto fail = [&](const QString& what) {
            if (error) *error = what;
            FDecoder.reset();
            return false;
        };
        if (!FDecoder || FOpen != index) {
            FDecoder.reset();
            QString why;
            FDecoder = AudioDecoder::Open(row.Path, &why);
            if (!FDecoder) return fail(QFileInfo(row.Path).fileName() + u": "_s + why);
            if (FDecoder->Frames() < row.Frames)
                return fail(QFileInfo(row.Path).fileName() +
                            u": has become shorter since it was listed"_s);
            FOpen = index;
        }
        const qint64 frame = skip * 588;
        const qint64 wanted = count * 588;
        const qint64 held = std::clamp<qint64>(row.Frames - frame, 0, wanted);
        auto* out = reinterpret_cast<qint16*>(buffer);
        if (held > 0) {
            if (!FDecoder->Seek(frame)) return fail(FDecoder->Error());
            for (qint64 done = 0; done < held;) {
                const qint64 got = FDecoder->Read(out + 2 * done, held - done);
                if (got <= 0)
                    return fail(got < 0 ? FDecoder->Error()
                                        : QFileInfo(row.Path).fileName() +
                                              u": has become shorter since it was listed"_s);
                done += got;
            }
        }
        std::memset(buffer + held * 4, 0, size_t((wanted - held) * 4));
        return true;
    }

    std::vector<FileRow> FRows;
    std::vector<platform::ImageTrack> FTracks;
    qint64 FLeadOut = 0;
    std::mutex FMutex;
    std::unique_ptr<AudioDecoder> FDecoder;
    size_t FOpen = 0;
};

} // namespace

std::unique_ptr<platform::DiscImage> MakeFilesImage(const std::vector<FileRow>& rows) {
    std::vector<FileRow> readable;
    for (const FileRow& row : rows)
        if (row.Readable() && row.Frames > 0) readable.push_back(row);
    return std::make_unique<FilesImage>(std::move(readable));
}

} // namespace files
