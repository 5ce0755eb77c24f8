#pragma once

#include <vector>

#include "app/ToolForm.h"
#include "files/FileList.h"
#include "files/Playlist.h"

class QMimeData;
class QMouseEvent;

namespace files {
class TFileProber;
}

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
// between starts. Files are measured off the window's thread: a row shows its name at once
// and its length once its file is measured; a run waits for the files still being measured.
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

    // The rows as the grid shows them, names as typed (a row still being measured has no
    // length yet).
    std::vector<files::FileRow> Rows() const;
    // The readable rows, in order: the tracks of a run from the files. Track n is
    // RunRows()[n - 1].
    std::vector<files::FileRow> RunRows() const;
    // A run's track n: its name (empty when the user cleared it) and its length.
    QString TrackName(int track) const;
    // The file of a run's track n.
    QString TrackPath(int track) const;

    // The demo's list: these entries (names as a playlist gives them) in place of the list,
    // for this start only (the playlist stays as it was).
    void ShowForThisStart(const std::vector<files::PlaylistEntry>& entries);
    // Once every file is measured, every row looked at again, its name kept: a file may have
    // gone, or come back, since it was listed (one whose size and time are as measured is
    // taken as it was). True when a row's readability or length changed.
    bool Recheck();
    // Files added after the last row, in the order given; a file already listed comes again.
    // A playlist (M3U, M3U8, PLS) adds its entries with their names.
    void AddFiles(const QStringList& paths);
    // Whether files of the list are still being measured.
    bool Measuring() const;
    // Returns when every file of the list is measured (on this thread too, meanwhile).
    void FinishMeasuring();
    files::TFileProber& Prober() const { return *FProber; }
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
    // A row of the list: its file as measured, and how far that is.
    struct TListRow : files::FileRow {
        quint64 Id = 0;            // its answer from the prober
        bool Measuring = false;    // asked for, not answered: no length yet
        bool NameFromFile = false; // its name is the file's until the tags give one
        qint64 ListedSeconds = -1; // as its playlist gave them
    };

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
    // Rows of the entries after the last one, their files given to the prober.
    void AppendRows(const std::vector<files::PlaylistEntry>& entries);
    void AddEntries(const std::vector<files::PlaylistEntry>& entries);
    // The prober's answers into their rows; once none is left, the list is whole.
    void TakeAnswers();
    int IndexOfId(quint64 id);
    void ShowRow(int row);

    std::vector<TListRow> FRows;
    files::TFileProber* FProber = nullptr;
    quint64 FLastId = 0;
    size_t FAnswerAt = 0;   // where the next answer's row is likeliest
    bool FAwaiting = false; // answers are to come
    QString FFolder;        // where the dialogs start
    bool FChanged = false;  // since it was read
    bool FKeepList = true;  // the list is the user's, not the demo's
    QPoint FPressAt;
    int FPressRow = -1;
};

extern TfrmFiles* frmFiles;
