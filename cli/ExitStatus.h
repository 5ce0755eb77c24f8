#pragma once

// What a command's process ends with.

namespace cli {

enum ExitStatus : int {
    ExitDone = 0,        // done
    ExitFailed = 1,      // the run failed or was aborted, or the command could not do its work
    ExitUsage = 2,       // bad usage: the command's usage is on standard error
    ExitNotVerified = 3, // done, but a track did not verify
};

} // namespace cli
