#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <tuple>

#include "platform/FileHive.h"
#include "platform/IniFormat.h"
#include "platform/SettingsHive.h"

using namespace Qt::Literals::StringLiterals;
using namespace platform;

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray Slurp(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Put(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What changes when a file is written or replaced: its inode and its modification time.
std::tuple<ino_t, time_t, long> Stamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Every file and folder below `folder`, relative to it.
QStringList Tree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries += QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// ---- the text form ----

TEST(IniFormat, WritesEscapesAsDocumented) {
    const IniValues values = {{u"a=b\\c\nd"_s, u"x=\\y\n\r"_s}, {u"Wave 16 Bit"_s, u"1"_s}};
    EXPECT_EQ(FormatIni(u"Corvelle"_s, values), QByteArray("[Corvelle]\n"
                                                           "a\\=b\\\\c\\nd=x=\\\\y\\n\\r\n"
                                                           "Wave 16 Bit=1\n"));
    EXPECT_EQ(UnescapeIni(u"\\\\\\n\\r\\="_s), u"\\\n\r="_s);
    EXPECT_EQ(UnescapeIni(u"trailing\\"_s), std::nullopt);
    EXPECT_EQ(UnescapeIni(u"\\t"_s), std::nullopt);
}

TEST(IniFormat, ParsesLenientlyAndSkipsBadLines) {
    struct Case {
        const char* Why;
        QByteArray Bytes;
        QString Name;
        IniValues Values;
        int Skipped;
    };
    const Case cases[] = {
        {"empty file", "", u""_s, {}, 0},
        {"Windows editor: mark, CR LF, no last line break",
         "\xEF\xBB\xBF[Corvelle]\r\na=1\r\nb=2",
         u"Corvelle"_s,
         {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}},
         0},
        {"no header; a later header line is no value", "a=1\n[x]\n", u""_s, {{u"a"_s, u"1"_s}}, 1},
        {"blank lines, empty name, empty value, no =",
         "[C]\n\nnoequals\n=v\nk=\n",
         u"C"_s,
         {{u""_s, u"v"_s}, {u"k"_s, u""_s}},
         1},
        {"unknown escapes and a lone backslash",
         "[C]\nbad\\escape=1\nok=\\q\nend=\\\nfine=yes\n",
         u"C"_s,
         {{u"fine"_s, u"yes"_s}},
         3},
        {"invalid UTF-8: cut sequence, overlong, stray byte",
         "[C]\nx=\xC3\ny=\xC3\xA9\nz=\xC0\xAF\n\xFF=1\n",
         u"C"_s,
         {{u"y"_s, u"\u00e9"_s}},
         3},
        {"invalid header only costs the name", "\xFF[C]\na=1", u""_s, {{u"a"_s, u"1"_s}}, 1},
        {"a name given twice",
         "[C]\na=1\nb=2\na=3\n",
         u"C"_s,
         {{u"a"_s, u"3"_s}, {u"b"_s, u"2"_s}},
         0},
        {"split at the first unescaped =", "[C]\na\\=b=c=d\n", u"C"_s, {{u"a=b"_s, u"c=d"_s}}, 0},
        {"one CR per line break", "[C]\na=b\r\r\n", u"C"_s, {{u"a"_s, u"b\r"_s}}, 0},
        {"escaped header", "[Cor\\nvelle\\\\]\n", u"Cor\nvelle\\"_s, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const IniSection parsed = ParseIni(c.Bytes);
        EXPECT_EQ(parsed.Name, c.Name);
        EXPECT_EQ(parsed.Values, c.Values);
        EXPECT_EQ(parsed.Skipped, c.Skipped);
    }
}

// ---- the hive on disk ----

class FileHive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    void TearDown() override { HiveFileCalls() = SystemFileHiveCalls(); }

    // Below a folder that does not exist yet, as ~/.config on a new account.
    QString Root() const { return FDir.filePath(u"config"_s); }
    QString Folder() const { return Root() + u"/Velmora"_s; }
    QString Ini() const { return Folder() + u"/Corvelle.ini"_s; }
    std::unique_ptr<SettingsKey> Open(const QString& path = u"SOFTWARE\\Velmora"_s) {
        return FHive->Open(path);
    }

    QTemporaryDir FDir;
    std::unique_ptr<SettingsHive> FHive = CreateFileHive(FDir.filePath(u"config"_s));
};

TEST_F(FileHive, AwkwardNamesAndValuesRoundTrip) {
    const IniValues values = {
        {u"back\\slash"_s, u"C:\\Music\\"_s},
        {u"a=b"_s, u"x=y=z"_s},
        {u"line\nbreak\r"_s, u"two\nlines\r\nand a CR\r"_s},
        {u"\\n"_s, u"\\n\\r\\="_s},
        {u"Unicode \u00dc\u00f1\u00ef \u2713"_s, u"\u65e5\u672c\u8a9e \U0001F3B5"_s},
        {u"\ufeffmark"_s, u"\ufeff"_s},
        {u"empty"_s, u""_s},
        {u""_s, u"no name"_s},
        {u" lead"_s, u"  both  "_s},
        {u"trail \t"_s, u"\t tab"_s},
        {u"="_s, u"="_s},
        {u"[Corvelle]"_s, u"[x]"_s},
    };
    auto key = Open();
    for (const auto& [name, value] : values)
        key->Write(u"Corvelle"_s, name, value);
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();

    auto again = Open();
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(again->Read(u"Corvelle"_s, name), value);
    }
    EXPECT_FALSE(again->ReadError(&error)) << error.toStdString();
    // Every value is one line, in the order written.
    const IniSection file = ParseIni(Slurp(Ini()));
    EXPECT_EQ(file.Name, u"Corvelle"_s);
    EXPECT_EQ(file.Values, values);
    EXPECT_EQ(Slurp(Ini()).count('\n'), qsizetype(values.size() + 1));
}

TEST_F(FileHive, ReadsNeverCreateAnything) {
    auto key = Open();
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"Main Form"_s), std::nullopt);
    EXPECT_EQ(key->Read(u"Other"_s, u"x"_s), std::nullopt);
    QString error = u"unset"_s;
    EXPECT_FALSE(key->ReadError(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Root()));

    // Nor does a read where the folder exists but the file does not.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    auto second = Open();
    EXPECT_EQ(second->Read(u"Corvelle"_s, u"x"_s), std::nullopt);
    EXPECT_TRUE(second->Close(&error));
    EXPECT_EQ(Tree(Root()), QStringList{u"Velmora"_s});
}

TEST_F(FileHive, FirstWriteCreatesFolderAndFileOnClose) {
    auto key = Open(u"SOFTWARE\\Velmora\\Sub"_s);
    key->Write(u"Corvelle"_s, u"To Wave"_s, u"1"_s);
    key->Write(u"Corvelle"_s, u"Main Form"_s, u"0260008003700205"_s);
    key->Write(u"Other"_s, u"x"_s, u"y"_s);
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"To Wave"_s), u"1"_s);
    EXPECT_FALSE(QFileInfo::exists(Root())) << "writes wait for Close()";
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_EQ(Slurp(Folder() + u"/Sub/Corvelle.ini"_s),
              QByteArray("[Corvelle]\nTo Wave=1\nMain Form=0260008003700205\n"));
    EXPECT_EQ(Slurp(Folder() + u"/Sub/Other.ini"_s), QByteArray("[Other]\nx=y\n"));
    EXPECT_EQ(Tree(Root()),
              (QStringList{u"Velmora"_s, u"Velmora/Sub"_s, u"Velmora/Sub/Corvelle.ini"_s,
                           u"Velmora/Sub/Other.ini"_s}));
}

TEST_F(FileHive, RewriteKeepsOrderAndPermissionsAndAppendsNewNames) {
    Put(Ini(), "[Corvelle]\r\nc=3\r\nbroken line\r\na=1\r\nb=2\r\n");
    ASSERT_TRUE(QFile::setPermissions(Ini(), QFile::ReadOwner | QFile::WriteOwner));
    auto key = Open();
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"a"_s), u"1"_s);
    key->Write(u"Corvelle"_s, u"d"_s, u"4"_s);
    key->Write(u"Corvelle"_s, u"a"_s, u"one"_s);
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_EQ(Slurp(Ini()), QByteArray("[Corvelle]\nc=3\na=one\nb=2\nd=4\n"));
    EXPECT_EQ(QFile::permissions(Ini()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(FileHive, UnchangedKeyWritesNothing) {
    Put(Ini(), "[Corvelle]\nTo Wave=1\nRA Title=\n");
    const auto before = Stamp(Ini());

    auto key = Open();
    key->Write(u"Corvelle"_s, u"To Wave"_s, u"1"_s);
    key->Write(u"Corvelle"_s, u"RA Title"_s, u""_s);
    EXPECT_EQ(key->Read(u"Other"_s, u"x"_s), std::nullopt);
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();

    EXPECT_EQ(Stamp(Ini()), before);
    EXPECT_EQ(Tree(Root()), (QStringList{u"Velmora"_s, u"Velmora/Corvelle.ini"_s}));
}

TEST_F(FileHive, ReadsEachSectionOncePerKey) {
    Put(Ini(), "[Corvelle]\nx=old\n");
    auto key = Open();
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"x"_s), u"old"_s);
    Put(Ini(), "[Corvelle]\nx=new\n");
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"x"_s), u"old"_s);
    EXPECT_EQ(Open()->Read(u"Corvelle"_s, u"x"_s), u"new"_s);
}

TEST_F(FileHive, FollowsALinkedFileInsteadOfReplacingTheLink) {
    const QString real = FDir.filePath(u"dotfiles/Corvelle.ini"_s);
    Put(real, "[Corvelle]\nx=1\n");
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(QFile::link(real, Ini()));
    auto key = Open();
    key->Write(u"Corvelle"_s, u"x"_s, u"2"_s);
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Ini()).isSymLink());
    EXPECT_EQ(Slurp(real), QByteArray("[Corvelle]\nx=2\n"));
}

// Each breaks one file call the way a full disk, a failing device or a refused rename does.
struct Breakage {
    const char* Call;
    void (*Apply)(FileHiveCalls&);
    int Errno;
};

const Breakage WriteBreakages[] = {
    {"creating the temporary file",
     [](FileHiveCalls& io) {
         io.Open = [](const char* path, int flags, mode_t mode) {
             if (flags & O_CREAT) errno = EACCES;
             return -1;
             return SystemFileHiveCalls().Open(path, flags, mode);
         };
     },
     EACCES},
    {"write",
     [](FileHiveCalls& io) {
         io.Write = [](int, const void*, size_t) -> ssize_t {
             errno = ENOSPC;
             return -1;
         };
     },
     ENOSPC},
    {"fsync",
     [](FileHiveCalls& io) {
         io.Fsync = [](int) {
             errno = EIO;
             return -1;
         };
     },
     EIO},
    {"close",
     [](FileHiveCalls& io) {
         io.Close = [](int fd) {
             SystemFileHiveCalls().Close(fd);
             errno = EDQUOT;
             return -1;
         };
     },
     EDQUOT},
    {"rename",
     [](FileHiveCalls& io) {
         io.Rename = [](const char*, const char*) {
             errno = EXDEV;
             return -1;
         };
     },
     EXDEV},
};

TEST_F(FileHive, FailedWriteKeepsTheOldFileAndSaysWhy) {
    const QByteArray old = "[Corvelle]\nTo Wave=0\n";
    for (const Breakage& b : WriteBreakages) {
        SCOPED_TRACE(b.Call);
        Put(Ini(), old);
        auto key = Open();
        key->Write(u"Corvelle"_s, u"To Wave"_s, u"1"_s);
        b.Apply(HiveFileCalls());
        QString error;
        EXPECT_FALSE(key->Close(&error));
        HiveFileCalls() = SystemFileHiveCalls();
        EXPECT_TRUE(error.contains(Ini())) << error.toStdString();
        EXPECT_TRUE(error.contains(qt_error_string(b.Errno))) << error.toStdString();
        EXPECT_EQ(Slurp(Ini()), old);
        EXPECT_EQ(Tree(Folder()), QStringList{u"Corvelle.ini"_s}) << "no temporary file left";

        // The key still holds the change, and a later Close writes it.
        EXPECT_TRUE(key->Close(&error)) << error.toStdString();
        EXPECT_EQ(Slurp(Ini()), QByteArray("[Corvelle]\nTo Wave=1\n"));
    }
}

TEST_F(FileHive, ShortAndInterruptedWritesAreCompleted) {
    HiveFileCalls().Write = [](int fd, const void* buffer, size_t size) -> ssize_t {
        static int calls = 0;
        if (++calls % 2) {
            errno = EINTR;
            return -1;
        }
        return SystemFileHiveCalls().Write(fd, buffer, std::min<size_t>(size, 3));
    };
    auto key = Open();
    key->Write(u"Corvelle"_s, u"Wave Output"_s, u"/home/m\u00fcller/Musik"_s);
    QString error;
    ASSERT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_EQ(Slurp(Ini()), QByteArray("[Corvelle]\nWave Output=/home/m\xC3\xBCller/Musik\n"));
}

TEST_F(FileHive, FolderThatCannotBeMadeIsReported) {
    HiveFileCalls().Mkdir = [](const char*, mode_t) {
        errno = EROFS;
        return -1;
    };
    auto key = Open();
    key->Write(u"Corvelle"_s, u"x"_s, u"1"_s);
    QString error;
    EXPECT_FALSE(key->Close(&error));
    EXPECT_TRUE(error.contains(qt_error_string(EROFS))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Root()));
}

TEST_F(FileHive, UnreadableFileIsReportedAndNotOverwritten) {
    struct Case {
        const char* Why;
        void (*Make)(const QString& ini);
        QString Text;
    };
    const Case cases[] = {
        {"read fails",
         [](const QString& ini) {
             Put(ini, "[Corvelle]\nx=1\n");
             HiveFileCalls().Read = [](int, void*, size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         },
         qt_error_string(EIO)},
        {"open fails",
         [](const QString& ini) {
             Put(ini, "[Corvelle]\nx=1\n");
             HiveFileCalls().Open = [](const char*, int, mode_t) {
                 errno = EACCES;
                 return -1;
             };
         },
         qt_error_string(EACCES)},
        {"a folder in the file's place",
         [](const QString& ini) { ASSERT_TRUE(QDir().mkpath(ini)); }, qt_error_string(EISDIR)},
        {"far too large",
         [](const QString& ini) {
             Put(ini, "[Corvelle]\nx=1\n");
             QFile file(ini);
             ASSERT_TRUE(file.resize(3 << 20));
         },
         u"too large"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        QDir(Root()).removeRecursively();
        c.Make(Ini());
        const auto before = Stamp(Ini());
        const QByteArray bytes = Slurp(Ini());
        auto key = Open();
        EXPECT_EQ(key->Read(u"Corvelle"_s, u"x"_s), std::nullopt);
        key->Write(u"Corvelle"_s, u"x"_s, u"2"_s);
        HiveFileCalls() = SystemFileHiveCalls();
        QString error;
        EXPECT_TRUE(key->ReadError(&error));
        EXPECT_TRUE(error.contains(Ini())) << error.toStdString();
        EXPECT_TRUE(error.contains(c.Text)) << error.toStdString();
        EXPECT_FALSE(key->Close(&error));
        EXPECT_TRUE(error.contains(Ini())) << error.toStdString();
        EXPECT_EQ(Stamp(Ini()), before);
        EXPECT_EQ(Slurp(Ini()), bytes);
        EXPECT_EQ(Tree(Folder()).size(), 1);
    }
}

// Values the program never wrote are kept, so a file near the read limit can grow past it
// on a save; the hive writes no file it would refuse to read.
TEST_F(FileHive, NeverWritesAFileItCouldNotReadAgain) {
    const QByteArray head = "[Corvelle]\nTo Wave=0\nforeign=";
    // One byte short of the limit.
    const QByteArray near =
        head + QByteArray(MaxSectionBytes - 1 - head.size() - 1, 'x') + QByteArray("\n");
    ASSERT_EQ(near.size(), MaxSectionBytes - 1);
    Put(Ini(), near);
    const auto read = [this](const QString& name) {
        auto key = Open();
        const std::optional<QString> value = key->Read(u"Corvelle"_s, name);
        QString error;
        EXPECT_FALSE(key->ReadError(&error)) << error.toStdString();
        return value;
    };
    EXPECT_EQ(read(u"To Wave"_s), u"0"_s);

    struct Case {
        const char* Why;
        QString Name, Value;
        qsizetype Size; // of the file afterwards
        bool Written;
    };
    const Case cases[] = {
        {"a change of the same size", u"To Wave"_s, u"1"_s, MaxSectionBytes - 1, true},
        {"a file just at the limit", u"To Wave"_s, u"10"_s, MaxSectionBytes, true},
        {"one byte past it", u"To Wave"_s, u"100"_s, MaxSectionBytes, false},
        {"a new value past it", u"Wave Output"_s, u"/home/user/Music"_s, MaxSectionBytes, false},
    };
    QString stored = u"0"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const QByteArray before = Slurp(Ini());
        auto key = Open();
        key->Write(u"Corvelle"_s, c.Name, c.Value);
        QString error;
        EXPECT_EQ(key->Close(&error), c.Written) << error.toStdString();
        if (c.Written) {
            stored = c.Value;
        } else {
            EXPECT_TRUE(error.contains(Ini())) << error.toStdString();
            EXPECT_TRUE(error.contains(u"larger than a settings file may be"_s))
                << error.toStdString();
            EXPECT_EQ(Slurp(Ini()), before);
        }
        EXPECT_EQ(QFileInfo(Ini()).size(), c.Size);
        EXPECT_EQ(Tree(Folder()), QStringList{u"Corvelle.ini"_s}) << "no temporary file left";
        // Whatever happened, the file still reads, with every value in it.
        EXPECT_EQ(read(u"To Wave"_s), stored);
        EXPECT_EQ(read(u"foreign"_s)->size(), near.size() - head.size() - 1);
    }
}

TEST_F(FileHive, RefusesKeyPathsAndSectionsThatLeaveTheirFolder) {
    // A file where a refused name could lead, to show that it is not read either.
    Put(Root() + u"/Corvelle.ini"_s, "[Corvelle]\nx=outside\n");
    const QStringList before = Tree(FDir.path());
    const QString keys[] = {
        u""_s,
        u"SOFTWARE"_s,
        u"Velmora"_s,
        u"SYSTEM\\Velmora"_s,
        u"SOFTWARE\\"_s,
        u"SOFTWARE\\\\Velmora"_s,
        u"SOFTWARE\\."_s,
        u"SOFTWARE\\.."_s,
        u"SOFTWARE\\..\\config"_s,
        u"SOFTWARE\\Velmora\\..\\.."_s,
        u"SOFTWARE\\a/../.."_s,
        u"SOFTWARE\\/etc"_s,
        u"SOFTWARE\\..\0x"_s,
    };
    for (const QString& path : keys) {
        SCOPED_TRACE(path.toStdString());
        auto key = Open(path);
        EXPECT_EQ(key->Read(u"Corvelle"_s, u"x"_s), std::nullopt);
        key->Write(u"Corvelle"_s, u"x"_s, u"1"_s);
        QString error;
        EXPECT_TRUE(key->ReadError(&error));
        EXPECT_TRUE(error.contains(u"invalid settings key"_s)) << error.toStdString();
        EXPECT_TRUE(key->Close(&error));
    }
    const QString sections[] = {u""_s, u"."_s, u".."_s, u"../Corvelle"_s, u"a/b"_s, u"x\0y"_s};
    for (const QString& section : sections) {
        SCOPED_TRACE(section.toStdString());
        auto key = Open();
        EXPECT_EQ(key->Read(section, u"x"_s), std::nullopt);
        key->Write(section, u"x"_s, u"1"_s);
        QString error;
        EXPECT_TRUE(key->ReadError(&error));
        EXPECT_TRUE(error.contains(u"invalid settings section"_s)) << error.toStdString();
        EXPECT_TRUE(key->Close(&error));
    }
    EXPECT_EQ(Tree(FDir.path()), before);

    // The first part is matched as the registry matches names, without regard to case.
    auto key = Open(u"Software\\Velmora"_s);
    key->Write(u"Corvelle"_s, u"x"_s, u"1"_s);
    QString error;
    EXPECT_TRUE(key->Close(&error)) << error.toStdString();
    EXPECT_EQ(Slurp(Ini()), QByteArray("[Corvelle]\nx=1\n"));
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : FName(name),
          FOld(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        Set(value);
    }
    ~ScopedEnv() { Set(FOld); }

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(FName, *value);
        else
            qunsetenv(FName);
    }
    const char* FName;
    std::optional<QByteArray> FOld;
};

TEST(ConfigHome, XdgWhenAbsoluteElseHomeConfig) {
    const ScopedEnv home("HOME", "/home/tester");
    struct Case {
        std::optional<QByteArray> Xdg;
        QString Expected;
    };
    const Case cases[] = {
        {"/srv/conf/", u"/srv/conf"_s},
        {"/srv//conf/../cfg", u"/srv/cfg"_s},
        {"relative/conf", u"/home/tester/.config"_s},
        {"", u"/home/tester/.config"_s},
        {std::nullopt, u"/home/tester/.config"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xdg ? c.Xdg->toStdString() : "unset");
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.Xdg);
        EXPECT_EQ(ConfigHome(), c.Expected);
    }
}

} // namespace
