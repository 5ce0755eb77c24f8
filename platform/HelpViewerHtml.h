#pragma once

#include <memory>

#include "platform/HelpViewer.h"

namespace platform {

// The help pages compiled into the program (":/help/<context>.html", the contents in
// ":/help/index.html"), shown in one help window that is made on first use and reused.
// The window is a widget: destroy the viewer before the QApplication ends.
std::unique_ptr<HelpViewer> CreateHtmlHelpViewer();

} // namespace platform
