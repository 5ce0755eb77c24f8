#pragma once

#include <memory>

#include "platform/Dialogs.h"

namespace platform {

// Qt's message boxes, input box and file dialogs, captioned with the application's name.
std::unique_ptr<Dialogs> CreateQtDialogs();

} // namespace platform
