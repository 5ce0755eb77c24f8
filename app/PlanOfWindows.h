#pragma once

// The plan of the copy run the windows are set up for: the control panel's source and
// outputs, each tool window's settings, the disc player's names or the audio files window's
// list, the planner's tape, the options of the Options menu.

#include "run/Plan.h"

// The files of the audio files window are looked at again first (one may have gone since it
// was listed), and the planner follows them.
run::TPlan PlanOfWindows();

// The folder the files of a run of the windows belong to: the wave folder when wave files are
// chosen, else the RealAudio folder when RealAudio files are, else the compressed files'
// folder, whether or not those are chosen. Empty before the windows exist.
QString FilesFolderOfWindows();
