#include <QApplication>

#include "app/Application.h"
#include "app/Demo.h"
#include "cli/CommandLine.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    // A command runs without windows; anything else (Qt's own options too) opens them.
    if (cli::IsCommandLine(argc, argv)) return cli::Main(argc, argv);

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
        TDemo demo;
        if (program.Start()) {
            QObject::connect(&program, &TApplication::Terminate, &qapp, &QCoreApplication::quit);
            if (TDemo::Wanted()) demo.Start();
            qapp.exec();
            if (TDemo::Wanted()) status = demo.Status();
        } else {
            status = 1;
        }
        program.Finish();
    }
    platform::Platform::Uninstall();
    return status;
}
