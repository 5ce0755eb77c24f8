// The catalogue's working files in the temporary folder: an engine that was killed leaves
// them, and the next start removes them; those of an engine still running stay, and so do
// files that only look like ours.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

#include <unistd.h>

#include "cd/QDB.h"

namespace {

class QDBWorkingFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(Temp()));
    }
    QString Temp() const { return FDir.filePath(QStringLiteral("tmp")); }
    QString Catalogue() const { return FDir.filePath(QStringLiteral("Corvelle.cds")); }
    QSet<QString> TempFiles() const {
        const QStringList names = QDir(Temp()).entryList(QDir::Files | QDir::System);
        return {names.begin(), names.end()};
    }
    // Files beside the catalogue that an engine makes and renames there.
    QStringList AssemblyFiles() const {
        return QDir(FDir.path()).entryList({QStringLiteral("QDD*")}, QDir::Files);
    }
    void StartChild(QProcess& p, const char* work, long killAt) {
        p.start(QStringLiteral(CORVELLE_QDB_CHILD),
                {QString::fromLatin1(work), Catalogue(), Temp(), QString::number(killAt)});
        ASSERT_TRUE(p.waitForStarted(60000));
    }
    // The engine's work done in a child, killed before its K-th file change (0: never).
    bool RunChild(const char* work, long killAt, long* calls = nullptr) {
        QProcess p;
        StartChild(p, work, killAt);
        EXPECT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        if (calls && out.startsWith("calls ")) *calls = out.mid(6).trimmed().toLong();
        return p.exitStatus() == QProcess::CrashExit;
    }
    static void Open(cd::TQDB& db, const QString& temp, const QString& catalogue) {
        db.SetTempFolder(temp);
        db.SetFileName(catalogue);
    }

    QTemporaryDir FDir;
};

TEST_F(QDBWorkingFilesTest, AKilledEnginesFilesGoAtTheNextStartWhereverItWasKilled) {
    ASSERT_FALSE(RunChild("create", 0));
    long calls = 0;
    ASSERT_FALSE(RunChild("add", 0, &calls));
    ASSERT_GT(calls, 5);
    int leftSomething = 0;
    for (long k = 1; k <= calls; ++k) {
        ASSERT_TRUE(RunChild("add", k)) << "K=" << k;
        const QSet<QString> left = TempFiles();
        if (!left.isEmpty() || !AssemblyFiles().isEmpty()) ++leftSomething;
        cd::TQDB db;
        Open(db, Temp(), Catalogue());
        // only this engine's data and index files remain, none of the killed one's
        const QSet<QString> now = TempFiles();
        EXPECT_EQ(now.size(), 2) << "K=" << k;
        EXPECT_FALSE(now.intersects(left)) << "K=" << k;
        EXPECT_TRUE(AssemblyFiles().isEmpty()) << "K=" << k;
        db.SetFileName({});
        EXPECT_TRUE(TempFiles().isEmpty()) << "K=" << k;
    }
    // the kills did leave files behind, so the sweep had something to do
    EXPECT_GT(leftSomething, calls / 2);

    // a kill after a save point, with both working files open
    ASSERT_TRUE(RunChild("savepoint", 0));
    EXPECT_EQ(TempFiles().size(), 2);
    cd::TQDB db;
    Open(db, Temp(), Catalogue());
    EXPECT_EQ(TempFiles().size(), 2);
    EXPECT_TRUE(db.Find("7 777"));
}

TEST_F(QDBWorkingFilesTest, ARunningEnginesFilesStayAndItClosesAsUsual) {
    QProcess holder;
    StartChild(holder, "hold", 0);
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readLine(), "ready\n");
    const QSet<QString> held = TempFiles();
    ASSERT_EQ(held.size(), 2);
    {
        cd::TQDB db;
        Open(db, Temp(), Catalogue());
        EXPECT_TRUE(TempFiles().contains(held));
        EXPECT_EQ(TempFiles().size(), 4);
    }
    EXPECT_EQ(TempFiles(), held);
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    EXPECT_TRUE(TempFiles().isEmpty());
    // the holder closed second, so its catalogue went under the prefixed name, whole
    cd::TQDB db;
    Open(db, Temp(), FDir.filePath(QStringLiteral("1.Corvelle.cds")));
    EXPECT_TRUE(db.Find("5 555"));
    EXPECT_TRUE(db.Find("6 666"));
}

TEST_F(QDBWorkingFilesTest, FilesThatOnlyLookLikeOursStay) {
    const QString other = FDir.filePath(QStringLiteral("elsewhere"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"QDBnotes.txt", "a longer name"},
        {"QDB12345", "five characters after the prefix"},
        {"qdbAbc123", "another case"},
        {"QDX123abc", "another prefix"},
        {"QDB-12345", "a character mkstemp never makes"},
        {"QDBlinkto", "a link"},
        {"QIXnobody", "a file of another user"},
        {"QDTfifo01", "not a regular file"},
    };
    // Only root can give a file away; as anyone else that one case is left out, the rest run.
    QString notMade;
    for (const auto& c : cases) {
        const QString path = Temp() + QLatin1Char('/') + QLatin1String(c.name);
        const QByteArray native = QFile::encodeName(path);
        if (QByteArray(c.name) == "QDBlinkto") {
            ASSERT_TRUE(QFile::link(other, path));
        } else if (QByteArray(c.name) == "QDTfifo01") {
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (QByteArray(c.name) == "QIXnobody" &&
                (::geteuid() == 65534 || ::chown(native.constData(), 65534, 65534) != 0)) {
                f.remove();
                notMade = QLatin1String(c.name);
            }
        }
    }
    cd::TQDB db;
    Open(db, Temp(), Catalogue());
    db.SetFileName({});
    for (const auto& c : cases) {
        if (QLatin1String(c.name) != notMade) {
            EXPECT_TRUE(QFileInfo::exists(Temp() + QLatin1Char('/') + QLatin1String(c.name)))
                << c.name << ": " << c.why;
        }
    }
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(TempFiles().size(), int(std::size(cases)) - (notMade.isEmpty() ? 0 : 1));
    if (!notMade.isEmpty())
        std::cout << "note: " << notMade.toStdString()
                  << " left out: only root can give a file to another user\n";
}

} // namespace
