#pragma once

#include "app/ToolForm.h"

// The cassette planner: the chosen tracks spread over the two sides of a tape.
class TfrmCass : public TToolForm {
    Q_OBJECT
public:
    TfrmCass();
    ~TfrmCass() override;

    TTransButton* btnHide;

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
};

extern TfrmCass* frmCass;
