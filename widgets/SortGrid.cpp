#include "widgets/SortGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "widgets/Palette.h"

namespace widgets {

namespace {

constexpr int TextInset = 2;
constexpr int ClassicColCount = 5;
constexpr int ClassicRowCount = 5;
constexpr int ClassicColWidth = 64;
constexpr int ClassicRowHeight = 24;

// One run of digits or of other characters, starting at i; returns where it ends.
qsizetype RunEnd(const QString& s, qsizetype i) {
    const bool digits = s[i].isDigit();
    while (i < s.size() && s[i].isDigit() == digits)
        ++i;
    return i;
}

int CompareDigits(QStringView a, QStringView b) {
    // Leading zeros carry no value; then the longer run is the larger number.
    while (a.size() > 1 && a[0] == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b[0] == u'0')
        b = b.mid(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// A cell's 3-D edge, as fixed cells have: light at the top left, shadow at the bottom right.
void RaisedEdge(QPainter& p, const QRect& r) {
    p.setPen(SystemColor(SysColor::BtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(SystemColor(SysColor::BtnShadow));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

int CompareCellTexts(const QString& a, const QString& b, Qt::CaseSensitivity cs) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype ei = RunEnd(a, i), ej = RunEnd(b, j);
        const QStringView ra = QStringView(a).mid(i, ei - i), rb = QStringView(b).mid(j, ej - j);
        int c = 0;
        if (a[i].isDigit() && b[j].isDigit())
            c = CompareDigits(ra, rb);
        else
            c = ra.compare(rb, cs);
        if (c != 0) return c < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// ---- the cells

// Every row of the grid, the fixed row included; the view sees the rows below the fixed
// one, the header sees the fixed one.
class TGridModel : public QAbstractTableModel {
public:
    explicit TGridModel(QObject* parent) : QAbstractTableModel(parent) {
        FRows.assign(ClassicRowCount, std::vector<QString>(ClassicColCount));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FRows.size()) - FFixedRows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FCols;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return Text(index.column(), index.row() + FFixedRows);
    }
    // Only the grid's editor sets data through the model: an edit by the user.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        const int col = index.column(), row = index.row() + FFixedRows;
        const QString text = value.toString();
        if (Text(col, row) == text) return true;
        SetText(col, row, text);
        if (Edited) Edited(col, row);
        return true;
    }
    std::function<void(int col, int row)> Edited;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || FFixedRows == 0) return {};
        return Text(section, 0);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Fixed cells take no current cell, selection or edit, as a grid's fixed cells.
        if (!index.isValid() || index.column() < FFixedCols) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (FEditing) f |= Qt::ItemIsEditable;
        return f;
    }

    QString Text(int col, int row) const {
        if (row < 0 || row >= int(FRows.size()) || col < 0 || col >= FCols) return {};
        return FRows[size_t(row)][size_t(col)];
    }
    void SetText(int col, int row, const QString& text) {
        if (row < 0 || row >= int(FRows.size()) || col < 0 || col >= FCols) return;
        QString& cell = FRows[size_t(row)][size_t(col)];
        if (cell == text) return;
        cell = text;
        if (row < FFixedRows) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex i = index(row - FFixedRows, col);
            emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        }
    }

    int Rows() const { return int(FRows.size()); }
    void SetRows(int rows) {
        rows = std::max(rows, FFixedRows + 1);
        const int old = Rows();
        if (rows > old) {
            beginInsertRows({}, old - FFixedRows, rows - FFixedRows - 1);
            FRows.resize(size_t(rows), std::vector<QString>(size_t(FCols)));
            endInsertRows();
        } else if (rows < old) {
            beginRemoveRows({}, rows - FFixedRows, old - FFixedRows - 1);
            FRows.resize(size_t(rows));
            endRemoveRows();
        }
    }
    int Cols() const { return FCols; }
    void SetCols(int cols) {
        cols = std::max(cols, FFixedCols + 1);
        if (cols > FCols) {
            beginInsertColumns({}, FCols, cols - 1);
            Resize(cols);
            endInsertColumns();
        } else if (cols < FCols) {
            beginRemoveColumns({}, cols, FCols - 1);
            Resize(cols);
            endRemoveColumns();
        }
    }
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int fixed) {
        fixed = std::clamp(fixed, 0, 1);
        if (fixed == FFixedRows) return;
        beginResetModel();
        FFixedRows = fixed;
        if (Rows() < FFixedRows + 1) FRows.resize(size_t(FFixedRows + 1), Empty());
        endResetModel();
    }
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int fixed) {
        fixed = std::max(0, fixed);
        if (fixed == FFixedCols) return;
        FFixedCols = fixed;
        if (FCols < FFixedCols + 1) SetCols(FFixedCols + 1);
        FlagsChanged();
    }
    void SetEditing(bool editing) {
        if (editing == FEditing) return;
        FEditing = editing;
        FlagsChanged();
    }

private:
    std::vector<QString> Empty() const { return std::vector<QString>(size_t(FCols)); }
    void Resize(int cols) {
        FCols = cols;
        for (auto& row : FRows)
            row.resize(size_t(cols));
    }
    void FlagsChanged() {
        // The view asks the flags afresh only through a layout change.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

    std::vector<std::vector<QString>> FRows;
    int FCols = ClassicColCount;
    int FFixedRows = 1;
    int FFixedCols = 1;
    bool FEditing = false;
};

// ---- the order on screen

class TGridProxy : public QSortFilterProxyModel {
public:
    explicit TGridProxy(QObject* parent) : QSortFilterProxyModel(parent) {
        // Typing into a cell must not move its row away under the caret.
        setDynamicSortFilter(false);
        setSortCaseSensitivity(Qt::CaseInsensitive);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const int c = CompareCellTexts(left.data().toString(), right.data().toString(),
                                       sortCaseSensitivity());
        // Equal texts keep the filled order.
        return c != 0 ? c < 0 : left.row() < right.row();
    }
};

// ---- drawing and the editor

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TSortGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TGridDrawState state = StateOf(option, index);
        const TCellFormat f = FGrid->CellFormat(index.column(), FGrid->GridRow(index), state);
        // The editor over the cell takes the cell's look as it is now.
        if (FGrid->FEditor && index == FGrid->FEditorIndex) ApplyFormat(FGrid->FEditor, index);
        p->save();
        const QRect r = option.rect;
        p->fillRect(r, f.Background);
        QFont font = FGrid->font();
        font.setPixelSize(FGrid->PointsToPixels(f.FontSize));
        p->setFont(font);
        p->setPen(f.FontColor);
        const QRect text = r.adjusted(TextInset, 0, -TextInset - 1, -1);
        p->drawText(text,
                    int(f.Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                        Qt::TextSingleLine,
                    index.data().toString());
        if (state & gdFixed) {
            RaisedEdge(*p, r.adjusted(0, 0, -1, -1));
        } else {
            // The grid line right and below the cell.
            p->setPen(SystemColor(SysColor::BtnFace));
            p->drawLine(r.topRight(), r.bottomRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        p->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        ApplyFormat(editor, index);
        // What is typed goes into the cell at once, as with the classic in-place editor.
        auto* self = const_cast<TGridDelegate*>(this);
        QObject::connect(editor, &QLineEdit::textEdited, self,
                         [self, editor] { emit self->commitData(editor); });
        FGrid->FEditor = editor;
        FGrid->FEditorOriginal = index.data().toString();
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Our own commit comes back here; setting the same text would move the caret.
        if (line->text() != text) line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // The grid lines stay visible around the editor.
        editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && object == FGrid->FEditor) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Down:
                FGrid->EditorMove(1);
                return true;
            case Qt::Key_Up:
                FGrid->EditorMove(-1);
                return true;
            case Qt::Key_Escape:
                FGrid->EditorEscape();
                return true;
            default:
                break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    void ApplyFormat(QLineEdit* editor, const QModelIndex& index) const {
        const TCellFormat f = FGrid->CellFormat(index.column(), FGrid->GridRow(index),
                                                TGridDrawState(gdFocused) | gdSelected);
        QPalette pal = editor->palette();
        if (pal.color(QPalette::Base) != f.Background || pal.color(QPalette::Text) != f.FontColor) {
            pal.setColor(QPalette::Base, f.Background);
            pal.setColor(QPalette::Text, f.FontColor);
            editor->setPalette(pal);
        }
        QFont font = FGrid->font();
        font.setPixelSize(FGrid->PointsToPixels(f.FontSize));
        if (editor->font() != font) editor->setFont(font);
        const Qt::Alignment align = f.Alignment & Qt::AlignHorizontal_Mask;
        if ((editor->alignment() & Qt::AlignHorizontal_Mask) != align)
            editor->setAlignment(align | Qt::AlignVCenter);
    }

    TGridDrawState StateOf(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        TGridDrawState state;
        if (index.column() < FGrid->FixedCols()) return gdFixed;
        if (option.state & QStyle::State_Selected) state |= gdSelected;
        if (index == FGrid->currentIndex()) state |= gdFocused;
        return state;
    }

    TSortGrid* FGrid;
};

// ---- the fixed row

class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(TSortGrid* grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setStretchLastSection(false);
        setHighlightSections(false);
        setMinimumSectionSize(0);
    }

    int Height() const { return FHeight; }
    void SetHeight(int height) {
        FHeight = std::max(0, height);
        updateGeometry();
    }

    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), FHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        const TCellFormat f = FGrid->CellFormat(logical, 0, gdFixed);
        p->save();
        p->fillRect(rect, f.Background);
        QFont font = FGrid->font();
        font.setPixelSize(FGrid->PointsToPixels(f.FontSize));
        p->setFont(font);
        p->setPen(f.FontColor);
        p->drawText(rect.adjusted(TextInset, 0, -TextInset - 1, -1),
                    int(f.Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                        Qt::TextSingleLine,
                    FGrid->Cells(logical, 0));
        if (isSortIndicatorShown() && sortIndicatorSection() == logical) {
            // A small triangle at the right: pointing up for ascending, down for descending.
            const int x = rect.right() - 9, y = rect.center().y();
            const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
            const QPoint points[3] = {up ? QPoint(x, y + 2) : QPoint(x, y - 2),
                                      up ? QPoint(x + 6, y + 2) : QPoint(x + 6, y - 2),
                                      up ? QPoint(x + 3, y - 2) : QPoint(x + 3, y + 2)};
            p->setPen(Qt::NoPen);
            p->setBrush(f.FontColor);
            p->drawPolygon(points, 3);
        }
        RaisedEdge(*p, rect.adjusted(0, 0, -1, -1));
        p->restore();
    }

private:
    TSortGrid* FGrid;
    int FHeight = ClassicRowHeight;
};

// ---- the grid

TSortGrid::TSortGrid(QWidget* parent)
    : QTableView(parent), FColor(SystemColor(SysColor::Window)),
      FFontColor(SystemColor(SysColor::WindowText)) {
    FModel = new TGridModel(this);
    FModel->Edited = [this](int col, int row) {
        if (OnSetEditText) OnSetEditText(col, row);
    };
    FProxy = new TGridProxy(this);
    FProxy->setSourceModel(FModel);
    FDelegate = new TGridDelegate(this);
    FHeader = new TGridHeader(this);
    setHorizontalHeader(FHeader);
    setModel(FProxy);
    setItemDelegate(FDelegate);
    // A press on a header sorts; it must not select the column or move the current cell.
    disconnect(FHeader, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(FHeader, &QHeaderView::sectionEntered, this, nullptr);
    FHeader->setSectionsClickable(false);
    FHeader->setDefaultSectionSize(ClassicColWidth);
    FHeader->setSortIndicator(-1, Qt::AscendingOrder);
    // Third click on a header goes back to the filled order.
    FHeader->setSortIndicatorClearable(true);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ClassicRowHeight);
    // Lines are part of each cell's drawing, in the fixed cells' edge or the grid colour.
    setShowGrid(false);
    setWordWrap(false);
    // Tab leaves the grid, as in a grid without tab navigation between its cells.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    viewport()->setAutoFillBackground(true);
    SetOptions({});
    ApplyPalette();
    EnsureCurrent();
}

TSortGrid::~TSortGrid() = default;

int TSortGrid::ColCount() const {
    return FModel->Cols();
}
void TSortGrid::SetColCount(int count) {
    FModel->SetCols(count);
    EnsureCurrent();
    SyncEditor(false);
}
int TSortGrid::RowCount() const {
    return FModel->Rows();
}
void TSortGrid::SetRowCount(int count) {
    FModel->SetRows(count);
    EnsureCurrent();
    SyncEditor(false);
}
int TSortGrid::FixedCols() const {
    return FModel->FixedCols();
}
void TSortGrid::SetFixedCols(int count) {
    FModel->SetFixedCols(count);
    if (currentIndex().isValid() && currentIndex().column() < FixedCols())
        selectionModel()->clearCurrentIndex();
    EnsureCurrent();
    SyncEditor(false);
}
int TSortGrid::FixedRows() const {
    return FModel->FixedRows();
}
void TSortGrid::SetFixedRows(int count) {
    FModel->SetFixedRows(count);
    FHeader->setVisible(FModel->FixedRows() > 0);
    EnsureCurrent();
    SyncEditor(false);
}
int TSortGrid::DefaultColWidth() const {
    return FHeader->defaultSectionSize();
}
void TSortGrid::SetDefaultColWidth(int width) {
    FHeader->setMinimumSectionSize(0);
    FHeader->setDefaultSectionSize(std::max(0, width));
}
int TSortGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}
void TSortGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(std::max(0, height));
}
int TSortGrid::ColWidths(int col) const {
    return col >= 0 && col < ColCount() ? FHeader->sectionSize(col) : 0;
}
void TSortGrid::SetColWidths(int col, int width) {
    if (col >= 0 && col < ColCount()) FHeader->resizeSection(col, std::max(0, width));
}
int TSortGrid::RowHeights(int row) const {
    if (row < 0 || row >= RowCount()) return 0;
    if (row < FixedRows()) return FHeader->Height();
    return verticalHeader()->sectionSize(LineOfRow(row) - FixedRows());
}
void TSortGrid::SetRowHeights(int row, int height) {
    if (row < 0 || row >= RowCount()) return;
    if (row < FixedRows()) {
        FHeader->SetHeight(height);
        updateGeometries();
    } else {
        verticalHeader()->resizeSection(LineOfRow(row) - FixedRows(), std::max(0, height));
    }
}

QString TSortGrid::Cells(int col, int row) const {
    return FModel->Text(col, row);
}
void TSortGrid::SetCells(int col, int row, const QString& text) {
    FModel->SetText(col, row, text);
}

QModelIndex TSortGrid::ViewIndex(int col, int row) const {
    return FProxy->mapFromSource(FModel->index(row - FixedRows(), col));
}
int TSortGrid::GridRow(const QModelIndex& viewIndex) const {
    return viewIndex.isValid() ? FProxy->mapToSource(viewIndex).row() + FixedRows() : -1;
}
int TSortGrid::RowAtLine(int line) const {
    if (line < FixedRows() || line >= RowCount()) return line >= 0 && line < RowCount() ? line : -1;
    return GridRow(FProxy->index(line - FixedRows(), 0));
}
int TSortGrid::LineOfRow(int row) const {
    if (row < FixedRows() || row >= RowCount()) return row >= 0 && row < RowCount() ? row : -1;
    return ViewIndex(0, row).row() + FixedRows();
}

int TSortGrid::Row() const {
    return GridRow(currentIndex());
}
void TSortGrid::SetRow(int row) {
    if (row < FixedRows() || row >= RowCount()) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    const int col = currentIndex().isValid() ? currentIndex().column() : FixedCols();
    setCurrentIndex(ViewIndex(col, row));
}
int TSortGrid::Col() const {
    return currentIndex().isValid() ? currentIndex().column() : 0;
}
void TSortGrid::SetCol(int col) {
    if (col < FixedCols() || col >= ColCount()) return;
    const int row = Row() >= 0 ? Row() : FixedRows();
    setCurrentIndex(ViewIndex(col, row));
}

int TSortGrid::ClientWidth() const {
    // Computed rather than read from the viewport, whose layout waits until the grid is
    // shown: windows size their columns before that.
    int width = contentsRect().width();
    const int available = contentsRect().height() - (FHeader->isHidden() ? 0 : FHeader->Height());
    const bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
    if (vertical && verticalHeader()->length() > available)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return std::max(0, width);
}

void TSortGrid::SetOptions(TGridOptions options) {
    FOptions = options;
    FModel->SetEditing(options & goEditing);
    setSelectionMode(options & goRangeSelect ? QAbstractItemView::ContiguousSelection
                                             : QAbstractItemView::SingleSelection);
    setEditTriggers(options & goEditing
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    SyncEditor(hasFocus());
}

void TSortGrid::SetScrollBars(TScrollStyle style) {
    FScrollBars = style;
    const bool h = style == ssHorizontal || style == ssBoth;
    const bool v = style == ssVertical || style == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TSortGrid::SetColor(const QColor& color) {
    FColor = color;
    ApplyPalette();
}
void TSortGrid::SetFontColor(const QColor& color) {
    FFontColor = color;
    ApplyPalette();
}
void TSortGrid::ApplyPalette() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, FColor);
    pal.setColor(QPalette::Window, FColor);
    pal.setColor(QPalette::Text, FFontColor);
    setPalette(pal);
    viewport()->update();
}

void TSortGrid::SetSorting(bool on) {
    if (on == isSortingEnabled()) return;
    if (!on) SortByColumn(-1);
    setSortingEnabled(on);
    // Sorting turned on sorts by the header's indicator, which is cleared: the filled order.
    FHeader->setSectionsClickable(on);
}
bool TSortGrid::CaseSensitive() const {
    return FProxy->sortCaseSensitivity() == Qt::CaseSensitive;
}
void TSortGrid::SetCaseSensitive(bool on) {
    FProxy->setSortCaseSensitivity(on ? Qt::CaseSensitive : Qt::CaseInsensitive);
}
int TSortGrid::SortColumn() const {
    return FProxy->sortColumn();
}
Qt::SortOrder TSortGrid::SortOrder() const {
    return FProxy->sortOrder();
}
void TSortGrid::SortByColumn(int col, Qt::SortOrder order) {
    if (col < -1 || col >= ColCount()) return;
    sortByColumn(col, order);
}
void TSortGrid::Resort() {
    if (SortColumn() >= 0) sortByColumn(SortColumn(), SortOrder());
}

QLineEdit* TSortGrid::Editor() const {
    return FEditorIndex.isValid() ? FEditor.data() : nullptr;
}

int TSortGrid::PointsToPixels(int points) const {
    return std::max(1, qRound(points * logicalDpiY() / 72.0));
}

TCellFormat TSortGrid::CellFormat(int col, int row, TGridDrawState state) const {
    TCellFormat f;
    f.Alignment = Qt::AlignLeft;
    const bool selected = (state & gdSelected) && !(state & gdFocused);
    if (state & gdFixed) {
        f.Background = SystemColor(SysColor::BtnFace);
        f.FontColor = SystemColor(SysColor::WindowText);
    } else if (selected) {
        f.Background = palette().color(QPalette::Highlight);
        f.FontColor = palette().color(QPalette::HighlightedText);
    } else {
        f.Background = FColor;
        f.FontColor = FFontColor;
    }
    const QFont& font = this->font();
    f.FontSize = font.pointSize() > 0
                     ? font.pointSize()
                     : std::max(1, qRound(font.pixelSize() * 72.0 / logicalDpiY()));
    if (OnGetCellFormat) OnGetCellFormat(col, row, state, f);
    return f;
}

bool TSortGrid::CellEditable(const QModelIndex& viewIndex) const {
    return viewIndex.isValid() && (viewIndex.flags() & Qt::ItemIsEditable);
}

void TSortGrid::SyncEditor(bool focus) {
    const QModelIndex want = (FOptions & goAlwaysShowEditor) && CellEditable(currentIndex())
                                 ? currentIndex()
                                 : QModelIndex();
    if (!FEditorIndex.isValid()) FEditor = nullptr;
    if (FEditor && FEditorIndex == want) {
        if (focus) FEditor->setFocus();
        return;
    }
    if (FEditorIndex.isValid()) {
        // A focused editor that is hidden hands the focus on, and the view takes that for a
        // Tab that moves the current cell: the grid holds the focus meanwhile.
        if (FEditor && FEditor->hasFocus()) {
            FMovingEditor = true;
            setFocus();
            FMovingEditor = false;
        }
        closePersistentEditor(FEditorIndex);
    }
    FEditor = nullptr;
    FEditorIndex = want;
    if (!want.isValid()) return;
    openPersistentEditor(want);
    if (focus && FEditor) FEditor->setFocus();
}

void TSortGrid::EnsureCurrent() {
    if (currentIndex().isValid() || FProxy->rowCount() == 0) return;
    const QModelIndex first = ViewIndex(FixedCols(), RowAtLine(FixedRows()));
    if (first.isValid() && (first.flags() & Qt::ItemIsEnabled))
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
}

void TSortGrid::EditorMove(int lines) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    const QModelIndex next = FProxy->index(current.row() + lines, current.column());
    if (next.isValid()) setCurrentIndex(next);
}

void TSortGrid::EditorEscape() {
    if (!FEditor || !FEditorIndex.isValid()) return;
    FEditor->setText(FEditorOriginal);
    FProxy->setData(FEditorIndex, FEditorOriginal, Qt::EditRole);
}

void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    const bool focus = hasFocus() || (FEditor && FEditor->hasFocus());
    QTableView::currentChanged(current, previous);
    SyncEditor(focus);
    // The format of a cell may depend on whether its row is the current one.
    viewport()->update();
}

void TSortGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // Without a horizontal scroll bar the grid never scrolls sideways; a cell wider than the
    // view is cut at the right instead.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) horizontalScrollBar()->setValue(0);
}

void TSortGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // Typing goes straight into the current cell's editor.
    if (!FMovingEditor && FEditor && FEditorIndex.isValid() && FEditor->isEnabled())
        FEditor->setFocus();
}

void TSortGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) viewport()->update();
}

} // namespace widgets
