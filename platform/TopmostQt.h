#pragma once

#include <memory>

#include "platform/Topmost.h"

namespace platform {

// Stay-on-top through the window system's hint on each window's native handle.
std::unique_ptr<Topmost> CreateQtTopmost();

} // namespace platform
