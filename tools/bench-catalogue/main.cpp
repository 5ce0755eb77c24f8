// Measures the disc catalogue at 100 000 and 1 000 000 discs of 15 names each: open, 10 000
// random finds with reads, 1 000 replaces and close, with the peak memory of each; the same
// work through SQLite (a table of key and blob); and copying the file twice with a plain copy,
// the floor of a design that copies the data at open and assembles it at close. The keys are
// made before the clock starts, for both; a find is the lookup and the read of its item (into
// one buffer for the catalogue, into a fresh byte array for SQLite). The finds run in five
// passes of 10 000 keys each, every pass its own keys, and the median pass is reported, so
// that a moment of a busy machine does not decide the figure.
//   bench-catalogue [folder]   (default: the system's temporary folder)

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "cd/DiscNames.h"
#include "cd/QDB.h"

namespace {

constexpr int Finds = 10000;
constexpr int Passes = 5;
constexpr int Replaces = 1000;

using Keys = std::vector<QByteArray>;

QByteArray KeyOf(int n) {
    // 15 digits and a total, unique per disc
    return QByteArray::number(100000000000000LL + n).right(15) + ' ' +
           QByteArray::number(3000000 + n);
}

QByteArray NamesOf(int n, int variant = 0) {
    QStringList names;
    for (int t = 1; t <= 15; ++t)
        names << QStringLiteral("Track %1 of disc %2%3")
                     .arg(t)
                     .arg(n)
                     .arg(variant ? QStringLiteral(" (new)") : QString());
    return NamesItem(names);
}

void PutInt(QByteArray& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((uint32_t(v) >> (8 * i)) & 0xff));
}

// Writes the catalogue file directly, the keys in descending order.
void BuildCatalogue(const QString& path, int discs) {
    QByteArray data, index;
    std::vector<std::pair<QByteArray, std::pair<int32_t, int32_t>>> entries;
    entries.reserve(size_t(discs));
    for (int n = 0; n < discs; ++n) {
        const QByteArray names = NamesOf(n);
        entries.push_back({KeyOf(n), {int32_t(data.size()), int32_t(names.size())}});
        data += names;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    PutInt(index, discs);
    for (const auto& [key, rec] : entries) {
        index += key + '\0';
        PutInt(index, rec.first);
        PutInt(index, rec.second);
        PutInt(index, 0);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray head("QDB\0", 4);
    PutInt(head, int32_t(data.size()));
    f.write(head);
    f.write(data);
    QByteArray mid("QIX\0", 4);
    PutInt(mid, int32_t(index.size()));
    f.write(mid);
    f.write(index);
}

void ResetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        (void)!::write(fd, "5", 1);
        ::close(fd);
    }
}

long PeakKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double Ms(QElapsedTimer& t) {
    const double ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return ms;
}

void Report(const char* who, int discs, double open, double finds, double replaces, double close,
            long peak) {
    std::printf("%-8s %8d discs: open %8.1f ms  10000 finds %8.1f ms  1000 replaces %8.1f ms  "
                "close %8.1f ms  peak %7ld KiB\n",
                who, discs, open, finds, replaces, close, peak);
}

Keys KeysOf(const std::vector<int>& discs) {
    Keys keys;
    keys.reserve(discs.size());
    for (int n : discs)
        keys.push_back(KeyOf(n));
    return keys;
}

// Runs Find over every pass of keys; the median pass in milliseconds, and the discs found.
template <class F> double MedianPass(const std::vector<Keys>& passes, F find, int& found) {
    std::vector<double> ms;
    QElapsedTimer t;
    found = 0;
    for (const Keys& keys : passes) {
        t.start();
        for (const QByteArray& key : keys)
            found += find(key) ? 1 : 0;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The time of one find in microseconds.
double PerFind(double ms) {
    return ms * 1000.0 / Finds;
}

double BenchQDB(const QString& folder, int discs, const std::vector<Keys>& findKeys,
                const std::vector<int>& repl) {
    const QString path = folder + QStringLiteral("/bench.cds");
    BuildCatalogue(path, discs);
    const Keys replKeys = KeysOf(repl);
    std::vector<QByteArray> replNames;
    for (int i = 0; i < Replaces; ++i)
        replNames.push_back(NamesOf(repl[size_t(i)], i % 2));
    ResetPeak();
    QElapsedTimer t;
    t.start();
    cd::TQDB db;
    db.SetTempFolder(folder);
    db.SetFileName(path);
    const double open = Ms(t);
    QByteArray item;
    QBuffer out(&item);
    out.open(QIODevice::ReadWrite);
    int found = 0;
    const double find = MedianPass(
        findKeys,
        [&](const QByteArray& key) {
            if (!db.Find(key)) return false;
            item.truncate(0); // the buffer keeps its memory
            db.GetItem(out);
            return !item.isEmpty();
        },
        found);
    t.restart();
    for (int i = 0; i < Replaces; ++i) {
        QBuffer b(&replNames[size_t(i)]);
        b.open(QIODevice::ReadOnly);
        if (db.Find(replKeys[size_t(i)])) db.ChangeItem(b);
    }
    const double replace = Ms(t);
    db.SetFileName(QString());
    const double close = Ms(t);
    Report("catalog", discs, open, find, replace, close, PeakKiB());
    if (found != Finds * Passes) std::printf("  only %d of %d found\n", found, Finds * Passes);

    // The floor: copying the file twice.
    const QString copy = folder + QStringLiteral("/copy.cds");
    t.restart();
    for (int i = 0; i < 2; ++i) {
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
    const double copies = Ms(t);
    std::printf("%-8s %8d discs: two plain copies of %lld bytes %8.1f ms; open and close take "
                "%.2f times as long\n",
                "copy", discs, qlonglong(QFileInfo(path).size()), copies, (open + close) / copies);
    QFile::remove(copy);
    QFile::remove(path);
    return PerFind(find);
}

double BenchSQLite(const QString& folder, int discs, const std::vector<Keys>& findKeys,
                   const std::vector<int>& repl) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/bench.sqlite"));
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE discs(key TEXT PRIMARY KEY, names BLOB) WITHOUT ROWID; BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO discs VALUES(?,?)", -1, &ins, nullptr);
        for (int n = 0; n < discs; ++n) {
            const QByteArray k = KeyOf(n), v = NamesOf(n);
            sqlite3_bind_text(ins, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const Keys replKeys = KeysOf(repl);
    std::vector<QByteArray> replNames;
    for (int i = 0; i < Replaces; ++i)
        replNames.push_back(NamesOf(repl[size_t(i)], i % 2));
    ResetPeak();
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* upd = nullptr;
    sqlite3_prepare_v2(db, "SELECT names FROM discs WHERE key=?", -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "UPDATE discs SET names=? WHERE key=?", -1, &upd, nullptr);
    const double open = Ms(t);
    int found = 0;
    const double find = MedianPass(
        findKeys,
        [&](const QByteArray& k) {
            bool got = false;
            sqlite3_bind_text(sel, 1, k.constData(), int(k.size()), SQLITE_STATIC);
            if (sqlite3_step(sel) == SQLITE_ROW) {
                const QByteArray item(static_cast<const char*>(sqlite3_column_blob(sel, 0)),
                                      sqlite3_column_bytes(sel, 0));
                got = !item.isEmpty();
            }
            sqlite3_reset(sel);
            return got;
        },
        found);
    t.restart();
    // one transaction, as the catalogue keeps its replaces in the working files until close
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < Replaces; ++i) {
        const QByteArray &k = replKeys[size_t(i)], &v = replNames[size_t(i)];
        sqlite3_bind_blob(upd, 1, v.constData(), int(v.size()), SQLITE_STATIC);
        sqlite3_bind_text(upd, 2, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_step(upd);
        sqlite3_reset(upd);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double replace = Ms(t);
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    sqlite3_close(db);
    const double close = Ms(t);
    Report("sqlite", discs, open, find, replace, close, PeakKiB());
    if (found != Finds * Passes) std::printf("  only %d of %d found\n", found, Finds * Passes);
    QFile::remove(QFile::decodeName(path));
    return PerFind(find);
}

} // namespace

int main(int argc, char** argv) {
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench-catalogue-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench-catalogue: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::mt19937 random(1998);
    for (int discs : {100000, 1000000}) {
        std::uniform_int_distribution<int> pick(0, discs - 1);
        std::vector<Keys> finds(Passes);
        for (Keys& keys : finds) {
            std::vector<int> pass(Finds);
            for (int& n : pass)
                n = pick(random);
            keys = KeysOf(pass);
        }
        std::vector<int> repl(Replaces);
        for (int& n : repl)
            n = pick(random);
        const double catalogue = BenchQDB(dir.path(), discs, finds, repl);
        const double sqlite = BenchSQLite(dir.path(), discs, finds, repl);
        std::printf("finds at %d discs: catalogue %.2f us, SQLite %.2f us: %.1f times as fast\n",
                    discs, catalogue, sqlite, sqlite / catalogue);
    }
    return 0;
}
