#include <QApplication>
#include <QImage>
#include <QSet>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "widgets/MarsCaption.h"

using widgets::TMarsCaption;

namespace {

QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// Pixels of a column range that are (nearly) the given colour.
int CountNear(const QImage& img, QRgb colour, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <=
                12)
                ++n;
        }
    return n;
}

// A top-level window with a caption bar in the program's look across its top.
struct CaptionWindow {
    explicit CaptionWindow(int width = 300) {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->resize(width, 100);
        caption = new TMarsCaption(window.get());
        widgets::ApplyProgramCaptionLook(*caption);
        caption->setGeometry(0, 0, width, TMarsCaption::DefaultHeight);
        caption->SetCaption(QStringLiteral(" Control Panel"));
    }
    std::unique_ptr<QWidget> window;
    TMarsCaption* caption;
};

} // namespace

TEST(MarsCaption, ProgramLook) {
    CaptionWindow w;
    TMarsCaption& c = *w.caption;
    EXPECT_EQ(c.height(), 18);
    EXPECT_EQ(c.ActiveBeginColor(), QColor(0, 0, 128));
    EXPECT_EQ(c.ActiveEndColor(), QColor(0xF0, 0xBB, 0xFF));
    EXPECT_EQ(c.ApplicationName(), QStringLiteral("Corvelle"));
    EXPECT_EQ(c.NumColors(), 64);
    EXPECT_FALSE(c.AutoSize());
    EXPECT_TRUE(c.ApplicationNameFont().bold());
    EXPECT_FALSE(c.ApplicationNameFont().italic());
    EXPECT_TRUE(c.CaptionFont().bold() && c.CaptionFont().italic());
    EXPECT_EQ(c.CaptionFont().pixelSize(), 11);
    EXPECT_EQ(c.CaptionFont().family(), QStringLiteral("Arial"));
}

// Gradient ends, font colour and the two parts of the text, in the active and inactive look.
TEST(MarsCaption, DrawsGradientAndTextInEitherLook) {
    struct Case {
        int forced;
        QRgb begin, end, font;
    };
    const Case cases[] = {
        {1, Rgb(0, 0, 128), Rgb(0xF0, 0xBB, 0xFF), Rgb(255, 255, 255)},
        {0, Rgb(128, 128, 128), Rgb(192, 192, 192), Rgb(192, 192, 192)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.forced);
        CaptionWindow w;
        TMarsCaption& c = *w.caption;
        c.SetForcedActive(k.forced);
        EXPECT_EQ(c.IsActiveLook(), k.forced == 1);
        const QImage img = Render(c);
        ASSERT_EQ(img.size(), QSize(300, 18));
        // Left of the text and right of the close box the bar shows the gradient's ends.
        for (int y = 0; y < 18; ++y) {
            EXPECT_EQ(img.pixel(0, y), k.begin) << y;
            EXPECT_EQ(img.pixel(299, y), k.end) << y;
        }
        // The application name in the font colour: near the left, far from the end colour.
        const int nameEnd =
            4 +
            QFontMetrics(c.ApplicationNameFont()).horizontalAdvance(QStringLiteral("Corvelle "));
        EXPECT_GT(CountNear(img, k.font, 4, nameEnd), 20);
        // The caption after it.
        EXPECT_GT(CountNear(img, k.font, nameEnd, nameEnd + 60), 20);

        c.SetCaption(QString());
        EXPECT_EQ(CountNear(Render(c), k.font, nameEnd, nameEnd + 60), 0);
    }
}

TEST(MarsCaption, GradientHasNumColorsBands) {
    for (int bands : {1, 4, 64}) {
        SCOPED_TRACE(bands);
        CaptionWindow w(640);
        w.caption->SetCloseBox(false);
        w.caption->SetApplicationName(QString());
        w.caption->SetCaption(QString());
        w.caption->SetNumColors(bands);
        w.caption->SetForcedActive(1);
        const QImage img = Render(*w.caption);
        QSet<QRgb> colours;
        for (int x = 0; x < img.width(); ++x) {
            colours.insert(img.pixel(x, 9));
            // Every band is 640 / bands pixels wide.
            if (x % (640 / bands) != 0) {
                EXPECT_EQ(img.pixel(x, 9), img.pixel(x - 1, 9)) << x;
            }
        }
        EXPECT_EQ(colours.size(), bands);
        EXPECT_EQ(img.pixel(0, 9), Rgb(0, 0, 128));
        EXPECT_EQ(img.pixel(639, 9), bands == 1 ? Rgb(0, 0, 128) : Rgb(0xF0, 0xBB, 0xFF));
    }
}

TEST(MarsCaption, CloseBoxIsAButtonAtTheRightEnd) {
    CaptionWindow w;
    TMarsCaption& c = *w.caption;
    const QRect box = c.CloseBoxRect();
    EXPECT_EQ(box.width(), box.height());
    EXPECT_EQ(box.right(), 297);
    EXPECT_GE(box.top(), 1);
    const QImage img = Render(c);
    // Face colour inside, a dark x through the middle, a white top-left edge.
    EXPECT_EQ(img.pixel(box.left() + 2, box.bottom() - 2), Rgb(192, 192, 192));
    EXPECT_EQ(img.pixel(box.center()), Rgb(0, 0, 0));
    EXPECT_EQ(img.pixel(box.left() + 1, box.top() + 1), Rgb(255, 255, 255));

    c.SetCloseBox(false);
    EXPECT_TRUE(c.CloseBoxRect().isEmpty());
    EXPECT_EQ(Render(c).pixel(box.center()), Render(c).pixel(box.center().x(), 0));
}

TEST(MarsCaption, CloseBoxClosesTheWindowOnlyWhenReleasedOverIt) {
    CaptionWindow w;
    TMarsCaption& c = *w.caption;
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    const QPoint box = c.CloseBoxRect().center();

    // Pressed on the box, released away from it: nothing happens.
    QTest::mousePress(&c, Qt::LeftButton, {}, box);
    EXPECT_EQ(Render(c).pixel(box + QPoint(1, 1)), Rgb(0, 0, 0)); // the x moves when held
    QTest::mouseMove(&c, QPoint(100, 9));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(100, 9));
    EXPECT_TRUE(w.window->isVisible());

    // Pressed elsewhere, released on the box: nothing either.
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(100, 9));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, box);
    EXPECT_TRUE(w.window->isVisible());

    QTest::mouseClick(&c, Qt::LeftButton, {}, box);
    EXPECT_FALSE(w.window->isVisible());
}

TEST(MarsCaption, DraggingMovesTheWindow) {
    CaptionWindow w;
    w.window->move(100, 100);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    const QPoint start = w.window->pos();

    QTest::mousePress(w.caption, Qt::LeftButton, {}, QPoint(40, 9));
    QTest::mouseMove(w.caption, QPoint(70, 19));
    QTest::mouseRelease(w.caption, Qt::LeftButton, {}, QPoint(70, 19));
    EXPECT_EQ(w.window->pos(), start + QPoint(30, 10));

    // Without a button held the mouse no longer drags.
    QTest::mouseMove(w.caption, QPoint(10, 5));
    EXPECT_EQ(w.window->pos(), start + QPoint(30, 10));
}

// A caption bar whose window manager is played by the test: it counts the moves handed to
// it and takes them or not.
class ManagedCaption : public TMarsCaption {
public:
    ManagedCaption(QWidget* window, bool takes) : TMarsCaption(window), FTakes(takes) {}
    int SystemMoves = 0;

protected:
    bool StartSystemMove() override {
        ++SystemMoves;
        return FTakes;
    }

private:
    bool FTakes;
};

// A click only raises the window; the move starts once the pointer has gone the platform's
// drag distance with the button held, handed to the window manager where there is one and
// otherwise made by the bar itself, the pointer keeping hold where it took the bar.
TEST(MarsCaption, AMoveStartsOnlyPastTheDragDistance) {
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    ASSERT_GT(distance, 1);
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed);
        QWidget other(nullptr, Qt::FramelessWindowHint);
        other.resize(100, 100);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.resize(300, 100);
        auto* caption = new ManagedCaption(&window, managed);
        caption->setGeometry(0, 0, 300, TMarsCaption::DefaultHeight);
        window.move(100, 100);
        window.show();
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }));
        const QPoint start = window.pos();
        const QPoint grip(40, 9);

        // A press and a release: the window comes to the front and stays where it is.
        QTest::mousePress(caption, Qt::LeftButton, {}, grip);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        QTest::mouseRelease(caption, Qt::LeftButton, {}, grip);
        EXPECT_EQ(window.pos(), start);
        EXPECT_EQ(caption->SystemMoves, 0);

        // Held and moved less than the distance, both ways at once: still nothing.
        QTest::mousePress(caption, Qt::LeftButton, {}, grip);
        const QPoint near = grip + QPoint(distance / 2, distance - 1 - distance / 2);
        QTest::mouseMove(caption, near);
        EXPECT_EQ(window.pos(), start);
        EXPECT_EQ(caption->SystemMoves, 0);

        // At the distance the move starts, once.
        const QPoint far = grip + QPoint(distance, 0);
        QTest::mouseMove(caption, far);
        EXPECT_EQ(caption->SystemMoves, 1);
        // From here the window manager moves it, or else the bar, which keeps the grip under
        // the pointer.
        EXPECT_EQ(window.pos(), managed ? start : start + QPoint(distance, 0));
        const QPoint next = (managed ? far : grip) + QPoint(5, 5);
        QTest::mouseMove(caption, next);
        EXPECT_EQ(caption->SystemMoves, 1);
        const QPoint moved = window.pos();
        EXPECT_EQ(moved, managed ? start : start + QPoint(distance + 5, 5));
        QTest::mouseRelease(caption, Qt::LeftButton, {}, managed ? next : grip);

        // Released, the pointer moves the window no more.
        QTest::mouseMove(caption, QPoint(120, 9));
        EXPECT_EQ(window.pos(), moved);
        EXPECT_EQ(caption->SystemMoves, 1);
    }
}

TEST(MarsCaption, FollowsTheActivationOfItsWindow) {
    CaptionWindow a, b;
    a.window->show();
    b.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.window.get()));

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    a.caption->installEventFilter(&counter);

    a.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.window->isActiveWindow(); }));
    EXPECT_TRUE(a.caption->IsActiveLook());
    EXPECT_FALSE(b.caption->IsActiveLook());
    EXPECT_EQ(Render(*a.caption).pixel(0, 0), Rgb(0, 0, 128));
    EXPECT_EQ(Render(*b.caption).pixel(0, 0), Rgb(128, 128, 128));

    // Losing the activation repaints the bar in its inactive look.
    paints = 0;
    b.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.window->isActiveWindow(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }));
    EXPECT_FALSE(a.caption->IsActiveLook());
    EXPECT_TRUE(b.caption->IsActiveLook());

    // A forced look overrides the activation.
    a.caption->SetForcedActive(1);
    EXPECT_TRUE(a.caption->IsActiveLook());
    a.caption->SetForcedActive(-1);
    EXPECT_FALSE(a.caption->IsActiveLook());
}
