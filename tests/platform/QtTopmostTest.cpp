#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

#include "platform/TopmostQt.h"

namespace {

class QtTopmost : public ::testing::Test {
protected:
    void SetUp() override { FTopmost = platform::CreateQtTopmost(); }

    std::unique_ptr<QWidget> Shown(const QRect& geometry) {
        auto w = std::make_unique<QWidget>();
        w->setWindowFlag(Qt::FramelessWindowHint);
        w->setGeometry(geometry);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    static bool Hinted(const QWidget& w) {
        return w.windowHandle() && w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) &&
               w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }

    std::unique_ptr<platform::Topmost> FTopmost;
};

TEST_F(QtTopmost, ChangesTheHintOnlyNeverPlaceOrVisibility) {
    const QRect place(120, 90, 240, 160);
    auto w = Shown(place);
    QWindow* handle = w->windowHandle();
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        FTopmost->SetTopmost(w.get(), on);
        EXPECT_EQ(Hinted(*w), on);
        EXPECT_EQ(FTopmost->IsTopmost(w.get()), on);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), place);
        EXPECT_EQ(w->windowHandle(), handle) << "the native window was made anew";
        EXPECT_TRUE(handle->isVisible());
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    }
}

TEST_F(QtTopmost, HiddenWindowStaysHiddenAndKeepsTheHintWhenShown) {
    QWidget w;
    w.setGeometry(40, 50, 200, 100);
    FTopmost->SetTopmost(&w, true);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(FTopmost->IsTopmost(&w));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(Hinted(w));
    EXPECT_EQ(w.geometry(), QRect(40, 50, 200, 100));
}

TEST_F(QtTopmost, ChildWidgetStandsForItsWindow) {
    auto w = Shown(QRect(10, 10, 100, 100));
    auto* child = new QWidget(w.get());
    FTopmost->SetTopmost(child, true);
    EXPECT_TRUE(Hinted(*w));
    EXPECT_TRUE(FTopmost->IsTopmost(child));
}

TEST_F(QtTopmost, NormalizeLowersTopmostWindowsAndRestoreRaisesThemNested) {
    auto panel = Shown(QRect(0, 0, 100, 100));
    auto tool = Shown(QRect(200, 0, 100, 100));
    auto plain = Shown(QRect(400, 0, 100, 100));
    FTopmost->SetTopmost(panel.get(), true);
    FTopmost->SetTopmost(tool.get(), true);

    FTopmost->NormalizeTopMosts();
    EXPECT_FALSE(FTopmost->IsTopmost(panel.get()));
    EXPECT_FALSE(FTopmost->IsTopmost(tool.get()));
    EXPECT_TRUE(panel->isVisible() && tool->isVisible());

    // A dialog inside a dialog: the inner pair lowers and raises nothing.
    FTopmost->NormalizeTopMosts();
    FTopmost->RestoreTopMosts();
    EXPECT_FALSE(FTopmost->IsTopmost(panel.get()));

    // A window gone while the dialog was open is skipped.
    tool.reset();
    FTopmost->RestoreTopMosts();
    EXPECT_TRUE(FTopmost->IsTopmost(panel.get()));
    EXPECT_FALSE(FTopmost->IsTopmost(plain.get()));
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 100, 100));

    FTopmost->RestoreTopMosts(); // unmatched: nothing to raise
    EXPECT_TRUE(FTopmost->IsTopmost(panel.get()));
    EXPECT_FALSE(FTopmost->IsTopmost(plain.get()));
}

} // namespace
