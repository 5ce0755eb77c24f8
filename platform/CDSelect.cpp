#include "platform/CDSelect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/CDAudioCdio.h"
#include "platform/DiscImage.h"
#include "platform/VirtualDrive.h"

namespace platform {

namespace {

CDChoice VirtualWith(CDLine& line, double scale, const QString& cue) {
    CDChoice choice;
    choice.Clock = std::make_unique<SimClock>(scale, SimClock::Mode::Paced);
    auto drive = std::make_unique<VirtualDrive>(*choice.Clock, line);
    QString error;
    if (std::unique_ptr<DiscImage> image = OpenCueImage(cue, &error))
        drive->Load(std::move(image));
    else
        choice.Problems << error;
    choice.CD = std::move(drive);
    choice.PlaysIntoLine = true;
    return choice;
}

} // namespace

QString DemoDiscPath() {
    const QString named = qEnvironmentVariable("CORVELLE_DEMO_DISC");
    if (!named.isEmpty()) return named;
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {program.filePath(QStringLiteral("demo/demo.cue")),
          program.filePath(QStringLiteral("../share/corvelle/demo/demo.cue"))}) {
        if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
    }
    return {};
}

CDChoice ChooseCDAudio(CDLine& line, double scale) {
    const QString disc = qEnvironmentVariable("CORVELLE_DISC");
    if (!disc.isEmpty()) return VirtualWith(line, scale, disc);

    QString why;
    if (std::unique_ptr<CDAudio> real = CreateCdioCDAudio(line, &why)) {
        CDChoice choice;
        choice.CD = std::move(real);
        choice.Real = true;
        choice.PlaysIntoLine = qEnvironmentVariable("CORVELLE_CD_PLAY") != QLatin1String("analog");
        return choice;
    }
    const QString demo = DemoDiscPath();
    if (!demo.isEmpty()) return VirtualWith(line, scale, demo);

    CDChoice none;
    none.CD = CreateNoCDAudio();
    return none;
}

} // namespace platform
