#include "platform/ShellXdg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QTextStream>
#include <QUrl>

#include "platform/Places.h"

namespace platform {

namespace {

// group -> key -> raw value; the first of repeated keys counts.
using IniGroups = QHash<QString, QHash<QString, QString>>;

IniGroups ReadIni(const QString& path) {
    IniGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty()) continue;
        QHash<QString, QString>& keys = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// The desktop IDs that a group lists for any of `types` (MIME types ignore letter case).
QStringList Listed(const IniGroups& ini, const QString& group, const QStringList& types) {
    QStringList ids;
    const auto g = ini.constFind(group);
    if (g == ini.constEnd()) return ids;
    for (auto it = g->constBegin(); it != g->constEnd(); ++it) {
        if (!types.contains(it.key().toLower())) continue;
        for (const QString& id : it.value().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty()) ids << trimmed;
        }
    }
    return ids;
}

// The file of desktop ID "foo-bar.desktop" under one applications folder: foo-bar.desktop
// itself, or foo/bar.desktop, the ID's dashes standing for sub-folders.
QString FindDesktopFile(const QString& folder, const QString& id) {
    const QString direct = folder + QLatin1Char('/') + id;
    if (QFileInfo(direct).isFile()) return direct;
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        const QString sub = folder + QLatin1Char('/') + id.left(dash);
        if (!QFileInfo(sub).isDir()) continue;
        const QString found = FindDesktopFile(sub, id.mid(dash + 1));
        if (!found.isEmpty()) return found;
    }
    return {};
}

// The first entry found for an ID decides, so a hidden one in the user's folder removes the
// system's entry of that name.
bool CanRun(const QString& id, const QStringList& applicationFolders) {
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/'))) return false;
    for (const QString& folder : applicationFolders) {
        const QString path = FindDesktopFile(folder, id);
        if (path.isEmpty()) continue;
        const QHash<QString, QString> entry = ReadIni(path).value(QStringLiteral("Desktop Entry"));
        if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return false;
        return !entry.value(QStringLiteral("Exec")).isEmpty();
    }
    return false;
}

QString EnvFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Relative entries are invalid by the base directory rules and are skipped.
QStringList EnvFolders(const char* name, const QStringList& fallback) {
    QStringList folders;
    for (const QString& entry :
         qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry)) folders << QDir::cleanPath(entry);
    return folders.isEmpty() ? fallback : folders;
}

class XdgShell : public Shell {
public:
    QString TempFolder() override { return UserTempFolder(); }

    bool HasOpenCommand(const QString& extension) override {
        const QString type = MimeTypeForExtension(extension);
        return !type.isEmpty() && HasMimeHandler(type, XdgFoldersFromEnvironment());
    }

    bool OpenUrl(const QString& url) override {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
        return QDesktopServices::openUrl(parsed);
    }

    bool MailAvailable() override {
        return HasMimeHandler(QStringLiteral("x-scheme-handler/mailto"),
                              XdgFoldersFromEnvironment());
    }

    bool SendMail(const QString& address) override {
        const std::optional<QString> url = MailtoUrl(address);
        return url && QDesktopServices::openUrl(QUrl(*url, QUrl::StrictMode));
    }
};

} // namespace

XdgFolders XdgFoldersFromEnvironment() {
    const QString home = QDir::homePath();
    XdgFolders folders;
    folders.ConfigDirs << EnvFolder("XDG_CONFIG_HOME", home + QLatin1String("/.config"))
                       << EnvFolders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    folders.DataDirs << EnvFolder("XDG_DATA_HOME", home + QLatin1String("/.local/share"))
                     << EnvFolders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"),
                                                     QStringLiteral("/usr/share")});
    for (const QString& name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!name.contains(QLatin1Char('/'))) folders.Desktops << name.toLower();
    return folders;
}

QString MimeTypeForExtension(const QString& extension) {
    QString suffix = extension.trimmed();
    if (!suffix.startsWith(QLatin1Char('.'))) suffix.prepend(QLatin1Char('.'));
    if (suffix.size() < 2 || suffix.contains(QLatin1Char('/'))) return {};
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QLatin1Char('x') + suffix, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

bool HasMimeHandler(const QString& mimeType, const XdgFolders& folders) {
    QStringList types{mimeType.toLower()};
    const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
    if (known.isValid()) {
        types << known.name().toLower();
        for (const QString& alias : known.aliases())
            types << alias.toLower();
    }

    QStringList applicationFolders;
    for (const QString& data : folders.DataDirs)
        applicationFolders << data + QLatin1String("/applications");

    // In order of precedence: each folder's defaults and added associations, except those
    // that a folder before it removed; last the types the desktop entries list themselves.
    QStringList levels = folders.ConfigDirs + applicationFolders;
    QSet<QString> removed;
    QStringList candidates;
    const auto take = [&](const QStringList& ids) {
        for (const QString& id : ids)
            if (!removed.contains(id)) candidates << id;
    };
    for (const QString& level : levels) {
        for (const QString& desktop : folders.Desktops)
            take(Listed(
                ReadIni(level + QLatin1Char('/') + desktop + QLatin1String("-mimeapps.list")),
                QStringLiteral("Default Applications"), types));
        const IniGroups list = ReadIni(level + QLatin1String("/mimeapps.list"));
        take(Listed(list, QStringLiteral("Default Applications"), types));
        take(Listed(list, QStringLiteral("Added Associations"), types));
        if (applicationFolders.contains(level))
            take(Listed(ReadIni(level + QLatin1String("/defaults.list")),
                        QStringLiteral("Default Applications"), types));
        for (const QString& id : Listed(list, QStringLiteral("Removed Associations"), types))
            removed.insert(id);
    }
    for (const QString& folder : applicationFolders)
        take(Listed(ReadIni(folder + QLatin1String("/mimeinfo.cache")),
                    QStringLiteral("MIME Cache"), types));

    for (const QString& id : candidates)
        if (CanRun(id, applicationFolders)) return true;
    return false;
}

std::optional<QString> MailtoUrl(const QString& address) {
    const QString text = address.trimmed();
    if (text.count(QLatin1Char('@')) != 1 || text.startsWith(QLatin1Char('@')) ||
        text.endsWith(QLatin1Char('@')))
        return std::nullopt;
    for (QChar c : text) {
        // A second recipient (',' ';'), headers ('?' '&') or broken lines would change the mail.
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('?') ||
            c == QLatin1Char('&') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            return std::nullopt;
    }
    return QLatin1String("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(text, "@+"));
}

std::unique_ptr<Shell> CreateXdgShell() {
    return std::make_unique<XdgShell>();
}

} // namespace platform
