// The catalogue engine over its file: the byte layout, stores in place and appended, the
// index order, the time-stamp rule, read-only files, the cache and bad files.

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

#include "cd/QDB.h"

using namespace cd;

namespace {

QByteArray Int(int32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((uint32_t(v) >> (8 * i)) & 0xff);
    return b;
}

struct Item {
    QByteArray Key;
    QByteArray Data;
    int32_t Flags = 0;
};

// A catalogue file with the items' data in the given order and index entries in that order.
QByteArray Catalogue(const std::vector<Item>& entries, const QByteArray& pw = {}) {
    QByteArray data, index = Int(int32_t(entries.size()));
    for (const Item& e : entries) {
        index +=
            e.Key + '\0' + Int(int32_t(data.size())) + Int(int32_t(e.Data.size())) + Int(e.Flags);
        data += e.Data;
    }
    return QByteArray("QDB\0", 4) + pw + Int(int32_t(data.size())) + data + QByteArray("QIX\0", 4) +
           Int(int32_t(index.size())) + index;
}

const QByteArray Names3 = QByteArrayLiteral("Intro\r\n\r\nOutro\r\n");
const QByteArray Key3 = QByteArrayLiteral("307 123457");

class QDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("tmp")));
    }
    QString Path(const QString& name = QStringLiteral("cat.cds")) const {
        return FDir.path() + QLatin1Char('/') + name;
    }
    QString Temp() const { return FDir.path() + QStringLiteral("/tmp"); }
    QByteArray Bytes(const QString& name = QStringLiteral("cat.cds")) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void Write(const QByteArray& bytes, const QString& name = QStringLiteral("cat.cds")) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void Open(TQDB& db, const QString& name = QStringLiteral("cat.cds")) const {
        db.SetTempFolder(Temp());
        db.SetFileName(Path(name));
    }
    static void Store(TQDB& db, const QByteArray& key, QByteArray data) {
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        if (db.Find(key))
            db.ChangeItem(b);
        else
            db.AddItem(b, key);
    }
    static QByteArray Get(TQDB& db, const QByteArray& key) {
        if (!db.Find(key)) return "<not found>";
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::ReadWrite);
        db.GetItem(b);
        EXPECT_EQ(b.pos(), 0);
        return out;
    }
    QStringList TempFiles() const { return QDir(Temp()).entryList(QDir::Files); }

    QTemporaryDir FDir;
};

TEST_F(QDBTest, WorkedExampleByteForByte) {
    {
        TQDB db;
        Open(db);
        Store(db, Key3, Names3);
    }
    const QByteArray want = QByteArray("QDB\0", 4) + Int(16) + Names3 + QByteArray("QIX\0", 4) +
                            Int(27) + Int(1) + Key3 + '\0' + Int(0) + Int(16) + Int(0);
    ASSERT_EQ(want.size(), 59);
    EXPECT_EQ(Bytes(), want);
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
    TQDB again;
    Open(again);
    EXPECT_EQ(again.ItemCount(), 1);
    EXPECT_EQ(Get(again, Key3), Names3);
}

TEST_F(QDBTest, FreshFileIs21BytesAndRewrittenAs20) {
    TQDB db;
    Open(db);
    EXPECT_EQ(Bytes(),
              QByteArray("QDB\0", 4) + Int(0) + QByteArray("QIX\0", 4) + Int(5) + Int(0) + '\0');
    EXPECT_EQ(TempFiles().size(), 2); // the working data and index files
    db.SetFileName({});
    EXPECT_EQ(Bytes(), QByteArray("QDB\0", 4) + Int(0) + QByteArray("QIX\0", 4) + Int(4) + Int(0));
    EXPECT_TRUE(db.FileName().isEmpty());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(QDBTest, NameWithoutExtensionGetsQDB) {
    TQDB db;
    int assigned = 0;
    db.OnFileAssigned = [&](TQDB*) { ++assigned; };
    Open(db, QStringLiteral("plain"));
    EXPECT_EQ(db.FileName(), Path(QStringLiteral("plain.QDB")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("plain.QDB"))));
    EXPECT_EQ(assigned, 1);
}

TEST_F(QDBTest, SecondStoreInPlaceLongerAppendedWithDeadBytes) {
    TQDB db;
    Open(db);
    Store(db, Key3, "abcdef");
    Store(db, Key3, "xyz");
    db.Save();
    EXPECT_EQ(Bytes().mid(4, 10), Int(6) + QByteArray("xyzdef"));
    Store(db, Key3, "0123456789");
    db.SetFileName({});
    const QByteArray f = Bytes();
    EXPECT_EQ(f.mid(4, 20), Int(16) + QByteArray("xyzdef0123456789"));
    // the entry points at the appended copy
    EXPECT_EQ(f.mid(20 + 8 + 8 + Key3.size() + 1, 8), Int(6) + Int(10));
    TQDB again;
    Open(again);
    EXPECT_EQ(Get(again, Key3), QByteArray("0123456789"));
}

TEST_F(QDBTest, EntriesWrittenInDescendingOrderAndAscendingFileNotFound) {
    const QList<QByteArray> keys = {"11 300", "22 200", "33 100", "44 050", "55 025"};
    {
        TQDB db;
        Open(db);
        for (const QByteArray& k : {keys[2], keys[0], keys[4], keys[1], keys[3]})
            Store(db, k, "n" + k);
    }
    const QByteArray f = Bytes();
    qsizetype last = 0;
    for (int i = 4; i >= 0; --i) {
        const qsizetype at = f.indexOf(keys[i] + '\0');
        ASSERT_GT(at, last) << keys[i].toStdString();
        last = at;
    }
    TQDB db;
    Open(db);
    for (const QByteArray& k : keys)
        EXPECT_EQ(Get(db, k), "n" + k);
    db.SetFileName({});

    std::vector<Item> ascending;
    for (const QByteArray& k : keys)
        ascending.push_back({k, "n" + k});
    Write(Catalogue(ascending), QStringLiteral("asc.cds"));
    TQDB asc;
    Open(asc, QStringLiteral("asc.cds"));
    int found = 0;
    for (const QByteArray& k : keys)
        found += asc.Find(k) ? 1 : 0;
    EXPECT_LT(found, 5);
}

TEST_F(QDBTest, KeysDifferingInCaseAndTheCaseSensitiveSwitch) {
    {
        TQDB db;
        Open(db);
        Store(db, "Disc One", "a");
        EXPECT_TRUE(db.Find("disc one"));
        EXPECT_EQ(Get(db, "DISC ONE"), "a");
        Store(db, "DISC ONE", "b"); // the same item
        EXPECT_EQ(db.ItemCount(), 1);
    }
    Write(Catalogue({{"QDBCaseSensitive", QByteArray(1, '\1'), 1}, {"Disc One", "a"}}),
          QStringLiteral("cs.cds"));
    TQDB cs;
    Open(cs, QStringLiteral("cs.cds"));
    EXPECT_EQ(cs.ItemCount(), 1);
    EXPECT_TRUE(cs.Find("Disc One"));
    EXPECT_FALSE(cs.Find("disc one"));
    EXPECT_EQ(cs.GetAdminItem("QDBCaseSensitive"), QByteArray(1, '\1'));
    EXPECT_THROW(cs.GetAdminItem("Other"), EQDBIndexError);
    cs.SetFileName({});
    // the administration item is kept and written first
    EXPECT_LT(Bytes(QStringLiteral("cs.cds")).indexOf("QDBCaseSensitive"),
              Bytes(QStringLiteral("cs.cds")).indexOf("Disc One"));
}

TEST_F(QDBTest, BadFilesGiveEngineErrorsAndLeaveNoFileAssigned) {
    const QByteArray good = Catalogue({{"b", "22"}, {"a", "1"}});
    auto patched = [&](int at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const int ix = 8 + 3; // index section starts after "QIX", I
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated", good.left(good.size() - 3)},
        {"first signature", patched(0, "QDX")},
        {"index signature", patched(11, "QIY")},
        {"D past the end", patched(4, Int(1000))},
        {"D negative", patched(4, Int(-5))},
        {"I past the end", patched(ix + 4, Int(1000))},
        {"huge count", patched(ix + 8, Int(0x7fffffff))},
        {"negative count", patched(ix + 8, Int(-1))},
        {"key without zero", good.left(good.size() - 14) + QByteArray(14, 'k')},
        {"offset outside data", patched(ix + 8 + 4 + 2, Int(2))},
        {"size outside data", patched(ix + 8 + 4 + 2 + 4, Int(100))},
        {"unknown flag", patched(ix + 8 + 4 + 2 + 8, Int(8))},
        {"duplicate keys", Catalogue({{"a", "1"}, {"A", "2"}})},
    };
    for (const auto& c : cases) {
        Write(c.bytes);
        TQDB db;
        try {
            Open(db);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const EQDBError& e) {
            if (QByteArray(c.what) == "empty" || QByteArray(c.what).contains("signature")) {
                EXPECT_EQ(e.Number(), 2) << c.what;
            }
            EXPECT_FALSE(e.Text().isEmpty());
        }
        EXPECT_TRUE(db.FileName().isEmpty()) << c.what;
        EXPECT_EQ(Bytes(), c.bytes) << c.what << ": the file was changed";
    }
    Write(patched(0, "QDX"));
    TQDB db;
    try {
        Open(db);
    } catch (const EQDBError& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("The file %1 is not a valid QDB file").arg(Path()));
    }
    EXPECT_FALSE(db.Find("a"));
    QByteArray none;
    QBuffer b(&none);
    b.open(QIODevice::ReadWrite);
    try {
        db.GetItem(b);
        ADD_FAILURE() << "read with no file";
    } catch (const EQDBNoFile& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Illegal operation - no file assigned"));
    }
}

TEST_F(QDBTest, TwoEnginesOnOneFileTheSecondToCloseWritesTheOnePrefixedFile) {
    TQDB first, second;
    Open(first);
    Open(second);
    Store(first, "1 1", "first");
    first.SetFileName({});
    const QByteArray afterFirst = Bytes();
    second.SetFileName({});
    EXPECT_EQ(Bytes(), afterFirst);
    const QByteArray other = Bytes(QStringLiteral("1.cat.cds"));
    EXPECT_EQ(other.size(), 20);
    // a third time: the name grows another prefix
    TQDB a, b;
    Open(a);
    Open(b);
    a.SetFileName({});
    b.SetFileName({});
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("1.1.cat.cds"))));
    // a confirmed overwrite keeps the name
    TQDB c, d;
    Open(c);
    Open(d);
    d.BeforeOverWrite = [](TQDB*, bool& confirm) { confirm = true; };
    Store(d, "2 2", "d");
    c.SetFileName({});
    d.SetFileName({});
    TQDB check;
    Open(check);
    EXPECT_EQ(Get(check, "2 2"), "d");
}

TEST_F(QDBTest, ReadOnlyFileRefusesChangesAndIsNotWritten) {
    Write(Catalogue({{Key3, Names3}}));
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    const QByteArray before = Bytes();
    TQDB db;
    Open(db);
    EXPECT_TRUE(db.ReadOnly());
    EXPECT_EQ(Get(db, Key3), Names3);
    try {
        Store(db, Key3, "changed");
        ADD_FAILURE() << "changed a read-only file";
    } catch (const EQDBReadOnly& e) {
        EXPECT_EQ(e.Number(), 4);
        EXPECT_EQ(e.Text(), Path() + QStringLiteral(" is marked as read-only"));
    }
    EXPECT_THROW(Store(db, "9 9", "new"), EQDBReadOnly);
    int warned = 0;
    db.WarnReadOnly = [&](TQDB*) { ++warned; };
    Store(db, "9 9", "new");
    EXPECT_EQ(warned, 1);
    db.SetFileName({});
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(QDBTest, CacheHitRateBudgetAndAgeOrder) {
    TQDB db;
    Open(db);
    db.SetCacheSize(10);
    Store(db, "a", "aaaa");             // offered: 1 access
    Store(db, "b", "bbbb");             // 2
    EXPECT_EQ(Get(db, "a"), "aaaa");    // hit: 3 accesses, 1 hit
    Store(db, "c", "cccc");             // evicts the oldest, b: 4
    EXPECT_EQ(Get(db, "b"), "bbbb");    // miss, read from the file and offered (evicts a): 5
    EXPECT_EQ(db.CacheFrequency(), 20); // 1 of 5
    EXPECT_EQ(Get(db, "c"), "cccc");    // hit
    EXPECT_EQ(db.CacheFrequency(), 33); // 2 of 6
    Store(db, "big", "0123456789x");    // larger than the budget: not cached, not counted
    EXPECT_EQ(db.CacheFrequency(), 33);
    db.SetCacheFrequency(0);
    EXPECT_EQ(db.CacheFrequency(), 0);
    EXPECT_EQ(Get(db, "c"), "cccc");
    EXPECT_EQ(db.CacheFrequency(), 100);
}

TEST_F(QDBTest, CapacityRuleOfTheKeyLists) {
    EXPECT_EQ(TQDBList::CapacityFor(1), 4);
    EXPECT_EQ(TQDBList::CapacityFor(4), 4);
    EXPECT_EQ(TQDBList::CapacityFor(5), 16);
    EXPECT_EQ(TQDBList::CapacityFor(17), 64);
    EXPECT_EQ(TQDBList::CapacityFor(67108864), 67108864);
    EXPECT_EQ(TQDBList::BlockSize(64), 8);
    EXPECT_EQ(TQDBList::BlockSize(67108864), 8192);
    try {
        TQDBList::CapacityFor(67108865);
        ADD_FAILURE() << "a list above 4^13 entries";
    } catch (const EQDBListError& e) {
        EXPECT_EQ(e.Number(), 14);
        EXPECT_EQ(e.Text(), QStringLiteral("The list index is out of bounds"));
    }
    TQDBList list;
    for (int i = 0; i < 5; ++i)
        list.InsertSorted({QByteArray::number(9 - i), {}});
    EXPECT_EQ(list.Capacity(), 16);
    EXPECT_EQ(list.At(0).Key, "5");
    EXPECT_EQ(list.InsertSorted({"7", {}}), -1);
}

// Keys compare and hash eight bytes at a time: every answer is the one a byte-by-byte
// comparison gives, with letter case folded only for A to Z, over the bytes next to the
// letters, bytes above 127 and lengths on both sides of a word.
TEST_F(QDBTest, KeysCompareAndFindAsByteByByteWouldSay) {
    const QByteArray alphabet("@AMZ[`amz{0 \x80\xc1\xda\xe1\xfa\xff", 19);
    auto fold = [](char c, bool cs) { return !cs && c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    auto reference = [&](const QByteArray& a, const QByteArray& b, bool cs) {
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
            const uchar x = uchar(fold(a[i], cs)), y = uchar(fold(b[i], cs));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    };
    std::vector<QByteArray> keys;
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int len = 1; len <= 19; ++len) {
        QByteArray key;
        for (int i = 0; i < len; ++i)
            key += alphabet[int(next() % alphabet.size())];
        keys.push_back(key);
        // the same key with one byte changed at every place, and cut short by one
        for (int i = 0; i < len; ++i) {
            QByteArray other = key;
            other[i] = alphabet[int(next() % alphabet.size())];
            keys.push_back(other);
            QByteArray flipped = key;
            if (std::isalpha(uchar(flipped[i]))) flipped[i] = char(flipped[i] ^ 0x20);
            keys.push_back(flipped);
        }
        keys.push_back(key.chopped(1) + "x");
    }
    for (bool cs : {false, true}) {
        TQDBList list;
        list.SetCaseSensitive(cs);
        for (const QByteArray& a : keys) {
            for (const QByteArray& b : {keys[0], keys[keys.size() / 2], a.left(a.size() / 2), a})
                ASSERT_EQ(list.Compare(a, b), reference(a, b, cs))
                    << cs << " " << a.toHex().toStdString() << " " << b.toHex().toStdString();
        }
        // every other key stored; each key is found exactly when one stored compares equal
        std::vector<QByteArray> stored;
        for (size_t i = 0; i < keys.size(); i += 2)
            if (list.InsertSorted({keys[i], {}}) >= 0) stored.push_back(keys[i]);
        ASSERT_TRUE(list.Reindex());
        for (const QByteArray& k : keys) {
            const bool there = std::any_of(stored.begin(), stored.end(), [&](const QByteArray& s) {
                return reference(s, k, cs) == 0;
            });
            ASSERT_EQ(list.Find(k) >= 0, there) << cs << " " << k.toHex().toStdString();
        }
    }
}

// An index section larger than the read buffer: an entry that straddles the buffer's end at
// every byte of an entry, a key longer than the buffer itself (read cut to 255 bytes), and
// bytes after the entries, which the working copy keeps as they were.
TEST_F(QDBTest, AnIndexLargerThanTheReadBufferLoadsWhole) {
    const int entries = 24000; // of 22 bytes, past the buffer's 512 KiB
    const QByteArray data("0123456789");
    const QByteArray longest = QByteArray(600 * 1024, '0'); // the lowest key, so the last
    auto keyOf = [](int n) { return QByteArray::number(100000000 + n); };
    QByteArray body;
    for (int n = entries - 1; n >= 0; --n)
        body += keyOf(n) + '\0' + Int(n % 10) + Int(1) + Int(0);
    body += longest + '\0' + Int(9) + Int(1) + Int(0) + QByteArray("rest of the section");
    for (int shift = 0; shift < 22; ++shift) {
        const QByteArray first = QByteArray(1 + shift, 'y'); // moves every later entry on
        const QByteArray index = Int(entries + 2) + first + '\0' + Int(8) + Int(1) + Int(0) + body;
        Write(QByteArray("QDB\0", 4) + Int(int32_t(data.size())) + data + QByteArray("QIX\0", 4) +
              Int(int32_t(index.size())) + index);
        TQDB db;
        Open(db);
        ASSERT_EQ(db.ItemCount(), entries + 2) << shift;
        const QStringList working = QDir(Temp()).entryList({QStringLiteral("QIX*")}, QDir::Files);
        ASSERT_EQ(working.size(), 1);
        QFile copy(Temp() + QLatin1Char('/') + working[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(copy.readAll() == index) << shift;
        EXPECT_EQ(Get(db, longest.left(255)), "9") << shift;
        EXPECT_EQ(Get(db, first), "8") << shift;
        for (int i = 0; i < entries; ++i)
            ASSERT_EQ(db.KeyAt(i + 1), keyOf(i)) << shift;
        // the entries around the buffer's end, and a few more
        const int across = entries - 1 - (512 * 1024 - 4 - 14 - shift) / 22;
        for (int n = 0; n < entries; n += n >= across - 2 && n <= across + 2 ? 1 : 997)
            ASSERT_EQ(Get(db, keyOf(n)), data.mid(n % 10, 1)) << shift << " " << n;
        db.SetSaveOnClose(false);
    }
}

// The index finds by hash once a list is in key order: every key, whatever its letter case,
// through the list's growth from a few slots to thousands, after a reopen, and never a key
// that is missing or differs in more than case.
TEST_F(QDBTest, EveryKeyIsFoundThroughTheIndexsGrowthAndAfterAReopen) {
    std::vector<QByteArray> keys;
    for (int n = 0; n < 3000; ++n)
        keys.push_back(QByteArray::number(n * 7919 % 100003) + " Disc " + QByteArray::number(n));
    std::vector<QByteArray> shuffled = keys;
    std::reverse(shuffled.begin() + 1000, shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 1234, shuffled.end());
    {
        TQDB db;
        Open(db);
        for (size_t i = 0; i < shuffled.size(); ++i) {
            Store(db, shuffled[i], shuffled[i]);
            // the keys stored so far are all found, and the next one is not yet there
            if (i % 97 == 0 || i < 40) {
                for (size_t j = 0; j <= i; j += 1 + i / 20)
                    ASSERT_TRUE(db.Find(shuffled[j])) << i << " " << j;
            }
            if (i + 1 < shuffled.size()) {
                ASSERT_FALSE(db.Find(shuffled[i + 1])) << i;
            }
        }
        EXPECT_EQ(db.ItemCount(), 3000);
        for (int i = 1; i < db.ItemCount(); ++i) {
            ASSERT_LT(db.KeyAt(i - 1).toLower(), db.KeyAt(i).toLower()) << i;
        }
    }
    TQDB db;
    Open(db);
    for (const QByteArray& key : keys) {
        ASSERT_EQ(Get(db, key.toUpper()), key) << key.toStdString();
        EXPECT_EQ(db.CurrentKey(), key);
    }
    for (const QByteArray& missing :
         {QByteArray("1 Disc 0"), QByteArray("0 Disc 00"), QByteArray("0 Disc"),
          QByteArray("0 Disc 0 "), QByteArray(), QByteArray("0_Disc_0")})
        EXPECT_FALSE(db.Find(missing)) << missing.toStdString();
}

TEST_F(QDBTest, ErrorsOfAddAndChange) {
    TQDB db;
    Open(db);
    QByteArray data("x");
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    try {
        db.ChangeItem(b);
        ADD_FAILURE();
    } catch (const EQDBNoData& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("File %1 is empty").arg(Path()));
    }
    db.AddItem(b, "k");
    try {
        db.AddItem(b, "K");
        ADD_FAILURE();
    } catch (const EQDBIndexError& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Duplicate keys are not allowed"));
    }
    EXPECT_THROW(db.AddItem(b, ""), EQDBBadKey);
    db.AddItem(b, QByteArray(300, 'z'));
    EXPECT_TRUE(db.Find(QByteArray(255, 'z')));
}

TEST_F(QDBTest, PasswordBlockAndCompressedItems) {
    const QByteArray empty = QCryptographicHash::hash(
        QCryptographicHash::hash({}, QCryptographicHash::Sha1), QCryptographicHash::Sha1);
    Write(Catalogue({{"z", "c", 2}, {"k", "v"}}, QByteArray("QPW\0", 4) + empty));
    {
        TQDB db;
        int asked = 0;
        db.OnDemandPassword = [&](TQDB*, QString&) { ++asked; };
        Open(db);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Get(db, "k"), "v");
        EXPECT_TRUE(db.Find("z"));
        EXPECT_THROW(Get(db, "z"), EQDBNoCompress);
    }
    EXPECT_TRUE(Bytes().startsWith(QByteArray("QDB\0QPW\0", 8) + empty));
    Write(Catalogue({{"k", "v"}}, QByteArray("QPW\0", 4) + QByteArray(20, 'x')));
    TQDB db;
    try {
        Open(db);
        ADD_FAILURE();
    } catch (const EQDBInvalidPW& e) {
        EXPECT_EQ(e.Number(), 19);
    }
}

TEST_F(QDBTest, SaveWritesThroughAndKeepsTheFileAssigned) {
    TQDB db;
    Open(db);
    Store(db, Key3, Names3);
    db.Save();
    EXPECT_EQ(Bytes().size(), 59);
    EXPECT_EQ(db.FileName(), Path());
    Store(db, "1 5", "more");
    db.Save();
    TQDB other;
    Open(other, QStringLiteral("cat.cds"));
    EXPECT_EQ(Get(other, "1 5"), "more");
    other.SetSaveOnClose(false);
    other.SetFileName({});
    db.SetFileName({}); // its own writes do not count as another program's
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("1.cat.cds"))));
}

TEST_F(QDBTest, ProgressWhileLoadingAndWriting) {
    std::vector<Item> items;
    for (int i = 30; i > 0; --i)
        items.push_back({QByteArray::number(100 + i), "x"});
    Write(Catalogue(items));
    TQDB db;
    std::vector<std::pair<int, int>> seen;
    db.ProgressUpdate = [&](TQDB*, int percent, int phase) { seen.emplace_back(percent, phase); };
    Open(db);
    // 30 entries: a step of 4, reports at entries 0, 4, ... 28, then 0
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[1], std::make_pair(10, 0));
    EXPECT_EQ(seen.back(), std::make_pair(0, 0));
    seen.clear();
    db.SetFileName({});
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.front().second, 1);
}

} // namespace
