#pragma once

#include <vector>

#include "app/ToolForm.h"
#include "files/FileList.h"

class QMimeData;
class QMouseEvent;

namespace widgets {
struct TCellFormat;
class TBevel;
class TPanel;
class TRotateLabel;
class TSortGrid;
} // namespace widgets

// The audio files window: the files the audio files source plays, in the disc player's
// style. Row n of the grid is the n-th file of the list: column 0 its number and a blank,
// column 1 its length and a blank, column 2 its name. A file that cannot be read is greyed,
// with the reason as its tool tip, and no run plays it. The list is kept in a playlist
// between starts.
class TfrmFiles : public TToolForm {
    Q_OBJECT
public:
    TfrmFiles();
    ~TfrmFiles() override;

    widgets::TPanel* pnlFiles = nullptr;
    widgets::TSortGrid* gridFiles = nullptr;
    widgets::TBevel* Bevel3 = nullptr;
    widgets::TBevel* Bevel4 = nullptr;
    widgets::TRotateLabel* lblAdd = nullptr;
    widgets::TRotateLabel* lblFolder = nullptr;
    widgets::TRotateLabel* lblRemove = nullptr;
    widgets::TRotateLabel* lblClear = nullptr;
    TTransButton* btnClose = nullptr;

    // The rows as the grid shows them, names as typed.
    std::vector<files::FileRow> Rows() const;
    // The readable rows, in order: the tracks of a run from the files. Track n is
    // RunRows()[n - 1].
    std::vector<files::FileRow> RunRows() const;
    // A run's track n: its name (empty when the user cleared it) and its length.
    QString TrackName(int track) const;
    // The file of a run's track n.
    QString TrackPath(int track) const;

    // The demo's list: these files in place of the list, for this start only (the playlist
    // stays as it was).
    void ShowForThisStart(const QStringList& paths);
    // Every row looked at again, its name kept: a file may have gone, or come back, since it
    // was listed. True when a row's readability or length changed.
    bool Recheck();
    // Files added after the last row, in the order given; a file already listed comes again.
    void AddFiles(const QStringList& paths);
    // The row (1-based) and the rows from `first` to `last` moved so that they stand before
    // row `before` (RowCount() for the end).
    void MoveRows(int first, int last, int before);
    void RemoveRows(int first, int last);
    int RowCount() const { return int(FRows.size()); }

    // What a drop onto the grid at `point` (viewport coordinates) does: files and folders
    // from the file manager are added there, rows of the grid itself are moved there. True
    // when it was taken.
    bool DropAt(const QMimeData* data, const QPoint& point);
    // The tool tip of the grid at `point`: why the file of that row cannot be read, or
    // nothing.
    QString TipAt(const QPoint& point) const;
    // The mime type of a drag of the grid's rows: "first last", 1-based.
    static const QString RowsMimeType;

    void UpdateControls();
    void ApplyRunState() override { UpdateControls(); }
    void SaveSettings() override;
    void btnClick(int tag);

signals:
    // Its rows or a name changed.
    void ListChanged();

protected:
    void LoadSettings() override;
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ClickHandler(int tag) override;
    void ShowWork() override;
    void FormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    widgets::TRotateLabel* CommandLabel(const char* name, const QString& caption, int tag);
    void FillGrid();
    void TakeEdits();
    // The list changed (its rows, or only a name): it is written at the next save, and the
    // planner follows it.
    void Changed(bool rows);
    void gridFilesGetCellFormat(int col, int row, widgets::TCellFormat& format) const;
    int RowAt(const QPoint& point) const;
    void LoadPlaylist();

    std::vector<files::FileRow> FRows;
    QString FFolder;       // where the dialogs start
    bool FChanged = false; // since it was read
    bool FKeepList = true; // the list is the user's, not the demo's
    QPoint FPressAt;
    int FPressRow = -1;
};

extern TfrmFiles* frmFiles;
