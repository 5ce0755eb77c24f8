#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ShellXdg.h"

using platform::HasMimeHandler;
using platform::XdgFolders;

namespace {

// A user's and a system's configuration and data folders, each empty to begin with.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    void Write(const QString& relative, const QString& text) {
        const QString path = Path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    void App(const QString& relative, const QString& exec = QStringLiteral("viewer %f")) {
        Write(relative, QStringLiteral("[Desktop Entry]\nType=Application\nName=Viewer\nExec=") +
                            exec + QLatin1Char('\n'));
    }

    XdgFolders Folders() const {
        return {{Path(QStringLiteral("config")), Path(QStringLiteral("etc"))},
                {Path(QStringLiteral("data")), Path(QStringLiteral("usr"))},
                {QStringLiteral("xfce")}};
    }

    bool Html() const { return HasMimeHandler(QStringLiteral("text/html"), Folders()); }

private:
    QTemporaryDir FDir;
};

TEST_F(XdgTree, NothingAssociatedMeansNoHandler) {
    App(QStringLiteral("usr/applications/viewer.desktop"));
    EXPECT_FALSE(Html());
}

TEST_F(XdgTree, EachSourceOfAnAssociationCounts) {
    struct Case {
        const char* File;
        const char* Text;
    };
    const Case cases[] = {
        {"config/mimeapps.list", "[Default Applications]\ntext/html=viewer.desktop\n"},
        {"etc/mimeapps.list", "[Added Associations]\ntext/html=viewer.desktop;\n"},
        {"etc/xfce-mimeapps.list", "[Default Applications]\ntext/html=viewer.desktop\n"},
        {"usr/applications/defaults.list", "[Default Applications]\ntext/html=viewer.desktop\n"},
        {"usr/applications/mimeinfo.cache",
         "[MIME Cache]\ntext/html=other.desktop;viewer.desktop;\n"},
        {"data/applications/mimeapps.list",
         "# mine\n[Default Applications]\nText/HTML = viewer.desktop\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_TRUE(QDir(Path(QString())).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(Path(QString())));
        App(QStringLiteral("usr/applications/viewer.desktop"));
        Write(QString::fromLatin1(c.File), QString::fromLatin1(c.Text));
        EXPECT_TRUE(Html());
    }
}

TEST_F(XdgTree, RemovedAssociationHidesTheFoldersAfterIt) {
    App(QStringLiteral("usr/applications/viewer.desktop"));
    Write(QStringLiteral("usr/applications/mimeinfo.cache"),
          QStringLiteral("[MIME Cache]\ntext/html=viewer.desktop;\n"));
    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Removed Associations]\ntext/html=viewer.desktop;\n"));
    EXPECT_FALSE(Html());

    // Only folders after the one that removed it are affected: the user's own default wins.
    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Default Applications]\ntext/html=viewer.desktop\n"));
    Write(QStringLiteral("etc/mimeapps.list"),
          QStringLiteral("[Removed Associations]\ntext/html=viewer.desktop;\n"));
    EXPECT_TRUE(Html());
}

TEST_F(XdgTree, AssociationNeedsARunnableDesktopEntry) {
    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Default Applications]\ntext/html=viewer.desktop\n"));
    EXPECT_FALSE(Html()) << "desktop file missing";

    App(QStringLiteral("usr/applications/viewer.desktop"), QString());
    EXPECT_FALSE(Html()) << "empty Exec";

    App(QStringLiteral("usr/applications/viewer.desktop"));
    EXPECT_TRUE(Html());

    // The user's hidden entry of the same name deletes the system's one.
    Write(QStringLiteral("data/applications/viewer.desktop"),
          QStringLiteral("[Desktop Entry]\nHidden=true\nExec=viewer\n"));
    EXPECT_FALSE(Html()) << "hidden by the user";
}

TEST_F(XdgTree, DesktopIdDashesNameSubfolders) {
    App(QStringLiteral("usr/applications/kde/viewer.desktop"));
    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Default Applications]\ntext/html=kde-viewer.desktop\n"));
    EXPECT_TRUE(Html());

    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral("[Default Applications]\ntext/html=../applications/kde/viewer.desktop\n"));
    EXPECT_FALSE(Html()) << "an ID is a name, never a path";
}

TEST_F(XdgTree, MailHandlerIsTheMailtoScheme) {
    App(QStringLiteral("usr/applications/mail.desktop"), QStringLiteral("mailer %u"));
    EXPECT_FALSE(HasMimeHandler(QStringLiteral("x-scheme-handler/mailto"), Folders()));
    Write(QStringLiteral("usr/applications/mimeinfo.cache"),
          QStringLiteral("[MIME Cache]\nx-scheme-handler/mailto=mail.desktop;\n"));
    EXPECT_TRUE(HasMimeHandler(QStringLiteral("x-scheme-handler/mailto"), Folders()));
}

TEST(XdgMime, ExtensionsMapToTypes) {
    EXPECT_EQ(platform::MimeTypeForExtension(QStringLiteral(".htm")), QStringLiteral("text/html"));
    EXPECT_EQ(platform::MimeTypeForExtension(QStringLiteral(".HTML")), QStringLiteral("text/html"));
    EXPECT_EQ(platform::MimeTypeForExtension(QStringLiteral("wav")), QStringLiteral("audio/x-wav"));
    EXPECT_EQ(platform::MimeTypeForExtension(QStringLiteral(".corvelle-unknown")), QString());
    EXPECT_EQ(platform::MimeTypeForExtension(QString()), QString());
    EXPECT_EQ(platform::MimeTypeForExtension(QStringLiteral(".")), QString());
}

class XdgEnvironment : public XdgTree {
protected:
    void SetUp() override {
        XdgTree::SetUp();
        for (const char* name : kNames)
            FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    void TearDown() override {
        for (const Saved& s : FSaved) {
            if (s.Set)
                qputenv(s.Name, s.Value);
            else
                qunsetenv(s.Name);
        }
    }

    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME",     "XDG_CONFIG_DIRS",
                                             "XDG_DATA_HOME",       "XDG_DATA_DIRS",
                                             "XDG_CURRENT_DESKTOP", "HOME"};
    struct Saved {
        const char* Name;
        QByteArray Value;
        bool Set;
    };
    std::vector<Saved> FSaved;
};

TEST_F(XdgEnvironment, FoldersFollowTheBaseDirectoryRules) {
    qputenv("HOME", Path(QStringLiteral("home")).toUtf8());
    for (const char* name : kNames)
        if (qstrcmp(name, "HOME") != 0) qunsetenv(name);
    XdgFolders defaults = platform::XdgFoldersFromEnvironment();
    EXPECT_EQ(defaults.ConfigDirs,
              QStringList({Path(QStringLiteral("home/.config")), QStringLiteral("/etc/xdg")}));
    EXPECT_EQ(defaults.DataDirs,
              QStringList({Path(QStringLiteral("home/.local/share")),
                           QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
    EXPECT_TRUE(defaults.Desktops.isEmpty());

    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("XDG_CONFIG_DIRS", "/a:relative:/b/");
    qputenv("XDG_DATA_HOME", "/data");
    qputenv("XDG_DATA_DIRS", "::/share");
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    XdgFolders set = platform::XdgFoldersFromEnvironment();
    EXPECT_EQ(set.ConfigDirs, QStringList({Path(QStringLiteral("home/.config")),
                                           QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(set.DataDirs, QStringList({QStringLiteral("/data"), QStringLiteral("/share")}));
    EXPECT_EQ(set.Desktops, QStringList({QStringLiteral("ubuntu"), QStringLiteral("gnome")}));
}

TEST_F(XdgEnvironment, ShellAsksTheEnvironmentsFolders) {
    // The MIME database reads its own data once; make it do so before the folders move.
    ASSERT_EQ(platform::MimeTypeForExtension(QStringLiteral(".html")), QStringLiteral("text/html"));
    qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("etc")).toUtf8());
    qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
    qputenv("XDG_DATA_DIRS", Path(QStringLiteral("usr")).toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    auto shell = platform::CreateXdgShell();

    App(QStringLiteral("data/applications/viewer.desktop"));
    EXPECT_FALSE(shell->HasOpenCommand(QStringLiteral(".htm")));
    EXPECT_FALSE(shell->MailAvailable());
    Write(QStringLiteral("config/mimeapps.list"),
          QStringLiteral(
              "[Default "
              "Applications]\ntext/html=viewer.desktop\nx-scheme-handler/mailto=viewer.desktop\n"));
    EXPECT_TRUE(shell->HasOpenCommand(QStringLiteral(".htm")));
    EXPECT_TRUE(shell->HasOpenCommand(QStringLiteral(".html")));
    EXPECT_FALSE(shell->HasOpenCommand(QStringLiteral(".corvelle-unknown")));
    EXPECT_TRUE(shell->MailAvailable());
}

TEST(XdgMail, OnlyOnePlainAddressMakesAUrl) {
    EXPECT_EQ(platform::MailtoUrl(QStringLiteral("info@velmora.example")),
              QStringLiteral("mailto:info@velmora.example"));
    EXPECT_EQ(platform::MailtoUrl(QStringLiteral(" first.last+cd@velmora.example ")),
              QStringLiteral("mailto:first.last+cd@velmora.example"));
    EXPECT_EQ(platform::MailtoUrl(QStringLiteral("j%C3%A9@x.example")),
              QStringLiteral("mailto:j%25C3%25A9@x.example"));
    EXPECT_EQ(platform::MailtoUrl(QString::fromUtf8("jé@x.example")),
              QStringLiteral("mailto:j%C3%A9@x.example"));
    const char* rejected[] = {"",
                              "nobody",
                              "@x.example",
                              "a@",
                              "a@b@c",
                              "a@x.example?subject=hi",
                              "a@x.example&cc=b@y.example",
                              "a@x.example,b@y.example",
                              "a@x.example;b@y.example",
                              "a@x.example\nBcc: b@y.example",
                              "a b@x.example",
                              "a@x.exam\rple"};
    for (const char* address : rejected)
        EXPECT_FALSE(platform::MailtoUrl(QString::fromUtf8(address))) << address;
}

} // namespace
