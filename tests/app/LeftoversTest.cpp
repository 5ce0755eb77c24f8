// What a program killed half way through its work leaves behind is swept at the next start:
// the temporary file of a settings save beside the settings, the partial file of a
// compressed file in the compressed files' folder. Only what is provably a leftover of ours
// goes: our names, in our folders (down to the pattern's depth), untouched for an hour, so
// that another running Corvelle's work in progress stays. So do the working folders of waves
// that a run without wave output was making.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "app/Settings.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

class LeftoversTest : public ProgramTest {
protected:
    // Runs the child, which must die by the kill.
    static void Kill(const QStringList& arguments) {
        QProcess child;
        child.start(QStringLiteral(CORVELLE_LEFTOVER_CHILD), arguments);
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().data();
    }
    static QStringList Entries(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static void Touch(const QString& path, const QByteArray& bytes = "x") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    // As if it had been written two hours ago.
    static void Age(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
    }
};

TEST_F(LeftoversTest, WhatAKilledProgramLeftIsSweptAtTheNextStart) {
    const QString settings = Sim().Root() + QStringLiteral("/Velmora");
    const QString music = Folder() + QStringLiteral("/music");
    const QString album = music + QStringLiteral("/Artist/Album");
    ASSERT_TRUE(QDir().mkpath(album));
    {
        TSettingsGroup store;
        WriteText(SettingsSection, QStringLiteral("Compressed Output"), music);
    }
    const QByteArray stored = [&] {
        QFile file(settings + QStringLiteral("/Corvelle.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(stored.contains("Compressed Output="));

    // Two saves killed before their rename, two encodes killed at their first block: one of
    // each long ago, the other maybe the work of a Corvelle still running.
    Kill({QStringLiteral("settings"), Sim().Root()});
    const QStringList first = Entries(settings).filter(QStringLiteral(".tmp"));
    ASSERT_EQ(first.size(), 1) << Entries(settings).join(QLatin1Char(' ')).toStdString();
    Age(settings + QLatin1Char('/') + first.front());
    Kill({QStringLiteral("settings"), Sim().Root()});
    QStringList fresh = Entries(settings).filter(QStringLiteral(".tmp"));
    fresh.removeAll(first.front());
    ASSERT_EQ(fresh.size(), 1);
    const QString wave = Folder() + QStringLiteral("/track.wav");
    Kill({QStringLiteral("compressed"), wave, album + QStringLiteral("/01 One.flac")});
    Kill({QStringLiteral("compressed"), wave, album + QStringLiteral("/02 Two.flac")});
    ASSERT_EQ(Entries(album), (QStringList{QStringLiteral(".01 One.flac.part"),
                                           QStringLiteral(".02 Two.flac.part")}));
    Age(album + QStringLiteral("/.01 One.flac.part"));

    // Old files that are not ours: other names, a hidden folder, below the pattern's folders.
    const QString below = album + QStringLiteral("/CD 1");
    const QString hidden = music + QStringLiteral("/.trash/Album");
    ASSERT_TRUE(QDir().mkpath(below));
    ASSERT_TRUE(QDir().mkpath(hidden));
    const QStringList others = {settings + QStringLiteral("/notes.tmp"),
                                settings + QStringLiteral("/Corvelle.ini.orig.tmp"),
                                album + QStringLiteral("/03 Three.flac.part"),
                                album + QStringLiteral("/.03 Three.wav.part"),
                                below + QStringLiteral("/.01 One.flac.part"),
                                hidden + QStringLiteral("/.01 One.flac.part")};
    for (const QString& other : others) {
        Touch(other);
        Age(other);
    }

    StartProgram();
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmCompress->Sweeping(); }, 30000));
    QStringList kept{QStringLiteral("Corvelle.ini.orig.tmp"), fresh.front()};
    kept.sort();
    EXPECT_EQ(Entries(settings).filter(QStringLiteral(".ini.")), kept);
    EXPECT_EQ(Entries(album), (QStringList{QStringLiteral(".02 Two.flac.part"),
                                           QStringLiteral(".03 Three.wav.part"),
                                           QStringLiteral("03 Three.flac.part")}));
    for (const QString& other : others)
        EXPECT_TRUE(QFile::exists(other)) << other.toStdString();
    // The settings are those of before the killed save.
    QFile file(settings + QStringLiteral("/Corvelle.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}

TEST_F(LeftoversTest, TheWorkingWavesOfAKilledRunGoAtTheNextStart) {
    const QString music = Folder() + QStringLiteral("/music");
    const QString real = Folder() + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(QDir().mkpath(real));
    {
        TSettingsGroup store;
        WriteText(SettingsSection, QStringLiteral("Compressed Output"), music);
        WriteText(SettingsSection, QStringLiteral("RA Output"), real);
    }
    // A folder with old waves alone, in each output folder, goes with them.
    const auto make = [](const QString& folder, const QStringList& waves, bool old) {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& wave : waves) {
            Touch(folder + QLatin1Char('/') + wave);
            if (old) Age(folder + QLatin1Char('/') + wave);
        }
    };
    const QString gone1 = music + QStringLiteral("/.corvelle-waves-a1B2c3");
    const QString gone2 = real + QStringLiteral("/.corvelle-waves-Zz9900");
    make(gone1, {QStringLiteral("One.wav"), QStringLiteral("Two.wav")}, true);
    make(gone2, {QStringLiteral("Track 1.wav")}, true);
    // One still written to is a running Corvelle's: all of it stays; so does one with
    // something in it that is no file of a run, and what only looks like ours.
    const QString running = music + QStringLiteral("/.corvelle-waves-q7R8s9");
    make(running, {QStringLiteral("Old.wav")}, true);
    make(running, {QStringLiteral("Now.wav")}, false);
    const QString other = music + QStringLiteral("/.corvelle-waves-m4N5o6");
    make(other, {QStringLiteral("Old.wav")}, true);
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/inside")));
    const QString lookalike = music + QStringLiteral("/.corvelle-waves-ab");
    make(lookalike, {QStringLiteral("Old.wav")}, true);
    const QString below = music + QStringLiteral("/Artist/.corvelle-waves-a1B2c3");
    make(below, {QStringLiteral("Old.wav")}, true);

    StartProgram();
    EXPECT_FALSE(QFileInfo::exists(gone1));
    EXPECT_FALSE(QFileInfo::exists(gone2));
    EXPECT_EQ(Entries(running),
              (QStringList{QStringLiteral("Now.wav"), QStringLiteral("Old.wav")}));
    EXPECT_EQ(Entries(other), QStringList{QStringLiteral("Old.wav")});
    EXPECT_EQ(Entries(lookalike), QStringList{QStringLiteral("Old.wav")});
    EXPECT_EQ(Entries(below), QStringList{QStringLiteral("Old.wav")});
}

} // namespace
