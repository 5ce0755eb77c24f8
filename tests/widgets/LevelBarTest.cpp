// The level bar draws what it is set to: the peak as far as its level on a -48 .. 0 dBFS
// scale, red past the tape's ceiling of -1 dB, the held peak as a mark, and the figures.

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/LevelBar.h"
#include "widgets/Palette.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QImage Drawn(widgets::TLevelBar& bar) {
    return bar.grab().toImage();
}

TEST(LevelBar, DrawsThePeakTheHeldPeakAndTheFigures) {
    widgets::TLevelBar bar;
    bar.resize(300, 16);
    EXPECT_EQ(bar.Text(), u"-inf dBFS  -inf LUFS"_s);
    bar.SetLevels({-12, -6, -14.04});
    EXPECT_EQ(bar.Text(), u"-12.0 dBFS  -14.0 LUFS"_s);
    EXPECT_EQ(bar.XOf(-12), std::lround(0.75 * bar.BarWidth()));
    EXPECT_EQ(bar.XOf(-60), 0);
    EXPECT_EQ(bar.XOf(3), bar.BarWidth());
    const QImage image = Drawn(bar);
    const int y = 8;
    const QColor lit = widgets::SystemColor(widgets::SysColor::ActiveCaption);
    const QColor unlit = widgets::SystemColor(widgets::SysColor::InfoBk);
    EXPECT_EQ(image.pixelColor(bar.XOf(-12) - 3, y), lit);
    EXPECT_EQ(image.pixelColor(bar.XOf(-12) + 3, y), unlit);
    EXPECT_EQ(image.pixelColor(bar.XOf(-6), y),
              widgets::SystemColor(widgets::SysColor::WindowText));
    EXPECT_EQ(image.pixelColor(bar.XOf(-3), y), unlit);

    // Past the ceiling the bar is red.
    bar.SetLevels({-0.2, -0.2, -8});
    const QImage over = Drawn(bar);
    EXPECT_EQ(over.pixelColor(bar.XOf(-1) - 3, y), lit);
    EXPECT_EQ(over.pixelColor((bar.XOf(-1) + bar.XOf(-0.2)) / 2, y), QColor(Qt::red));
}

// Given a source, the bar reads it while it is shown, and no longer once hidden.
TEST(LevelBar, ReadsItsSourceWhileShown) {
    widgets::TLevelBar bar;
    bar.resize(300, 16);
    int reads = 0;
    bar.SetSource([&] {
        ++reads;
        return widgets::TLevelBar::TLevels{-20, -10, -23};
    });
    EXPECT_FALSE(QTest::qWaitFor([&] { return reads > 0; }, 300));
    bar.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads > 1; }, 5000));
    EXPECT_EQ(bar.Levels().PeakDb, -20);
    bar.hide();
    const int seen = reads;
    EXPECT_FALSE(QTest::qWaitFor([&] { return reads > seen; }, 300));
}

} // namespace
