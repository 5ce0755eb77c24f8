#pragma once

#include <cstdio>
#include <memory>

#include "platform/Dialogs.h"

namespace platform {

// Dialogs for the command line: every box is written to the terminal's error stream, so that
// standard output keeps only what a command prints. When the program is `interactive` (its
// input is a terminal) a question, a list or an input box is answered by a line typed on
// `in`: a question by its number or the underlined letter of a choice (Enter takes the first
// choice), a list by a row's number (Enter cancels), an input box by its text (Enter keeps the
// value shown), a file or folder by its path (Enter cancels). Otherwise, and at the end of
// the input, a question takes its escape choice and every other box is cancelled. Nothing
// is printed from here: a print dialog is always cancelled.
std::unique_ptr<Dialogs> CreateTerminalDialogs(std::FILE* in, std::FILE* out, bool interactive);

} // namespace platform
