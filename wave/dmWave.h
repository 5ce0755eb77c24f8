#pragma once

#include "app/ToolForm.h"

// The wave output window: the format of the captured audio and the folder of the files.
class TfrmWave : public TToolForm {
    Q_OBJECT
public:
    TfrmWave();
    ~TfrmWave() override;

    TTransButton* btnHide;

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
};

extern TfrmWave* frmWave;
