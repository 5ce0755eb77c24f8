// The catalogue survives a kill at any moment: the engine runs in a child process that dies
// before its K-th file-changing call, for every K of a piece of work, with the working files
// on the catalogue's file system and on a tmpfs. After each kill the catalogue is either as it
// was or as the work makes it, and opens.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/vfs.h>

#include "cd/QDB.h"

namespace {

constexpr long TmpfsMagic = 0x01021994;

struct ChildRun {
    bool Killed = false;
    int Exit = 0;
    QByteArray Out;
};

ChildRun RunChild(const QString& work, const QString& catalogue, const QString& temp, long k) {
    QProcess p;
    p.start(QStringLiteral(CORVELLE_QDB_CHILD), {work, catalogue, temp, QString::number(k)});
    EXPECT_TRUE(p.waitForFinished(60000));
    ChildRun r;
    r.Killed = p.exitStatus() == QProcess::CrashExit;
    r.Exit = p.exitCode();
    r.Out = p.readAllStandardOutput();
    return r;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Temp {
    const char* Name;
    bool Tmpfs;
};

class QDBCrashTest : public ::testing::TestWithParam<Temp> {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FCatalogue = FDir.filePath(QStringLiteral("Corvelle.cds"));
        if (GetParam().Tmpfs) {
            struct statfs fs {};
            struct stat shm {
            }, here{};
            if (::statfs("/dev/shm", &fs) != 0 || long(fs.f_type) != TmpfsMagic)
                GTEST_SKIP() << "/dev/shm is not a tmpfs here";
            ::stat("/dev/shm", &shm);
            ::stat(QFile::encodeName(FDir.path()).constData(), &here);
            if (shm.st_dev == here.st_dev)
                GTEST_SKIP() << "the test folder is on /dev/shm's file system itself";
            FShm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/qdbcrash-XXXXXX"));
            ASSERT_TRUE(FShm->isValid());
            FTemp = FShm->path();
        } else {
            FTemp = FDir.filePath(QStringLiteral("tmp"));
            ASSERT_TRUE(QDir().mkpath(FTemp));
        }
        // The catalogue before the work: two named discs, written by the engine.
        cd::TQDB db;
        db.SetTempFolder(FTemp);
        db.SetFileName(FCatalogue);
        for (const char* key : {"1 111", "2 222"}) {
            QByteArray data = QByteArray("Name of ") + key + "\r\n";
            QBuffer b(&data);
            b.open(QIODevice::ReadOnly);
            db.AddItem(b, key);
        }
        db.SetFileName({});
        FBefore = Read(FCatalogue);
    }

    // The work done without a kill: the catalogue it makes and the number of calls.
    QByteArray Expected(const QString& work, const QByteArray& start, long& calls) {
        if (start.isNull())
            QFile::remove(FCatalogue);
        else
            WriteFile(FCatalogue, start);
        const ChildRun r = RunChild(work, FCatalogue, FTemp, 0);
        EXPECT_FALSE(r.Killed);
        EXPECT_EQ(r.Exit, 0) << r.Out.toStdString();
        EXPECT_TRUE(r.Out.startsWith("calls ")) << r.Out.toStdString();
        calls = r.Out.mid(6).trimmed().toLong();
        EXPECT_TRUE(QDir(FTemp).isEmpty());
        return Read(FCatalogue);
    }

    // Between: a state on the way that is whole too (the fresh file a first open makes).
    void KillAtEveryCall(const QString& work, const QByteArray& start,
                         const QByteArray& between = {}) {
        long calls = 0;
        const QByteArray after = Expected(work, start, calls);
        ASSERT_GT(calls, 3);
        ASSERT_NE(after, start);
        for (long k = 1; k <= calls; ++k) {
            if (start.isNull())
                QFile::remove(FCatalogue);
            else
                WriteFile(FCatalogue, start);
            const ChildRun r = RunChild(work, FCatalogue, FTemp, k);
            EXPECT_TRUE(r.Killed) << work.toStdString() << " K=" << k;
            const QByteArray now = Read(FCatalogue);
            const QByteArray was = start.isNull() ? QByteArray("<missing>") : start;
            EXPECT_TRUE(now == was || now == after || (!between.isNull() && now == between))
                << work.toStdString() << ": killed before call " << k << " of " << calls << " left "
                << now.size() << " bytes";
            // whatever is left opens and takes more work, with the stale working files of the
            // killed run still lying in the temporary folder
            const ChildRun next = RunChild(QStringLiteral("add"), FCatalogue, FTemp, 0);
            EXPECT_FALSE(next.Killed);
            EXPECT_EQ(next.Exit, 0) << work.toStdString() << " K=" << k;
            QDir(FTemp).removeRecursively();
            QDir().mkpath(FTemp);
        }
    }

    QTemporaryDir FDir;
    std::unique_ptr<QTemporaryDir> FShm;
    QString FCatalogue, FTemp;
    QByteArray FBefore;
};

TEST_P(QDBCrashTest, CreatingTheCatalogue) {
    const QByteArray fresh("QDB\0\0\0\0\0QIX\0\5\0\0\0\0\0\0\0\0", 21);
    KillAtEveryCall(QStringLiteral("create"), QByteArray(), fresh);
}

TEST_P(QDBCrashTest, AddingAName) {
    KillAtEveryCall(QStringLiteral("add"), FBefore);
}

TEST_P(QDBCrashTest, ReplacingInPlaceAndAppended) {
    KillAtEveryCall(QStringLiteral("replace-short"), FBefore);
    KillAtEveryCall(QStringLiteral("replace-long"), FBefore);
}

TEST_P(QDBCrashTest, NamesStoredAtASavePointSurviveAKill) {
    WriteFile(FCatalogue, FBefore);
    const ChildRun r = RunChild(QStringLiteral("savepoint"), FCatalogue, FTemp, 0);
    ASSERT_TRUE(r.Killed);
    EXPECT_EQ(r.Out, "saved\n");
    cd::TQDB db;
    db.SetTempFolder(FTemp);
    db.SetFileName(FCatalogue);
    ASSERT_TRUE(db.Find("7 777"));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::ReadWrite);
    db.GetItem(b);
    EXPECT_EQ(out, "Kept\r\n");
    EXPECT_TRUE(db.Find("1 111"));
}

INSTANTIATE_TEST_SUITE_P(Temp, QDBCrashTest,
                         ::testing::Values(Temp{"SameFileSystem", false}, Temp{"Tmpfs", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
