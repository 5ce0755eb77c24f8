#include <QDBusConnection>

#include "platform/AutoPlayGSettings.h"
#include "platform/DialogsQt.h"
#include "platform/HelpViewerHtml.h"
#include "platform/Platform.h"
#include "platform/ScreenSaverDBus.h"
#include "platform/ShellXdg.h"
#include "platform/TopmostQt.h"

namespace platform {

namespace {

// The backends degrade by themselves where the machine lacks a service (no session bus, no
// gsettings, no MIME defaults), so the choice needs no probing here. The help window and
// the screen saver's bus need the QApplication: uninstall this platform before it ends.
class LinuxPlatform : public Platform {
public:
    LinuxPlatform() {
        FTime = std::make_unique<TimeScale>(TimeScale::FromEnvironment());
        FHive = CreateFileHive(ConfigHome());
        FDialogs = CreateQtDialogs();
        FTopmost = CreateQtTopmost();
        FSaver = CreateDBusScreenSaver(QDBusConnection::sessionBus());
        FAutoPlay = CreateGSettingsAutoPlay();
        FShell = CreateXdgShell();
        FHelp = CreateHtmlHelpViewer();
        FLine = std::make_unique<CDLine>();
        FCD = CreateNoCDAudio();
    }
};

} // namespace

std::unique_ptr<Platform> CreateLinuxPlatform() {
    return std::make_unique<LinuxPlatform>();
}

} // namespace platform
