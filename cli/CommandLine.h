#pragma once

// The program as a command: `corvelle rip`, `convert`, `info`, `tape`, `--help`,
// `--version`. A command runs without windows and without a display, on a core application
// (only a J-card needs Qt's offscreen platform, the one place Qt draws PDF text).

namespace cli {

// The first argument is a command, --help or --version: the program runs as a command. No
// argument, or only Qt's own options (which start with "-"), opens the windows.
bool IsCommandLine(int argc, char** argv);

// Runs the command; the process's exit status.
int Main(int argc, char** argv);

} // namespace cli
