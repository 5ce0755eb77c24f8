#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/SimClock.h"

namespace platform {

// The CD audio service a start of the program gets: the disc image named by CORVELLE_DISC in
// the virtual drive; else the first real drive; else the demo disc in the virtual drive;
// else no drive.
struct CDChoice {
    std::unique_ptr<SimClock> Clock; // the virtual drive's, when it is one
    std::unique_ptr<CDAudio> CD;
    bool Real = false;          // a real drive: the time scale must be 1
    bool PlaysIntoLine = false; // the CD line carries what plays
    QStringList Problems;       // to be reported once
};

CDChoice ChooseCDAudio(CDLine& line, double scale);

// Where the demo disc is looked for: CORVELLE_DEMO_DISC, then beside the program (a build
// tree), then in the installed data folder.
QString DemoDiscPath();

} // namespace platform
