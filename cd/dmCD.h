#pragma once

#include "app/ToolForm.h"

class QMouseEvent;
class QProgressBar;

namespace widgets {
struct TCellFormat;
class TBevel;
class TPanel;
class TRotateLabel;
class TSortGrid;
} // namespace widgets

// The disc player: the tracks of the disc in the drive with their names, single tracks
// played, the drive opened and closed.
class TfrmCD : public TToolForm {
    Q_OBJECT
public:
    TfrmCD();
    ~TfrmCD() override;

    widgets::TPanel* pnlGauge = nullptr;
    widgets::TRotateLabel* lblTrack = nullptr;
    QProgressBar* barGauge = nullptr;
    widgets::TPanel* pnlCD = nullptr;
    // Row n is track n: column 0 its number and a blank, column 1 its length and a blank,
    // column 2 its name. Row 0 holds the headers.
    widgets::TSortGrid* gridCD = nullptr;
    widgets::TBevel* Bevel3 = nullptr;
    widgets::TBevel* Bevel4 = nullptr;
    widgets::TRotateLabel* lblClose = nullptr;
    widgets::TRotateLabel* lblClear = nullptr;
    widgets::TRotateLabel* lblPlay = nullptr;
    widgets::TRotateLabel* lblNext = nullptr;
    widgets::TRotateLabel* lblStop = nullptr;
    widgets::TRotateLabel* lblOpen = nullptr;
    TTransButton* btnClose = nullptr;

    // Rereads the disc and rebuilds the grid.
    void FillGrid();
    // Enabled states and looks of the grid and the command labels, and the gauge panel.
    void UpdateControls();
    void ApplyRunState() override { UpdateControls(); }
    // The device's progress: percent played, and the number of the track when it changed.
    void ShowProgress();
    // The name typed for a track; empty when none.
    QString TrackName(int track) const;

    // The commands, by Tag; the controls' state is refreshed after each.
    void btnClick(int tag);

    // The disc catalogue's part: the names of a disc seen before, and keeping the names
    // typed for this one. FillNamesFromCatalogue answers whether it filled the grid.
    bool FillNamesFromCatalogue();
    void StoreNamesInCatalogue();

    void SaveSettings() override;

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ClickHandler(int tag) override;
    void ShowWork() override;
    void FormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    widgets::TRotateLabel* CommandLabel(const char* name, const QString& caption, int tag);
    void CDMouseDown(widgets::TRotateLabel* label, QMouseEvent* e);
    void CDMouseUp(widgets::TRotateLabel* label, QMouseEvent* e);
    void CDMouseMove(QWidget* sender);
    void gridCDGetCellFormat(int col, int row, widgets::TCellFormat& format) const;
};

extern TfrmCD* frmCD;
