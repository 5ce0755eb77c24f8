#include <QTest>
#include <QWidget>

#include "widgets/GrabBar.h"

#include <gtest/gtest.h>

// Two panels stacked with a bar between them: dragging the bar moves their boundary.
TEST(TGrabBar, DraggingMovesTheBoundaryBetweenItsPanels) {
    QWidget parent;
    parent.resize(200, 300);
    auto* above = new QWidget(&parent);
    auto* below = new QWidget(&parent);
    above->setGeometry(0, 0, 200, 100);
    below->setGeometry(0, 104, 200, 196);
    auto* bar = new widgets::TGrabBar(&parent);
    bar->setGeometry(0, 100, 200, 4);
    bar->Join(above, below);
    int moves = 0;
    bar->OnMoved = [&] { ++moves; };
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(bar->height(), widgets::TGrabBar::Thickness);
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeVerCursor);

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 42), bar->mapToGlobal(QPointF(50, 42)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, 42));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(bar->Position(), 140);
    EXPECT_EQ(above->geometry(), QRect(0, 0, 200, 140));
    EXPECT_EQ(below->geometry(), QRect(0, 144, 200, 156));

    // Neither panel is squeezed away; the bottom of the lower one stays.
    bar->SetPosition(1000);
    EXPECT_EQ(below->height(), widgets::TGrabBar::MinPanelHeight);
    EXPECT_EQ(below->geometry().bottom(), 299);
    bar->SetPosition(-50);
    EXPECT_EQ(above->height(), widgets::TGrabBar::MinPanelHeight);
    EXPECT_EQ(below->geometry().bottom(), 299);
}
