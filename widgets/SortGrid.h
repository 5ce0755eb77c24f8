#pragma once

#include <QColor>
#include <QFlags>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>

class QLineEdit;

namespace widgets {

class TGridModel;
class TGridProxy;
class TGridDelegate;
class TGridHeader;

enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum TGridOption {
    goEditing = 0x1,          // cells of the non-fixed columns can be edited
    goAlwaysShowEditor = 0x2, // the current cell always carries its editor
    goRangeSelect = 0x4,      // a range of cells can be selected
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// How one cell is drawn. The grid fills it with its defaults before it asks OnGetCellFormat.
struct TCellFormat {
    Qt::Alignment Alignment = Qt::AlignLeft; // horizontal alignment of the text
    QColor FontColor;
    int FontSize = 0; // points
    QColor Background;
};

// Orders two cell texts as a reader expects: runs of digits by their value (so "2 " comes
// before "10 " and "3:05" before "3:35"), everything else by character, with or without
// regard to letter case. Negative, zero or positive.
int CompareCellTexts(const QString& a, const QString& b, Qt::CaseSensitivity cs);

// A grid of strings addressed the classic way, Cells(col, row), with fixed columns that
// cannot be edited and an optional fixed header row (row 0). A click on a header sorts the
// rows the user sees; Cells(), Row() and the format event keep addressing the rows as they
// were filled, so row n stays row n whatever the order on screen.
class TSortGrid : public QTableView {
    Q_OBJECT
public:
    explicit TSortGrid(QWidget* parent = nullptr);
    ~TSortGrid() override;

    int ColCount() const;
    void SetColCount(int count);
    // Rows including the fixed row; at least one row below the fixed one.
    int RowCount() const;
    void SetRowCount(int count);
    int FixedCols() const;
    void SetFixedCols(int count);
    // 0 or 1: the fixed row is the header row.
    int FixedRows() const;
    void SetFixedRows(int count);
    int DefaultColWidth() const;
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    // The current cell: Row() is -1 and Col() 0 when there is none. Fixed cells are never
    // current; SetRow() with a fixed or missing row leaves the grid without a current cell.
    int Row() const;
    void SetRow(int row);
    int Col() const;
    void SetCol(int col);

    // Width of the area that shows cells: inside the frame, less a shown vertical scroll bar.
    int ClientWidth() const;

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions options);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle style);
    // The grid's own enabled flag; a disabled parent also disables it, as in Qt.
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);

    // Header-click sorting, and whether it minds letter case.
    bool Sorting() const { return isSortingEnabled(); }
    void SetSorting(bool on);
    bool CaseSensitive() const;
    void SetCaseSensitive(bool on);
    // Column the rows are shown sorted by, -1 for the order they were filled in.
    int SortColumn() const;
    Qt::SortOrder SortOrder() const;
    void SortByColumn(int col, Qt::SortOrder order = Qt::AscendingOrder);
    // Sorts the present contents again by the chosen column. Edits do not move rows by
    // themselves, so that a row being typed into stays where it is.
    void Resort();
    // The row of the filled order shown at a line of the screen's order, and back.
    int RowAtLine(int line) const;
    int LineOfRow(int row) const;

    // The editor on the current cell, or none.
    QLineEdit* Editor() const;

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    std::function<void(int col, int row, TGridDrawState state, TCellFormat& format)>
        OnGetCellFormat;
    // The user changed the text of a cell through its editor (SetCells does not count).
    std::function<void(int col, int row)> OnSetEditText;

    // The format a cell is drawn with: the grid's defaults, then OnGetCellFormat.
    TCellFormat CellFormat(int col, int row, TGridDrawState state) const;
    // A font size in points as pixels on this grid's screen.
    int PointsToPixels(int points) const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TGridDelegate;

    // The view's index of a cell, and the grid row of a view index.
    QModelIndex ViewIndex(int col, int row) const;
    int GridRow(const QModelIndex& viewIndex) const;
    bool CellEditable(const QModelIndex& viewIndex) const;
    // Puts the always-shown editor on the current cell (or takes it away), handing it the
    // focus when `focus` is set.
    void SyncEditor(bool focus);
    // With no current cell and rows to show, the first cell that can be current becomes it.
    void EnsureCurrent();
    // Keys of the editor that move as a grid does.
    void EditorMove(int lines);
    void EditorEscape();
    void ApplyPalette();

    TGridModel* FModel;
    TGridProxy* FProxy;
    TGridDelegate* FDelegate;
    TGridHeader* FHeader;
    TGridOptions FOptions;
    TScrollStyle FScrollBars = ssBoth;
    QColor FColor;
    QColor FFontColor;
    int FTag = 0;
    QPersistentModelIndex FEditorIndex;
    QPointer<QLineEdit> FEditor;
    QString FEditorOriginal;
    bool FMovingEditor = false;
};

} // namespace widgets
