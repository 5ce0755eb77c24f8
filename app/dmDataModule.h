#pragma once

#include <QObject>
#include <vector>

class TAudio;
class TCompactDisc;

namespace widgets {
class TBrowseFolder;
}

// The data module: the program's non-visual components and the copy run.
class TdmData : public QObject {
    Q_OBJECT
public:
    TdmData();
    ~TdmData() override;

    bool Running() const { return FRunning; }
    bool DisableScreenSaver() const { return FDisableScreenSaver; }
    void SetDisableScreenSaver(bool v) { FDisableScreenSaver = v; }

    // The copy run. It needs the CD device and the recorder, which the data module does not
    // hold yet; until it does, a run has nothing to play or record and these change nothing.
    void StartRun() {}
    void AbortRun() {}
    void FinishRun() {}

    // Components, in their order.
    TCompactDisc* CD;
    widgets::TBrowseFolder* dlgOutput;
    TAudio* Wave;

    // The tracks of the run in order; negative entries mark the ends of cassette sides.
    std::vector<int> TrackList;

private:
    bool FRunning = false;
    bool FDisableScreenSaver = true;
};

extern TdmData* dmData;
