#include "platform/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ShellXdg.h"

namespace platform {

namespace {

QString WithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A folder as the system names it, links resolved, so that two names of one folder compare
// equal; the cleaned path when it does not exist.
QString Canonical(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// The folder xdg-user-dir names for MUSIC; empty when the tool is missing, fails or names
// nothing. It runs as a program with its argument, never through a shell of ours.
QString AskXdgUserDir() {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("MUSIC")}, QIODevice::ReadOnly);
    if (!tool.waitForStarted(2000)) return {};
    if (!tool.waitForFinished(2000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return {};
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    return QFile::decodeName(lines.value(0).trimmed());
}

} // namespace

bool CanWriteFolder(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) ==
           0;
}

bool IsInstalledProgram(const QString& programFile) {
    const QDir folder = QFileInfo(programFile).absoluteDir();
    if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt")))) return false;
    const QString here = Canonical(folder.path());
    if (here == Canonical(QStringLiteral(CORVELLE_INSTALL_BINDIR))) return true;
    return folder.dirName() == QLatin1String("bin") &&
           QFileInfo(folder.filePath(QStringLiteral("../share/corvelle"))).isDir();
}

QString FolderBesideProgram(const QString& programFile) {
    if (IsInstalledProgram(programFile)) return {};
    const QString folder = QFileInfo(programFile).absolutePath();
    return CanWriteFolder(folder) ? WithSeparator(folder) : QString();
}

QString UserDataFolder() {
    return XdgFoldersFromEnvironment().DataDirs.value(0) + QStringLiteral("/Velmora");
}

QString UserMusicFolder() {
    const QString home = QDir::homePath();
    const QString named = AskXdgUserDir();
    if (QDir::isAbsolutePath(named) && QFileInfo(named).isDir() &&
        Canonical(named) != Canonical(home))
        return WithSeparator(QDir::cleanPath(named));
    const QString music = QDir(home).filePath(QStringLiteral("Music"));
    if (QFileInfo(music).isDir()) return WithSeparator(music);
    return WithSeparator(home);
}

QString UserTempFolder() {
    const QString temp = QDir::tempPath();
    if (CanWriteFolder(temp)) return temp;
    return QStringLiteral("/tmp");
}

} // namespace platform
