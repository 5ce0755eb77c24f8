#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "widgets/SortGrid.h"

using namespace widgets;

namespace {

// A grid as the disc player has it: number, length and name, the first two fixed.
std::unique_ptr<TSortGrid> TrackGrid(int tracks, TGridOptions options = {}) {
    auto grid = std::make_unique<TSortGrid>();
    grid->SetDefaultColWidth(60);
    grid->SetDefaultRowHeight(20);
    grid->SetColCount(3);
    grid->SetFixedCols(2);
    grid->SetFixedRows(1);
    grid->SetRowCount(tracks + 1);
    grid->SetOptions(options);
    grid->SetSorting(true);
    grid->SetCells(0, 0, QStringLiteral("NO"));
    grid->SetCells(1, 0, QStringLiteral("DUR"));
    grid->SetCells(2, 0, QStringLiteral("NAME"));
    for (int n = 1; n <= tracks; ++n) {
        grid->SetCells(0, n, QString::number(n) + QLatin1Char(' '));
        grid->SetCells(1, n, QStringLiteral("0:%1 ").arg(60 - n, 2, 10, QLatin1Char('0')));
    }
    grid->resize(grid->ColWidths(0) + grid->ColWidths(1) + grid->ColWidths(2) + 10,
                 20 * (tracks + 2) + 10);
    return grid;
}

void Show(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

QRect CellRect(const TSortGrid& grid, int col, int row) {
    return grid.visualRect(grid.model()->index(grid.LineOfRow(row) - grid.FixedRows(), col));
}

void ClickCell(TSortGrid& grid, int col, int row, bool twice = false) {
    const QPoint p = CellRect(grid, col, row).center();
    if (twice)
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, p);
    else
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, p);
}

void ClickHeader(TSortGrid& grid, int col) {
    QHeaderView* header = grid.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
}

// The rows of the filled order as the screen shows them, top to bottom.
std::vector<int> Lines(const TSortGrid& grid) {
    std::vector<int> rows;
    for (int line = grid.FixedRows(); line < grid.RowCount(); ++line)
        rows.push_back(grid.RowAtLine(line));
    return rows;
}

} // namespace

TEST(CompareCellTexts, NumbersByValueTextWithOrWithoutCase) {
    struct Case {
        const char *a, *b;
        Qt::CaseSensitivity cs;
        int expected;
    };
    const Case cases[] = {
        {"2 ", "10 ", Qt::CaseInsensitive, -1},
        {"10 ", "9 ", Qt::CaseInsensitive, 1},
        {"3:05 ", "3:35 ", Qt::CaseInsensitive, -1},
        {"1:05 ", "10:00 ", Qt::CaseInsensitive, -1},
        {"007", "7", Qt::CaseInsensitive, 0},
        {"alpha", "Bravo", Qt::CaseInsensitive, -1},
        {"ALPHA", "alpha", Qt::CaseInsensitive, 0},
        {"ALPHA", "alpha", Qt::CaseSensitive, -1},
        {"Track 2", "track 10", Qt::CaseInsensitive, -1},
        {"", "a", Qt::CaseInsensitive, -1},
        {"ab", "a", Qt::CaseInsensitive, 1},
        {"a1", "ab", Qt::CaseInsensitive, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareCellTexts(QLatin1String(c.a), QLatin1String(c.b), c.cs), c.expected)
            << c.a << " / " << c.b;
}

TEST(TSortGrid, CellsAreAddressedByColumnThenRowWithTheHeaderInRowZero) {
    auto grid = TrackGrid(3);
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->RowCount(), 4);
    grid->SetCells(2, 3, QStringLiteral("Coda"));
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("Coda"));
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("3 "));
    // The header row is the header of the view; the view's rows start at grid row 1.
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("DUR"));
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->index(2, 2).data().toString(), QStringLiteral("Coda"));

    // Cells outside the grid read empty and take no text.
    grid->SetCells(3, 1, QStringLiteral("x"));
    grid->SetCells(0, 4, QStringLiteral("x"));
    EXPECT_EQ(grid->Cells(3, 1), QString());
    EXPECT_EQ(grid->Cells(0, 4), QString());
    EXPECT_EQ(grid->Cells(-1, 0), QString());

    // Below the fixed row there is always one row; rows taken away lose their cells.
    grid->SetRowCount(0);
    EXPECT_EQ(grid->RowCount(), 2);
    grid->SetRowCount(4);
    EXPECT_EQ(grid->Cells(2, 3), QString());
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("NAME"));

    grid->SetRowHeights(0, 18);
    EXPECT_EQ(grid->RowHeights(0), 18);
    EXPECT_EQ(grid->horizontalHeader()->sizeHint().height(), 18);
    EXPECT_EQ(grid->RowHeights(2), 20);
    grid->SetColWidths(2, 123);
    EXPECT_EQ(grid->ColWidths(2), 123);
    EXPECT_EQ(grid->ColWidths(0), 60);
}

TEST(TSortGrid, FixedColumnsAreNeitherEditedNorCurrent) {
    auto grid = TrackGrid(4, goEditing);
    Show(*grid);
    ASSERT_EQ(grid->Row(), 1);
    ASSERT_EQ(grid->Col(), 2);
    ClickCell(*grid, 0, 3, true);
    ClickCell(*grid, 1, 2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Editor(), nullptr);
    EXPECT_EQ(grid->findChildren<QLineEdit*>().size(), 0);
    grid->SetCol(0);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_FALSE(grid->model()->index(0, 1).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->model()->index(0, 2).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("3 "));

    // Without the editing option nothing can be edited at all.
    grid->SetOptions({});
    EXPECT_FALSE(grid->model()->index(0, 2).flags() & Qt::ItemIsEditable);
    ClickCell(*grid, 2, 2, true);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->findChildren<QLineEdit*>().size(), 0);
}

TEST(TSortGrid, TheAlwaysShownEditorTypesStraightIntoTheCell) {
    auto grid = TrackGrid(3, TGridOptions(goEditing) | goAlwaysShowEditor);
    Show(*grid);
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    grid->setFocus();
    QLineEdit* editor = grid->Editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus()) << "the grid's focus goes to its editor";
    EXPECT_EQ(editor->geometry().topLeft(), CellRect(*grid, 2, 1).topLeft());

    QTest::keyClicks(editor, QStringLiteral("Intro"));
    EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("Intro")); // no Enter needed
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("Intrxo")) << "the caret stays where it was";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(2, 1), QString()) << "escape restores the text the cell had";
    QTest::keyClicks(grid->Editor(), QStringLiteral("Intro"));

    // Enter and the arrows move the editor from row to row, as a grid does.
    QTest::keyClick(grid->Editor(), Qt::Key_Return);
    EXPECT_EQ(grid->Row(), 2);
    ASSERT_TRUE(grid->Editor());
    EXPECT_EQ(grid->Editor()->text(), QString());
    EXPECT_TRUE(grid->Editor()->hasFocus());
    QTest::keyClicks(grid->Editor(), QStringLiteral("Theme"));
    QTest::keyClick(grid->Editor(), Qt::Key_Down);
    QTest::keyClick(grid->Editor(), Qt::Key_Return); // the last row: it stays
    EXPECT_EQ(grid->Row(), 3);
    QTest::keyClick(grid->Editor(), Qt::Key_Up);
    QTest::keyClick(grid->Editor(), Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Editor()->text(), QStringLiteral("Intro"));
    EXPECT_EQ(grid->Cells(2, 2), QStringLiteral("Theme"));

    // A click puts it on another cell; a write to its cell shows in it.
    ClickCell(*grid, 2, 3);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Editor()->geometry().topLeft(), CellRect(*grid, 2, 3).topLeft());
    grid->SetCells(2, 3, QStringLiteral("Coda"));
    EXPECT_EQ(grid->Editor()->text(), QStringLiteral("Coda"));
    int shown = 0;
    for (const QLineEdit* e : grid->findChildren<QLineEdit*>())
        shown += e->isVisible();
    EXPECT_EQ(shown, 1);

    // Without a current cell there is no editor.
    grid->SetRow(0);
    EXPECT_EQ(grid->Row(), -1);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Editor(), nullptr);
}

TEST(TSortGrid, TheFormatEventIsAskedForEveryCellTheHeaderIncluded) {
    auto grid = TrackGrid(3, goEditing);
    grid->SetCells(2, 2, QStringLiteral("MM"));
    std::map<std::pair<int, int>, TGridDrawState> asked;
    auto colour = [](int col, int row) { return QColor(60 * col + 30, 50 * row + 20, 200); };
    grid->OnGetCellFormat = [&](int col, int row, TGridDrawState state, TCellFormat& f) {
        asked[{col, row}] = state;
        f.Background = colour(col, row);
        f.FontColor = Qt::black;
        // Row 2's name: large and at the right.
        if (col == 2 && row == 2) {
            f.Alignment = Qt::AlignRight;
            f.FontSize = 10;
        }
    };
    Show(*grid);
    const QImage view = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage head =
        grid->horizontalHeader()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < grid->RowCount(); ++row)
        for (int col = 0; col < grid->ColCount(); ++col) {
            ASSERT_TRUE(asked.count({col, row})) << col << "," << row;
            const TGridDrawState state = asked[{col, row}];
            EXPECT_EQ(bool(state & gdFixed), row == 0 || col < 2) << col << "," << row;
            EXPECT_EQ(bool(state & gdFocused), col == 2 && row == 1) << col << "," << row;
            const QRect r = row == 0 ? QRect(grid->horizontalHeader()->sectionViewportPosition(col),
                                             0, grid->ColWidths(col), grid->RowHeights(0))
                                     : CellRect(*grid, col, row);
            const QImage& img = row == 0 ? head : view;
            EXPECT_EQ(img.pixel(r.left() + 3, r.top() + 3), colour(col, row).rgb())
                << col << "," << row;
        }

    // Where the text went and how large: ink of the right-aligned large name.
    const QRect r = CellRect(*grid, 2, 2);
    QRect ink;
    for (int y = r.top() + 1; y < r.bottom() - 1; ++y)
        for (int x = r.left() + 1; x < r.right() - 1; ++x)
            if (qGray(view.pixel(x, y)) < 60) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GT(ink.left(), r.center().x() - 20);
    EXPECT_GE(ink.right(), r.right() - 6);
    EXPECT_GE(ink.height(), grid->PointsToPixels(10) * 6 / 10);
}

TEST(TSortGrid, AHeaderClickSortsTheViewWhileCellsAndRowKeepTheirTracks) {
    auto grid = TrackGrid(11, TGridOptions(goEditing) | goAlwaysShowEditor);
    const char* names[] = {"delta",   "Alpha", "charlie", "bravo",  "Echo", "golf",
                           "Foxtrot", "hotel", "India",   "juliet", "kilo"};
    for (int n = 1; n <= 11; ++n)
        grid->SetCells(2, n, QLatin1String(names[n - 1]));
    Show(*grid);
    grid->SetRow(1);
    ASSERT_EQ(grid->Editor()->text(), QStringLiteral("delta"));

    ClickHeader(*grid, 2);
    EXPECT_EQ(grid->SortColumn(), 2);
    EXPECT_EQ(Lines(*grid), (std::vector<int>{2, 4, 3, 1, 5, 7, 6, 8, 9, 10, 11}));
    for (int n = 1; n <= 11; ++n) {
        EXPECT_EQ(grid->Cells(2, n), QLatin1String(names[n - 1]));
        EXPECT_EQ(grid->Cells(0, n), QString::number(n) + QLatin1Char(' '));
    }
    // The current cell is still track 1's, and so is its editor, now on the fourth line.
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->LineOfRow(1), 4);
    ASSERT_TRUE(grid->Editor());
    EXPECT_EQ(grid->Editor()->text(), QStringLiteral("delta"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return grid->Editor()->geometry().topLeft() == CellRect(*grid, 2, 1).topLeft(); },
        5000));
    // The format event names the track's row wherever it is shown.
    grid->OnGetCellFormat = [&](int col, int row, TGridDrawState, TCellFormat& f) {
        if (col == 2 && row == 4) f.Background = Qt::green;
    };
    const QImage view = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(view.pixel(CellRect(*grid, 2, 4).topLeft() + QPoint(3, 3)), QColor(Qt::green).rgb());
    EXPECT_EQ(CellRect(*grid, 2, 4).top(), 1 * grid->RowHeights(1)) << "bravo is second";

    // Typing does not move a row; a sort of the present contents does.
    QTest::keyClick(grid->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(grid->Editor(), QStringLiteral("zulu"));
    EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("zulu"));
    EXPECT_EQ(grid->LineOfRow(1), 4);
    grid->Resort();
    EXPECT_EQ(grid->LineOfRow(1), 11);
    EXPECT_EQ(grid->Row(), 1);

    // Again: descending; a third time: the filled order.
    ClickHeader(*grid, 2);
    EXPECT_EQ(grid->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid->RowAtLine(1), 1);
    EXPECT_EQ(grid->RowAtLine(11), 2);
    ClickHeader(*grid, 2);
    EXPECT_EQ(grid->SortColumn(), -1);
    EXPECT_EQ(Lines(*grid), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // The number column sorts by value: 10 after 9. Descending shows it.
    ClickHeader(*grid, 0);
    ClickHeader(*grid, 0);
    EXPECT_EQ(Lines(*grid), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(grid->Row(), 1);

    // With sorting off, a header click does nothing and the filled order returns.
    grid->SetSorting(false);
    EXPECT_EQ(Lines(*grid), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ClickHeader(*grid, 2);
    EXPECT_EQ(grid->RowAtLine(1), 1);
}
