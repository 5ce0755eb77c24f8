#pragma once

// The platform of the command line: the services a command needs, and none that needs a
// display. Its dialogs write to the terminal, its settings are read and never written, the
// screen saver, stay-on-top, AutoPlay and help services do nothing, and it opens no sound
// card unless a command plays audio files to it.

#include <QString>
#include <memory>

#include "platform/Platform.h"

namespace platform {

struct CommandLineSetup {
    enum class Disc {
        None,         // no disc: the CD service has no drive
        AsTheWindows, // the image CORVELLE_DISC names, else the first CD drive (never the demo
                      // disc)
        Drive,        // the CD drive at Path
        Image,        // the disc image of the CUE sheet at Path
    };
    Disc From = Disc::None;
    QString Path;
    // The settings as the command reads them (read only); none: empty settings.
    std::unique_ptr<SettingsHive> Hive;
    // Audio files play in real time to the sound card, as they do for the windows: someone
    // listens (a tape deck on its output). Otherwise they play into the CD line alone.
    bool FilesToTheCard = false;
};

// Nothing, with `error` in words for the user, when the disc asked for cannot be had (no
// drive, an image that cannot be opened).
std::unique_ptr<Platform> CreateCommandLinePlatform(CommandLineSetup setup, QString* error);

} // namespace platform
