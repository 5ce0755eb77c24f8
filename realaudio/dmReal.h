#pragma once

#include "app/ToolForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace widgets {
class TPanel;
class TRotateLabel;
} // namespace widgets

// The RealAudio output window: the outside encoder, its codec and the output folder. It holds
// no settings of its own: its controls edit the data module's encoder driver.
class TfrmRA : public TToolForm {
    Q_OBJECT
public:
    TfrmRA();
    ~TfrmRA() override;

    void SaveSettings() override;
    void ApplyRunState() override;
    // The driver's values put into the controls.
    void ShowValues();
    // The output folder, as the edit holds it.
    QString OutputFolder() const;

    widgets::TPanel *pnlEncoder, *pnlOutput, *pnlEncoderBox, *pnlOutputBox;
    widgets::TRotateLabel *lblEncoderPanel, *lblOutputPanel;
    QLabel *lblEncoder, *lblCodec, *lblTarget, *lblFormat, *lblOutput, *lblTitle, *lblAuthor,
        *lblCopyright;
    QLineEdit *edEncoder, *edOutput, *edTitle, *edAuthor, *edCopyright;
    QPushButton *btnEncoder, *btnOutput;
    QComboBox *cbCodec, *cbTarget, *cbFormat;
    QCheckBox *chkPerfectPlay, *chkCompatible, *chkSelectiveRecord;
    TTransButton* btnHide;

protected:
    void LoadSettings() override;
    void TrackSize(QSize& minimum, QSize& maximum) override;

private:
    void EncoderChange();
    void ApplyVisibility();
    void BrowseEncoder();
    void BrowseOutput();

    bool FUpdating = false;
};

extern TfrmRA* frmRA;
