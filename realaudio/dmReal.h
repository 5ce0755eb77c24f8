#pragma once

#include "app/ToolForm.h"

// The RealAudio output window: the outside encoder, its codec and the output folder.
class TfrmRA : public TToolForm {
    Q_OBJECT
public:
    TfrmRA();
    ~TfrmRA() override;

    TTransButton* btnHide;

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
};

extern TfrmRA* frmRA;
