#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ToolForm.h"
#include "compressed/Compressor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace compressed {
class TPartialSweep;
}

namespace widgets {
class TPanel;
class TRotateLabel;
} // namespace widgets

// The compressed files window: the format and its quality, the folder, the pattern that
// names the files (with an example of the first track's path) and the ReplayGain switch.
// It keeps these settings itself; a copy run reads them when it starts.
class TfrmCompress : public TToolForm {
    Q_OBJECT
public:
    TfrmCompress();
    ~TfrmCompress() override;

    void SaveSettings() override;
    void ApplyRunState() override;

    // What a run takes from the window. No format while the stored one is not known here.
    std::optional<compressed::TFormat> Format() const { return FFormat; }
    int Quality() const { return FQuality; }
    QString OutputFolder() const;
    QString Pattern() const;
    bool ReplayGain() const;
    // An image copy: one FLAC file of the whole disc with its CUE sheet inside and beside
    // it, in place of a file per track; FLAC only (stored as "Compressed Image Copy").
    bool ImageCopy() const;
    // The format and quality can be used for a run.
    bool Usable() const;

    // The path the first track of a run would get, from the disc player's names and album
    // data, or from the audio files window's names when that source is ticked; shown below
    // the pattern.
    QString ExamplePath() const;
    void UpdateExample();
    // The partial files a killed program left in the folder are still being looked for.
    bool Sweeping() const;

    widgets::TPanel *pnlFormat, *pnlOutput, *pnlOutputBox;
    widgets::TRotateLabel *lblFormatPanel, *lblOutputPanel;
    QLabel *lblFormat, *lblQuality, *lblOutput, *lblPattern, *lblExample;
    QComboBox *cbFormat, *cbQuality;
    QCheckBox* chkReplayGain;
    QCheckBox* chkImageCopy;
    QLineEdit *edOutput, *edPattern;
    QPushButton* btnOutput;
    TTransButton* btnHide;

protected:
    void LoadSettings() override;
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ShowWork() override;

private:
    void ShowValues();
    void FillQualities();
    void FormatChange();
    void QualityChange();

    std::optional<compressed::TFormat> FFormat;
    // The stored format's name as read, written back unchanged while none is chosen.
    QString FFormatName;
    int FQuality = 0;
    // The quality last chosen for each format in this session, so that trying another format
    // and coming back keeps it.
    std::vector<std::pair<compressed::TFormat, int>> FChosen;
    bool FUpdating = false;
    std::unique_ptr<compressed::TPartialSweep> FSweep;
};

// The choices of a format's quality list: its text and the stored number, best first
// within each kind of setting.
std::vector<std::pair<QString, int>> QualityChoices(compressed::TFormat format);
// The text of one quality, also of a valid one that the list does not offer.
QString QualityText(compressed::TFormat format, int quality);
// The formats in the order the format list shows them, with their display names.
std::vector<std::pair<compressed::TFormat, QString>> FormatChoices();

extern TfrmCompress* frmCompress;
