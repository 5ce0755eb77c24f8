#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include "app/Frame.h"
#include "app/Trbutton.h"
#include "common/SimFixture.h"
#include "widgets/Form.h"

namespace {

TEST(SnapPosition, CornersWithin49PixelsSnapAnd50DoNot) {
    const QRect main(100, 100, 370, 200); // bottom-left corner at (100, 300)
    struct Case {
        QPoint topLeft;
        QPoint expected;
    };
    const Case cases[] = {
        {{149, 349}, {100, 300}}, {{51, 251}, {100, 300}},  {{150, 300}, {0, 0}},
        {{100, 350}, {0, 0}},     {{100, 300}, {100, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapPosition(QRect(c.topLeft, QSize(200, 150)), {main}), c.expected)
            << c.topLeft.x() << "," << c.topLeft.y();
}

TEST(SnapPosition, NearestCandidateWinsAndTiesGoToTheFirstFound) {
    const QRect moving(200, 200, 100, 100);
    const QRect a(0, 0, 190, 190);   // its bottom-right is 20 from the mover's top-left
    const QRect b(210, 0, 100, 190); // its bottom corners are 20 from the mover's top corners
    EXPECT_EQ(SnapPosition(moving, {a, b}), QPoint(190, 190));
    EXPECT_EQ(SnapPosition(moving, {b, a}), QPoint(210, 190));
    // A nearer corner of a later window beats a farther one of an earlier window.
    const QRect nearer(0, 0, 195, 195);
    EXPECT_EQ(SnapPosition(moving, {a, nearer}), QPoint(195, 195));
    // The mover's bottom-right corner snapping onto a top-left corner moves it by its size.
    EXPECT_EQ(SnapPosition(QRect(140, 140, 60, 60), {QRect(210, 210, 50, 50)}), QPoint(150, 150));
}

// Windows placed one after another beside the control panel on a roomy screen: right of it,
// below it, left of it, above it, each corner to corner with the panel and covering nothing.
TEST(FirstPlace, TilesBesideThePanelInTurn) {
    const QRect screen(0, 0, 1920, 1080);
    std::vector<QRect> placed{QRect(775, 426, 370, 228)};
    const struct {
        QSize size;
        QPoint expected;
    } steps[] = {
        {{420, 300}, {1145, 426}}, // right, tops level
        {{360, 231}, {775, 654}},  // below, lefts level
        {{340, 330}, {435, 426}},  // left
        {{380, 400}, {775, 26}},   // above
        {{340, 300}, {435, 126}},  // the panel's sides are taken: corner to corner above left
    };
    for (const auto& step : steps) {
        const QPoint at = FirstPlace(step.size, placed, screen, QRect(779, 430, 362, 18));
        EXPECT_EQ(at, step.expected) << step.size.width() << "x" << step.size.height();
        for (const QRect& other : placed)
            EXPECT_FALSE(QRect(at, step.size).intersects(other));
        EXPECT_EQ(SnapPosition(QRect(at, step.size), placed), at);
        placed.emplace_back(at, step.size);
    }
}

TEST(FirstPlace, StaysOnTheScreen) {
    struct Case {
        const char* what;
        QRect screen, panel;
        QSize size;
        QPoint expected;
    };
    // The panel's caption bar: inside its frame, across its top.
    const auto grip = [](const QRect& panel) {
        return QRect(panel.x() + 4, panel.y() + 4, panel.width() - 8, 18);
    };
    const Case cases[] = {
        // No room on the right: below.
        {"near the right edge", {0, 0, 1920, 1080}, {1500, 400, 370, 228}, {420, 300}, {1500, 628}},
        // A desktop bar along the top takes the place above the panel, and no other is free:
        // pushed onto the screen, the one that hides least of the panel, off its caption bar.
        {"below a desktop bar", {0, 30, 600, 350}, {0, 100, 370, 228}, {300, 100}, {300, 280}},
        // No place beside the panel is free: pushed onto the screen where it hides least of
        // it, the bottom right corner.
        {"a small screen", {0, 0, 500, 300}, {100, 100, 300, 100}, {200, 150}, {300, 150}},
        // Larger than the screen: its caption bar at the top left, where it can be reached,
        // off the edge of 0 where it would not snap.
        {"a tiny screen", {0, 0, 300, 200}, {50, 50, 100, 50}, {400, 300}, {1, 1}},
        {"a tiny screen elsewhere",
         {-300, 0, 300, 200},
         {-250, 50, 100, 50},
         {400, 300},
         {-300, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstPlace(c.size, {c.panel}, c.screen, grip(c.panel)), c.expected) << c.what;
}

TEST(JoinPath, AddsOneSeparator) {
    EXPECT_EQ(JoinPath(QString(), QStringLiteral("a.wav")), QStringLiteral("a.wav"));
    EXPECT_EQ(JoinPath(QStringLiteral("/m/"), QStringLiteral("a.wav")), QStringLiteral("/m/a.wav"));
    EXPECT_EQ(JoinPath(QStringLiteral("/m"), QStringLiteral("a.wav")), QStringLiteral("/m/a.wav"));
}

class LayoutButtonRowTest : public SimTest {};

TEST_F(LayoutButtonRowTest, ThreeButtonsIn362Pixels) {
    QWidget panel;
    panel.resize(362, 43);
    // Created out of order: the row follows the left edges, not the creation order.
    auto* exit = new TTransButton(&panel);
    exit->move(250, 1);
    auto* start = new TTransButton(&panel);
    start->move(8, 1);
    auto* abort = new QPushButton(&panel);
    abort->move(130, 1);
    auto* box = new QCheckBox(&panel);
    box->setGeometry(5, 5, 16, 16);
    auto* hidden = new TTransButton(&panel);
    hidden->move(0, 1);
    hidden->hide();

    LayoutButtonRow(&panel, 8);
    EXPECT_EQ(start->geometry(), QRect(8, 1, 115, 25));
    EXPECT_EQ(abort->x(), 123);
    EXPECT_EQ(abort->width(), 116);
    EXPECT_EQ(exit->geometry(), QRect(239, 1, 115, 25));
    EXPECT_EQ(exit->x() + exit->width(), 354);
    EXPECT_EQ(box->geometry(), QRect(5, 5, 16, 16));
    EXPECT_EQ(hidden->x(), 0);
}

TEST_F(LayoutButtonRowTest, OneAndTwoButtons) {
    QWidget panel;
    panel.resize(100, 30);
    auto* a = new TTransButton(&panel);
    a->move(0, 0);
    LayoutButtonRow(&panel, 8);
    EXPECT_EQ(a->geometry(), QRect(8, 0, 84, 25));
    auto* b = new TTransButton(&panel);
    b->move(50, 0);
    panel.resize(101, 30); // A = 85: with two buttons the last takes the remainder
    LayoutButtonRow(&panel, 8);
    EXPECT_EQ(a->geometry(), QRect(8, 0, 42, 25));
    EXPECT_EQ(b->geometry(), QRect(50, 0, 43, 25));
}

} // namespace

namespace {

class StayOnTopTest : public SimTest {};

TEST_F(StayOnTopTest, DialogsLowerTopmostWindowsAndRestoreThem) {
    widgets::TForm main;
    main.setObjectName(QStringLiteral("main"));
    widgets::TForm tool;
    tool.setObjectName(QStringLiteral("tool"));
    auto& topmost = Sim().SimTopmostWindows();
    topmost.SetTopmost(&tool, true);

    // A main window whose style is not stay-on-top has nothing of its own to restore.
    bool was = SuspendStayOnTop(&main);
    EXPECT_FALSE(was);
    EXPECT_FALSE(topmost.IsTopmost(&tool));
    RestoreStayOnTop(&main, was);
    EXPECT_TRUE(topmost.IsTopmost(&tool));
    EXPECT_FALSE(topmost.IsTopmost(&main));

    main.SetFormStyle(widgets::fsStayOnTop);
    topmost.SetTopmost(&main, true);
    was = SuspendStayOnTop(&main);
    EXPECT_TRUE(was);
    EXPECT_FALSE(topmost.IsTopmost(&main));
    EXPECT_FALSE(topmost.IsTopmost(&tool));
    RestoreStayOnTop(&main, was);
    EXPECT_TRUE(topmost.IsTopmost(&main));
    EXPECT_TRUE(topmost.IsTopmost(&tool));
    EXPECT_EQ(topmost.Normalized, 0);
}

} // namespace

namespace {

// A sizeable window whose window manager takes a resize by the frame, or has none to take it.
class ManagedForm : public widgets::TForm {
public:
    explicit ManagedForm(bool takes) : FTakes(takes) {}
    int SystemResizes = 0;

protected:
    bool StartSystemResize(Qt::Edges) override {
        ++SystemResizes;
        return FTakes;
    }

private:
    bool FTakes;
};

class FrameEdgeTest : public SimTest {};

// A click on the frame does nothing; the resize starts once the pointer has gone the
// platform's drag distance with the button held, and ends with the release.
TEST_F(FrameEdgeTest, AResizeStartsOnlyPastTheDragDistance) {
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    ASSERT_GT(distance, 1);
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed);
        ManagedForm form(managed);
        form.setGeometry(100, 100, 300, 200);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QRect start = form.geometry();
        const QPoint edge(form.width() - 1, 100); // on the right edge of the frame

        QTest::mousePress(&form, Qt::LeftButton, {}, edge);
        QTest::mouseRelease(&form, Qt::LeftButton, {}, edge);
        EXPECT_EQ(form.geometry(), start);
        EXPECT_EQ(form.SystemResizes, 0);

        QTest::mousePress(&form, Qt::LeftButton, {}, edge);
        QTest::mouseMove(&form, edge + QPoint(distance - 1, 0));
        EXPECT_EQ(form.geometry(), start);
        EXPECT_EQ(form.SystemResizes, 0);

        QTest::mouseMove(&form, edge + QPoint(distance, 0));
        EXPECT_EQ(form.SystemResizes, 1);
        // The window manager resizes it from here, or else the frame follows the pointer.
        EXPECT_EQ(form.width(), managed ? start.width() : start.width() + distance);
        QTest::mouseRelease(&form, Qt::LeftButton, {}, edge + QPoint(distance, 0));
        const QRect after = form.geometry();

        // Released, the pointer resizes nothing.
        QTest::mouseMove(&form, QPoint(150, 100));
        EXPECT_EQ(form.geometry(), after);
        EXPECT_EQ(form.SystemResizes, 1);
    }
}

} // namespace
