#pragma once

#include "app/ToolForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace widgets {
class TPanel;
class TRotateLabel;
} // namespace widgets

// The wave output window: the format of the captured audio, written straight into the
// recorder, and the folder that receives the wave files.
class TfrmWave : public TToolForm {
    Q_OBJECT
public:
    TfrmWave();
    ~TfrmWave() override;

    void SaveSettings() override;
    void ApplyRunState() override;
    // The recorder's format shown on the radio buttons.
    void ShowRecorderValues();
    // The output folder, as the edit holds it.
    QString OutputFolder() const;
    // An image copy: one wave file of the whole disc with its CUE sheet, in place of a file
    // per track (stored as "Wave Image Copy").
    bool ImageCopy() const;

    widgets::TPanel *pnlFormat, *pnlSamples, *pnlStereo, *pnlBits, *pnlFolder, *pnlField;
    widgets::TRotateLabel *lblSamples, *lblStereo, *lblBits;
    QRadioButton *rb44, *rb33, *rb22, *rb11, *rbStereo, *rbMono, *rb16, *rb8;
    widgets::TRotateLabel* lblFolder;
    QLineEdit* edOutput;
    QPushButton* btnBrowse;
    QCheckBox* chkImageCopy;
    TTransButton* btnHide;

protected:
    void LoadSettings() override;
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ShowWork() override;
    void FormResize() override;

private:
    void RadioClick(int tag);
    void ChooseFolder();
};

extern TfrmWave* frmWave;
