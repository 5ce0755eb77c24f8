#pragma once

#include "widgets/Form.h"

class QLabel;

// The picture shown while the program starts and once more as it ends.
class TfrmSplash : public widgets::TForm {
    Q_OBJECT
public:
    TfrmSplash();
    ~TfrmSplash() override;

    QLabel* imgSplash;
    QLabel* lblVer;

protected:
    void FormShow() override;
};

extern TfrmSplash* frmSplash;
