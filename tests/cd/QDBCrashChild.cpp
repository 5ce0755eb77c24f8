// Drives the catalogue engine through one piece of work and dies by SIGKILL just before the
// K-th call that changes a file (K = 0: never), as a crash or a power cut would stop it.
//   QDBCrashChild <work> <catalogue> <temp folder> <K>
// work: create (no catalogue yet), add, replace-short, replace-long, savepoint (the kill
// comes after a save point, before the close), hold (stores a name, prints "ready" and waits
// for a line on its input before it stores another and closes). Prints "calls N" when it ends
// by itself.

#include <QBuffer>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cd/QDB.h"
#include "cd/QDBFile.h"

namespace {

long Calls = 0;
long KillAt = 0;

void Count() {
    if (++Calls == KillAt) std::raise(SIGKILL);
}

void Store(cd::TQDB& db, const QByteArray& key, QByteArray data) {
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    if (db.Find(key))
        db.ChangeItem(b);
    else
        db.AddItem(b, key);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: QDBCrashChild work catalogue temp K\n");
        return 2;
    }
    const QByteArray work = argv[1];
    KillAt = std::atol(argv[4]);
    cd::qdbfile::BeforeChange = Count;
    try {
        cd::TQDB db;
        db.SetTempFolder(QString::fromLocal8Bit(argv[3]));
        db.SetFileName(QString::fromLocal8Bit(argv[2]));
        if (work == "add") Store(db, "9 999", "Added\r\n");
        if (work == "replace-short") Store(db, "1 111", "S\r\n");
        if (work == "replace-long") Store(db, "1 111", "A much longer name than before\r\n");
        if (work == "hold") {
            Store(db, "5 555", "Held\r\n");
            std::printf("ready\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin)) return 3;
            Store(db, "6 666", "Then\r\n");
        }
        if (work == "savepoint") {
            Store(db, "7 777", "Kept\r\n");
            db.Save();
            std::printf("saved\n");
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
        db.SetFileName(QString());
    } catch (const cd::EQDBError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.Number(), e.what());
        return 1;
    }
    std::printf("calls %ld\n", Calls);
    return 0;
}
