#pragma once

#include "app/ToolForm.h"

// The disc player: the tracks of the disc in the drive with their names.
class TfrmCD : public TToolForm {
    Q_OBJECT
public:
    TfrmCD();
    ~TfrmCD() override;

    TTransButton* btnClose;

    // Sets the enabled state of the controls.
    void UpdateControls();
    void ApplyRunState() override { UpdateControls(); }

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ClickHandler(int tag) override;
};

extern TfrmCD* frmCD;
