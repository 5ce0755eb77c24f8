#include <QApplication>

#include "app/Application.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    // Windows are placed by the program itself, which Wayland does not allow.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelle"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    platform::Platform::Install(platform::CreateLinuxPlatform());

    int status = 0;
    {
        TApplication program;
        if (program.Start()) {
            QObject::connect(&program, &TApplication::Terminate, &qapp, &QCoreApplication::quit);
            qapp.exec();
        } else {
            status = 1;
        }
        program.Finish();
    }
    platform::Platform::Uninstall();
    return status;
}
