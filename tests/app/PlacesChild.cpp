// Says where the program would write when run by whichever user runs this: the catalogue and
// the default output folder for a program file, and the temporary folder; then stores a name
// in that catalogue, as the program does, and says whether it could.
//   PlacesChild <program file> <root>
// root: a folder this user can write to, for the simulated platform's own files.

#include <QBuffer>
#include <QCoreApplication>

#include <cstdio>

#include "app/Frame.h"
#include "app/dmDataModule.h"
#include "cd/QDB.h"
#include "platform/Places.h"
#include "platform/SimPlatform.h"

namespace {

void Say(const char* what, const QString& value) {
    std::printf("%s=%s\n", what, value.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: PlacesChild <program file> <root>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    platform::SimPlatform& sim = platform::InstallSimPlatform(QString::fromLocal8Bit(argv[2]));
    sim.SimSystem().Program = QString::fromLocal8Bit(argv[1]);
    const QString catalogue = TdmData::CatalogueFileName();
    Say("catalogue", catalogue);
    Say("output", DefaultOutputFolder());
    Say("temp", platform::UserTempFolder());
    try {
        cd::TQDB db;
        db.SetTempFolder(GetTempFolder());
        db.SetFileName(catalogue);
        QByteArray names("Intro\r\n");
        QBuffer b(&names);
        b.open(QIODevice::ReadOnly);
        if (db.Find("0 4000"))
            db.ChangeItem(b);
        else
            db.AddItem(b, "0 4000");
        db.SetFileName({});
        Say("stored", QStringLiteral("yes"));
    } catch (const cd::EQDBError& e) {
        Say("stored", e.Text());
    }
    platform::Platform::Uninstall();
    return 0;
}
