#include "run/WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/Frame.h"

namespace {

// The folder's name starts with a dot, so that file managers and players pass it over.
const char* const FolderTemplate = "/.corvelle-waves-XXXXXX";
const QByteArray FolderPrefix = QByteArrayLiteral(".corvelle-waves-");
// mkdtemp's six letters and digits.
constexpr int FolderTail = 6;
// A run writes to its waves all the time: one untouched for this long is no run's.
constexpr time_t StaleSeconds = 3600;

bool IsWorkFolderName(const char* name) {
    const QByteArray n(name);
    if (n.size() != FolderPrefix.size() + FolderTail || !n.startsWith(FolderPrefix)) return false;
    for (char c : n.mid(FolderPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Removes the old files of ours in the working folder `dir` and then the folder, which only
// goes when nothing else was in it.
bool SweepWorkFolder(const QByteArray& dir, time_t stale) {
    DIR* d = opendir(dir.constData());
    if (!d) return false;
    std::vector<QByteArray> waves;
    bool others = false;
    while (const dirent* entry = readdir(d)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray full = dir + '/' + name;
        struct stat st {};
        if (lstat(full.constData(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_mtime < stale)
            waves.push_back(full);
        else
            others = true;
    }
    closedir(d);
    // One file still written to means the folder is a running Corvelle's: leave all of it.
    if (others) return false;
    for (const QByteArray& wave : waves)
        unlink(wave.constData());
    return rmdir(dir.constData()) == 0;
}

bool Exists(const QByteArray& path) {
    struct stat info {};
    return lstat(path.constData(), &info) == 0;
}

} // namespace

int SweepStaleWorkFolders(const QString& output) {
    const QByteArray folder = QFile::encodeName(output);
    DIR* d = opendir(folder.constData());
    if (!d) return 0;
    const time_t stale = time(nullptr) - StaleSeconds;
    std::vector<QByteArray> found;
    while (const dirent* entry = readdir(d)) {
        if (!IsWorkFolderName(entry->d_name)) continue;
        const QByteArray full = folder + '/' + entry->d_name;
        struct stat st {};
        if (lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            found.push_back(full);
    }
    closedir(d);
    int removed = 0;
    for (const QByteArray& dir : found)
        if (SweepWorkFolder(dir, stale)) ++removed;
    return removed;
}

int MoveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a link cannot replace either.
    if (link(source.constData(), target.constData()) == 0) {
        unlink(source.constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // FAT has no links: look first, and rename; only a file made in between could be lost.
    if (Exists(target)) return EEXIST;
    return rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

QString TWorkFolders::For(const QString& output, QString* error) {
    const QString key = QDir::cleanPath(QDir(output).absolutePath());
    const auto known = FFolders.find(key);
    if (known != FFolders.end() && QFileInfo(known->second).isDir()) return known->second;
    // mkdtemp makes a folder that was not there, for this user alone.
    QByteArray path = QFile::encodeName(key) + FolderTemplate;
    if (!mkdtemp(path.data())) {
        if (error) *error = QString::fromLocal8Bit(strerror(errno));
        return {};
    }
    const QString folder = QFile::decodeName(path);
    FFolders[key] = folder;
    return folder;
}

bool TWorkFolders::Holds(const QString& path) const {
    const QString folder = QFileInfo(path).absolutePath();
    for (const auto& entry : FFolders)
        if (entry.second == folder) return true;
    return false;
}

QString TWorkFolders::Surface(const QString& path) {
    const QFileInfo wave(path);
    const QString folder = wave.absolutePath();
    for (const auto& [output, work] : FFolders) {
        if (work != folder) continue;
        const QString name = wave.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        QString target = name;
        for (int n = 2;; ++n) {
            const int error = MoveWithoutReplacing(path, JoinPath(output, target));
            if (error == 0) return JoinPath(output, target);
            if (error != EEXIST) return path;
            target =
                stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        }
    }
    return path;
}

std::vector<std::pair<QString, QString>> TWorkFolders::Settle() {
    std::vector<std::pair<QString, QString>> moved;
    for (auto it = FFolders.begin(); it != FFolders.end();) {
        const QDir work(it->second);
        for (const QString& file : work.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = work.filePath(file);
            const QString now = Surface(path);
            if (now != path) moved.emplace_back(path, now);
        }
        // Only an empty folder goes; one that still holds something is tried again later.
        if (!work.exists() || QDir().rmdir(it->second))
            it = FFolders.erase(it);
        else
            ++it;
    }
    return moved;
}
