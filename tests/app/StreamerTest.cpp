#include <QFontMetrics>
#include <QTest>
#include <memory>

#include "app/Streamer.h"
#include "common/SimFixture.h"

namespace {

// Ten zeros in Arial at 18 pixels are exactly 100 pixels wide.
const QString Caption100 = QStringLiteral("0000000000");
const QColor Back(10, 200, 30);

QImage Solid(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class StreamerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        FStreamer = std::make_unique<TStreamer>(nullptr);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(18);
        FStreamer->setFont(font);
        FStreamer->resize(362, 18);
        FStreamer->SetColor(Back);
    }
    void TearDown() override {
        FStreamer.reset();
        SimTest::TearDown();
    }

    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            FStreamer->Tick();
    }
    QImage Look() {
        if (!FStreamer->isVisible()) {
            FStreamer->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(FStreamer.get()));
        }
        return FStreamer->grab().toImage();
    }
    // Columns with anything but the background in them.
    std::vector<int> InkColumns(const QImage& image) {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != Back) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }

    std::unique_ptr<TStreamer> FStreamer;
};

TEST_F(StreamerTest, ACaptionMovingLeftStartsAgainAtTheRightEdgeOnceItHasLeft) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    ASSERT_EQ(QFontMetrics(s.font()).horizontalAdvance(Caption100), 100);
    s.Restart();
    EXPECT_EQ(s.Position(), 362);
    Ticks(1);
    EXPECT_EQ(s.Position(), 357);
    Ticks(91);
    EXPECT_EQ(s.Position(), -98); // the right end is still at x = 2
    Ticks(1);
    EXPECT_EQ(s.Position(), 362);
    Ticks(1);
    EXPECT_EQ(s.Position(), 357);
}

TEST_F(StreamerTest, ACaptionMovingRightStartsAgainAtTheLeft) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    s.SetMoveDirection(dToRight);
    s.SetMoveIncrement(10);
    s.Restart();
    EXPECT_EQ(s.Position(), 1);
    Ticks(46);
    EXPECT_EQ(s.Position(), 461); // 461 - 100 is not beyond 362 yet
    Ticks(1);
    EXPECT_EQ(s.Position(), 1);
}

TEST_F(StreamerTest, PlayOnceStopsWhenTheStripHasLeftAndStaysInThatMode) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    Ticks(3); // wherever it was, PlayOnce starts from the edge
    s.PlayOnce();
    EXPECT_TRUE(s.Active());
    EXPECT_TRUE(s.Once());
    EXPECT_EQ(s.Position(), 362);
    Ticks(92);
    EXPECT_TRUE(s.Active());
    Ticks(1);
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(s.Position(), 362);

    // Every later pass is a single one too.
    s.SetActive(true);
    Ticks(92);
    EXPECT_TRUE(s.Active());
    Ticks(1);
    EXPECT_FALSE(s.Active());
    EXPECT_TRUE(s.Once());
}

TEST_F(StreamerTest, PicturesFrameTheTextAndCountInTheStripWidth) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    s.SetPictureLeft(Solid(10, 6, Qt::red));
    s.SetPictureRight(Solid(7, 4, Qt::blue));
    s.Restart();
    Ticks(60); // Position 62: left picture 62..71, text 72..171, right picture 172..178
    ASSERT_EQ(s.Position(), 62);
    const QImage look = Look();
    const QColor red(Qt::red), blue(Qt::blue);
    EXPECT_EQ(look.pixelColor(62, 6), red);
    EXPECT_EQ(look.pixelColor(71, 11), red);
    EXPECT_NE(look.pixelColor(61, 6), red);
    EXPECT_NE(look.pixelColor(62, 5), red);
    EXPECT_NE(look.pixelColor(62, 12), red);
    EXPECT_EQ(look.pixelColor(172, 7), blue);
    EXPECT_EQ(look.pixelColor(178, 10), blue);
    EXPECT_NE(look.pixelColor(179, 7), blue);
    EXPECT_NE(look.pixelColor(172, 6), blue);
    const std::vector<int> ink = InkColumns(look);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.front(), 62);
    EXPECT_EQ(ink.back(), 178);
    EXPECT_GT(std::count_if(ink.begin(), ink.end(), [](int x) { return x > 72 && x < 171; }), 50);

    // 100 + 10 + 7 wide: it wraps only when Position + 117 < 1.
    Ticks(35);
    EXPECT_EQ(s.Position(), -113);
    Ticks(1);
    EXPECT_EQ(s.Position(), 362);
}

TEST_F(StreamerTest, AnEmptyCaptionNeitherMovesNorDraws) {
    TStreamer& s = *FStreamer;
    s.SetActive(true);
    const int start = s.Position();
    Ticks(5);
    EXPECT_EQ(s.Position(), start);
    EXPECT_TRUE(InkColumns(Look()).empty());

    // Clearing a drawn message leaves the background only.
    s.SetCaption(Caption100);
    Ticks(20);
    EXPECT_FALSE(InkColumns(Look()).empty());
    s.SetCaption(QString());
    s.SetActive(false);
    EXPECT_TRUE(InkColumns(Look()).empty());
    // Nor does the old message come back with the next one before that one is drawn.
    s.SetCaption(QStringLiteral("encoding complete"));
    EXPECT_TRUE(InkColumns(Look()).empty());
}

TEST_F(StreamerTest, ANewCaptionContinuesFromTheCurrentPosition) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    s.Restart();
    s.SetActive(true);
    Ticks(10);
    ASSERT_EQ(s.Position(), 312);
    s.SetCaption(QStringLiteral("encoding complete"));
    EXPECT_EQ(s.Position(), 312);
    EXPECT_TRUE(s.Active());
    s.SetPictureLeft(Solid(4, 4, Qt::red));
    EXPECT_TRUE(s.Active());
    Ticks(1);
    EXPECT_EQ(s.Position(), 307);

    // The last frame stays on screen when the window repaints.
    s.SetActive(false);
    const QImage before = Look();
    FStreamer->repaint();
    EXPECT_EQ(Look(), before);
}

class FastStreamerTest : public StreamerTest {
protected:
    double Scale() const override { return 1000.0; }
};

TEST_F(FastStreamerTest, TheTimerStepsAtTheScaledSpeed) {
    TStreamer& s = *FStreamer;
    s.SetCaption(Caption100);
    // 93 steps of 200 ms take 18.6 s of program time, under 20 ms at this scale.
    s.PlayOnce();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.Active(); }, 10000));
    EXPECT_EQ(s.Position(), 362);

    s.SetActive(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Position() < 362; }, 10000));
}

} // namespace
