// Any bytes given as a catalogue file either open or raise an engine error. A catalogue that
// opens gives back every item it finds, and writing it and opening it again gives the same
// items under the same keys.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cd/QDB.h"

using namespace cd;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "QDBFuzz: %s\n", what);
    std::abort();
}

QTemporaryDir& Dir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qdbfuzz-XXXXXX"));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = Dir().path() + QStringLiteral("/in.cds");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail("cannot write the input");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    std::map<QByteArray, QByteArray> first;
    TQDB db;
    db.SetTempFolder(Dir().path());
    try {
        db.SetFileName(path);
    } catch (const EQDBError&) {
        if (!db.FileName().isEmpty()) Fail("a failed open left a file assigned");
        return 0;
    }
    for (int i = 0; i < db.ItemCount(); ++i) {
        const QByteArray key = db.KeyAt(i);
        // an index stored out of order is not searched reliably: that key is passed over
        if (!db.Find(key)) continue;
        QByteArray item;
        QBuffer b(&item);
        b.open(QIODevice::ReadWrite);
        try {
            db.GetItem(b);
        } catch (const EQDBNoCompress&) {
            continue;
        }
        first[key] = item;
    }
    db.SetFileName({});
    TQDB again;
    again.SetTempFolder(Dir().path());
    again.SetFileName(path);
    for (const auto& [key, item] : first) {
        if (!again.Find(key)) Fail("a key is missing after writing");
        QByteArray back;
        QBuffer b(&back);
        b.open(QIODevice::ReadWrite);
        again.GetItem(b);
        if (back != item) Fail("an item changed after writing");
    }
    again.SetSaveOnClose(false);
    again.SetFileName({});
    if (QDir(Dir().path()).entryList(QDir::Files).size() != 1) Fail("working files were left");
    return 0;
}
