// Where the program writes: what an installed program is, the user's music folder, the
// temporary folder, and, run as another user than root (for whom every folder is writable),
// the catalogue and the default output folder of a program in folders that user cannot
// write to.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <optional>

#include "platform/Places.h"

namespace {

constexpr uid_t Nobody = 65534;

// Sets environment variables for a test and puts them back afterwards.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, value] : FSaved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void Set(const char* name, const QString& value) {
        if (!FSaved.count(name))
            FSaved[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        qputenv(name, QFile::encodeName(value));
    }

private:
    std::map<std::string, std::optional<QByteArray>> FSaved;
};

class PlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // others may look in, as the installs they stand for let them
        ASSERT_TRUE(QFile::setPermissions(
            FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                             QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    }
    QString At(const QString& relative) const { return FDir.filePath(relative); }
    QString Folder(const QString& relative) const {
        EXPECT_TRUE(QDir().mkpath(At(relative)));
        return At(relative);
    }
    QString File(const QString& relative, const QByteArray& text = {}) const {
        Folder(QFileInfo(relative).path());
        QFile f(At(relative));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return At(relative);
    }
    static void GiveToNobody(const QString& path) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
    }

    QTemporaryDir FDir;
};

TEST_F(PlacesTest, AnInstallIsAPrefixsBinBesideShareCorvelleAndNeverABuildTree) {
    const struct {
        const char* folder;
        std::vector<const char*> beside; // folders, or files when they have a dot
        bool installed;
    } cases[] = {
        {"usr/bin", {"usr/share/corvelle"}, true},
        {"opt/corvelle/bin", {"opt/corvelle/share/corvelle/demo"}, true},
        {"other/bin", {"other/share/else"}, false},
        {"portable", {}, false},
        {"build/release", {"build/release/CMakeCache.txt"}, false},
        {"pkg/bin", {"pkg/share/corvelle", "pkg/bin/CMakeCache.txt"}, false},
    };
    for (const auto& c : cases) {
        for (const char* b : c.beside) {
            if (QByteArray(b).contains('.'))
                File(QString::fromLatin1(b));
            else
                Folder(QString::fromLatin1(b));
        }
        const QString program = File(QString::fromLatin1(c.folder) + QStringLiteral("/Corvelle"));
        EXPECT_EQ(platform::IsInstalledProgram(program), c.installed) << c.folder;
        // an installed program keeps nothing beside itself even for a user who could write
        // there; a build tree or a portable copy does when this user can
        EXPECT_EQ(platform::FolderBesideProgram(program),
                  c.installed ? QString() : At(QString::fromLatin1(c.folder)) + u'/')
            << c.folder;
    }
    const QString configured = QStringLiteral(CORVELLE_INSTALL_BINDIR "/Corvelle");
    EXPECT_TRUE(platform::IsInstalledProgram(configured));
    EXPECT_TRUE(platform::FolderBesideProgram(configured).isEmpty());
}

TEST_F(PlacesTest, TheMusicFolderIsWhatXdgUserDirNamesElseMusicElseHome) {
    const QString home = Folder(QStringLiteral("home"));
    Folder(QStringLiteral("home/Songs"));
    Environment env;
    env.Set("HOME", home);
    const struct {
        std::optional<QString> answer; // what the tool prints; none: there is no such tool
        bool music;                    // ~/Music exists
        QString expected;
    } cases[] = {
        {home + QStringLiteral("/Songs"), true, home + QStringLiteral("/Songs/")},
        {home + QStringLiteral("/Songs/"), false, home + QStringLiteral("/Songs/")},
        {QString(), true, home + QStringLiteral("/Music/")},
        {std::nullopt, true, home + QStringLiteral("/Music/")},
        {std::nullopt, false, home + u'/'},
        {home, true, home + QStringLiteral("/Music/")}, // no music folder set
        {home, false, home + u'/'},
        {home + QStringLiteral("/Gone"), true, home + QStringLiteral("/Music/")},
        {QStringLiteral("Songs"), false, home + u'/'},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString bin = Folder(QStringLiteral("bin%1").arg(++n));
        if (c.answer) {
            const QString tool =
                File(QStringLiteral("bin%1/xdg-user-dir").arg(n),
                     "#!/bin/sh\nprintf '%s\\n' '" + QFile::encodeName(*c.answer) + "'\n");
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner);
        }
        env.Set("PATH", bin);
        if (c.music)
            QDir().mkpath(home + QStringLiteral("/Music"));
        else
            QDir(home + QStringLiteral("/Music")).removeRecursively();
        EXPECT_EQ(platform::UserMusicFolder(), c.expected)
            << (c.answer ? c.answer->toStdString() : "no tool") << " music " << c.music;
    }
}

TEST_F(PlacesTest, ATemporaryFolderThatCannotBeWrittenGivesWayToTmp) {
    Environment env;
    env.Set("TMPDIR", At(QStringLiteral("gone")));
    EXPECT_EQ(platform::UserTempFolder(), QStringLiteral("/tmp"));
    env.Set("TMPDIR", Folder(QStringLiteral("temp")));
    EXPECT_EQ(platform::UserTempFolder(), At(QStringLiteral("temp")));
}

// The places as another user sees them: the child runs as nobody (through setpriv), for
// whom the folders of an install, of a copy owned by root and of a build tree owned by root
// are not writable, even where their owner may write.
TEST_F(PlacesTest, AnotherUserKeepsNothingBesideAProgramItCannotWriteTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a child as another user needs root";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is not installed";

    const QString installed = File(QStringLiteral("usr/bin/Corvelle"));
    Folder(QStringLiteral("usr/share/corvelle"));
    const QString portable = File(QStringLiteral("portable/Corvelle"));
    const QString mine = File(QStringLiteral("mine/Corvelle"));
    GiveToNobody(At(QStringLiteral("mine")));
    const QString tree = File(QStringLiteral("build/Corvelle"));
    File(QStringLiteral("build/CMakeCache.txt"));
    const QString home = Folder(QStringLiteral("home"));
    Folder(QStringLiteral("home/Music"));
    GiveToNobody(home);
    GiveToNobody(home + QStringLiteral("/Music"));
    const QString closedTemp = Folder(QStringLiteral("closed-temp"));
    const QString data = home + QStringLiteral("/.local/share");
    const QString inData = data + QStringLiteral("/Velmora/Corvelle.cds");
    const QString music = home + QStringLiteral("/Music/");

    const struct {
        const char* what;
        QString program, catalogue, output;
    } cases[] = {
        {"an installed program", installed, inData, music},
        {"a copy in a folder of root's that the owner may write", portable, inData, music},
        {"a copy in a folder of the user's own", mine, At(QStringLiteral("mine/Corvelle.cds")),
         At(QStringLiteral("mine/"))},
        {"a build tree of root's", tree, inData, music},
    };
    int n = 0;
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("TMPDIR"), closedTemp);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(setpriv,
                    {QStringLiteral("--reuid=%1").arg(Nobody),
                     QStringLiteral("--regid=%1").arg(Nobody), QStringLiteral("--clear-groups"),
                     QStringLiteral("--"), QStringLiteral(CORVELLE_PLACES_CHILD), c.program,
                     home + QStringLiteral("/sim%1").arg(++n)});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.what;
        ASSERT_EQ(child.exitCode(), 0)
            << c.what << ": " << child.readAllStandardError().toStdString();
        std::map<std::string, std::string> said;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) said[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
        }
        EXPECT_EQ(said["catalogue"], c.catalogue.toStdString()) << c.what;
        EXPECT_EQ(said["output"], c.output.toStdString()) << c.what;
        EXPECT_EQ(said["temp"], "/tmp") << c.what;
        // the names typed are kept
        EXPECT_EQ(said["stored"], "yes") << c.what;
        EXPECT_EQ(QFileInfo(c.catalogue).ownerId(), Nobody) << c.what;
    }
}

} // namespace
