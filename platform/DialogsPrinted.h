#pragma once

#include <memory>

#include "platform/Dialogs.h"

namespace platform {

// Dialogs for a program that drives itself (the headless demo): every box is printed on
// standard output and answered at once, message boxes with OK, questions with their escape
// choice, every other dialog with Cancel.
std::unique_ptr<Dialogs> CreatePrintedDialogs();

} // namespace platform
