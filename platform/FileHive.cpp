#include "platform/FileHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFormat.h"
#include "platform/SettingsHive.h"

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// MaxSectionBytes is far beyond any section the program writes. A bigger "file" is a
// mistake (or a link to a device that never ends) and is refused rather than read into memory.
constexpr qsizetype ReadChunk = 64 * 1024;

QString Problem(const QString& path, const QString& text) {
    return path + u": "_s + text;
}

QString SystemProblem(const QString& path, int error) {
    return Problem(path, qt_error_string(error));
}

// A part of a key path or a section name that stays one folder or file below its parent.
bool SafeComponent(const QString& part) {
    return !part.isEmpty() && part != u"." && part != u".." && !part.contains(u'/') &&
           !part.contains(QChar(u'\0'));
}

// "SOFTWARE\Velmora\Sub" is <root>/Velmora/Sub. Every key lives below SOFTWARE, as the
// program's keys do; anything else would put sections straight into the configuration home.
std::optional<QString> KeyFolder(const QString& root, const QString& keyPath) {
    const QStringList parts = keyPath.split(u'\\');
    if (parts.size() < 2 || parts.front().compare(u"SOFTWARE", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString folder = root;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!SafeComponent(parts[i])) return std::nullopt;
        folder += u'/' + parts[i];
    }
    return folder;
}

// Reads a whole section file into `bytes`. A missing file or folder is an empty section.
bool ReadSectionFile(const QString& path, QByteArray& bytes, QString& error) {
    const FileHiveCalls& io = HiveFileCalls();
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a pipe in the file's place reads as empty instead of hanging.
    const int fd = io.Open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        const int failure = errno;
        if (failure == ENOENT || failure == ENOTDIR) return true;
        error = SystemProblem(path, failure);
        return false;
    }
    for (;;) {
        const qsizetype at = bytes.size();
        if (at > MaxSectionBytes) {
            error = Problem(path, QStringLiteral("too large for a settings file"));
            break;
        }
        bytes.resize(at + ReadChunk);
        const ssize_t n = io.Read(fd, bytes.data() + at, ReadChunk);
        const int failure = errno;
        bytes.resize(at + std::max<ssize_t>(n, 0));
        if (n > 0) continue;
        if (n == 0) break;
        if (failure == EINTR) continue;
        error = SystemProblem(path, failure);
        break;
    }
    // Closing a file that was only read cannot lose anything.
    io.Close(fd);
    if (!error.isEmpty()) bytes.clear();
    return error.isEmpty();
}

bool WriteAll(const FileHiveCalls& io, int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = io.Write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += n;
    }
    return true;
}

// Creates a folder and its missing parents, as "mkdir -p" does.
bool MakeFolders(const QString& folder, QString& error) {
    const FileHiveCalls& io = HiveFileCalls();
    const QString clean = QDir::cleanPath(folder);
    for (qsizetype slash = clean.indexOf(u'/', 1);; slash = clean.indexOf(u'/', slash + 1)) {
        const QString prefix = slash < 0 ? clean : clean.first(slash);
        if (io.Mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST) {
            error = SystemProblem(prefix, errno);
            return false;
        }
        if (slash < 0) return true;
    }
}

// Replaces a section file in one step: the new text goes to a temporary file beside it,
// is flushed to the disk and renamed over the old one, so a crash or a full disk leaves
// either the old file or the new one, never a part of either.
bool WriteSectionFile(const QString& folder, const QString& path, const QByteArray& bytes,
                      QString& error) {
    if (!MakeFolders(folder, error)) return false;
    const FileHiveCalls& io = HiveFileCalls();

    // A settings file linked from elsewhere (a dotfile manager's) stays a link.
    QString target = path;
    if (const QFileInfo info(path); info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray nativeTarget = QFile::encodeName(target);
    mode_t mode = 0666;
    if (struct stat old; ::stat(nativeTarget.constData(), &old) == 0) mode = old.st_mode & 07777;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = nativeTarget + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) +
               ".tmp";
        fd = io.Open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = SystemProblem(path, errno);
        return false;
    }

    bool ok = WriteAll(io, fd, bytes) && io.Fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    // close() can report a write that failed late (NFS, quotas).
    if (io.Close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && io.Rename(temp.constData(), nativeTarget.constData()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        io.Unlink(temp.constData());
        error = SystemProblem(path, failure);
        return false;
    }

    // The rename itself reaches the disk with the folder. The new file is in place either
    // way, and some file systems refuse to flush a folder, so a failure here is no error.
    const QByteArray nativeFolder = QFile::encodeName(QFileInfo(target).path());
    if (const int dir = io.Open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        dir >= 0) {
        io.Fsync(dir);
        io.Close(dir);
    }
    return true;
}

class FileKey final : public SettingsKey {
public:
    FileKey(const QString& root, const QString& keyPath) {
        if (std::optional<QString> folder = KeyFolder(root, keyPath))
            FFolder = *folder;
        else
            Report(QStringLiteral("invalid settings key \"%1\"").arg(keyPath));
    }

    std::optional<QString> Read(const QString& section, const QString& name) override {
        const Section* loaded = Load(section);
        if (!loaded) return std::nullopt;
        for (const auto& [n, value] : loaded->Values)
            if (n == name) return value;
        return std::nullopt;
    }

    void Write(const QString& section, const QString& name, const QString& value) override {
        Section* loaded = Load(section);
        if (!loaded) return;
        if (!loaded->Readable) {
            // Writing would replace values this key never saw.
            loaded->Dropped = true;
            return;
        }
        for (auto& [n, old] : loaded->Values) {
            if (n != name) continue;
            if (old != value) {
                old = value;
                loaded->Changed = true;
            }
            return;
        }
        loaded->Values.emplace_back(name, value);
        loaded->Changed = true;
    }

    bool Close(QString* error) override {
        QStringList problems;
        for (auto& [name, section] : FSections) {
            if (section.Dropped) {
                problems += Problem(SectionPath(name),
                                    QStringLiteral("not written, since it could not be read"));
                section.Dropped = false;
            }
            if (!section.Changed) continue;
            const QByteArray bytes = FormatIni(name, section.Values);
            // Values kept from the file (other programs', or ours from an older start) can
            // bring it close to the limit; a file past it would never be read again.
            if (bytes.size() > MaxSectionBytes) {
                problems += Problem(SectionPath(name),
                                    QStringLiteral("not written, since it would be larger than "
                                                   "a settings file may be (%1 KiB)")
                                        .arg(MaxSectionBytes / 1024));
                continue;
            }
            QString problem;
            if (WriteSectionFile(FFolder, SectionPath(name), bytes, problem))
                section.Changed = false;
            else
                problems += problem;
        }
        if (error) *error = problems.join(u'\n');
        return problems.isEmpty();
    }

    bool ReadError(QString* error) const override {
        if (error) *error = FErrors.join(u'\n');
        return !FErrors.isEmpty();
    }

private:
    struct Section {
        IniValues Values;
        bool Readable = true; // false when the file exists but could not be read
        bool Changed = false;
        bool Dropped = false; // writes were refused since the file could not be read
    };

    QString SectionPath(const QString& section) const {
        return FFolder + u'/' + section + u".ini"_s;
    }

    // The section, read from its file on first use; nothing when the key or the section
    // name is refused.
    Section* Load(const QString& section) {
        if (FFolder.isEmpty()) return nullptr;
        if (const auto it = FSections.find(section); it != FSections.end()) return &it->second;
        if (!SafeComponent(section)) {
            Report(QStringLiteral("invalid settings section \"%1\"").arg(section));
            return nullptr;
        }
        Section& loaded = FSections[section];
        QByteArray bytes;
        QString problem;
        if (ReadSectionFile(SectionPath(section), bytes, problem))
            loaded.Values = ParseIni(bytes).Values;
        else {
            loaded.Readable = false;
            Report(problem);
        }
        return &loaded;
    }

    void Report(const QString& problem) {
        if (!FErrors.contains(problem)) FErrors += problem;
    }

    QString FFolder; // empty when the key path was refused
    std::map<QString, Section> FSections;
    QStringList FErrors;
};

// What WriteSectionFile writes before its rename: "<section>.ini.<hex>.tmp".
bool IsSectionTemporary(const QString& name) {
    static const QRegularExpression pattern(u"^.+\\.ini\\.[0-9a-f]{1,8}\\.tmp$"_s);
    return pattern.match(name).hasMatch();
}

class FileHive final : public SettingsHive {
public:
    explicit FileHive(const QString& root) : FRoot(root) {}
    std::unique_ptr<SettingsKey> Open(const QString& keyPath) override {
        return std::make_unique<FileKey>(FRoot, keyPath);
    }
    // Regular files of this user, in the key's own folder, by the name a write gives its
    // temporary file, untouched for StaleTemporarySeconds.
    void SweepLeftovers(const QString& keyPath) override {
        const std::optional<QString> folder = KeyFolder(FRoot, keyPath);
        if (!folder) return;
        const time_t stale = ::time(nullptr) - StaleTemporarySeconds;
        for (const QString& name : QDir(*folder).entryList(QDir::Files | QDir::Hidden)) {
            if (!IsSectionTemporary(name)) continue;
            const QByteArray path = QFile::encodeName(*folder + u'/' + name);
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && st.st_mtime < stale)
                HiveFileCalls().Unlink(path.constData());
        }
    }

private:
    QString FRoot;
};

} // namespace

const FileHiveCalls& SystemFileHiveCalls() {
    static const FileHiveCalls calls = {
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        ::read,
        ::write,
        ::fsync,
        ::close,
        ::rename,
        ::unlink,
        ::mkdir,
    };
    return calls;
}

FileHiveCalls& HiveFileCalls() {
    static FileHiveCalls calls = SystemFileHiveCalls();
    return calls;
}

std::unique_ptr<SettingsHive> CreateFileHive(const QString& root) {
    return std::make_unique<FileHive>(root);
}

QString ConfigHome() {
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + u"/.config"_s);
}

} // namespace platform
