#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "widgets/RotateLabel.h"

using namespace widgets;

namespace {

const QRgb Shadow = qRgb(128, 128, 128);
const QRgb Light = qRgb(255, 255, 255);
const QRgb Face = qRgb(192, 192, 192);
const QRgb Black = qRgb(0, 0, 0);

QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Plain pixels, so that every pixel of the text is exactly one of the colours drawn.
QFont CrispArial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

struct Ink {
    int count = 0;
    QRect bounds;
};

Ink InkOf(const QImage& img, QRgb colour, QRect area = {}) {
    if (area.isNull()) area = img.rect();
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == colour) {
                ++ink.count;
                ink.bounds |= QRect(x, y, 1, 1);
            }
    return ink;
}

std::unique_ptr<TRotateLabel> Label(const QString& caption, int pixels = 29) {
    auto label = std::make_unique<TRotateLabel>();
    label->setFont(CrispArial(pixels));
    label->SetCaption(caption);
    return label;
}

} // namespace

TEST(TRotateLabel, AutoSizeFitsTheTurnedText) {
    auto label = Label(QStringLiteral("Source"));
    const QSize flat = label->size();
    const QFontMetrics fm(label->font());
    EXPECT_EQ(flat, QSize(fm.horizontalAdvance(QStringLiteral("Source")) + 2, fm.height() + 2));

    label->SetEscapement(90);
    EXPECT_EQ(label->size(), flat.transposed());
    EXPECT_GT(label->height(), label->width());

    // The accelerator mark takes no room.
    EXPECT_EQ(Label(QStringLiteral("&close"), 13)->size(),
              Label(QStringLiteral("close"), 13)->size());

    // Without AutoSize the label keeps its size.
    label->SetAutoSize(false);
    label->resize(50, 50);
    label->SetCaption(QStringLiteral("Output"));
    EXPECT_EQ(label->size(), QSize(50, 50));
}

// "WW.." is heavy at its start; "TT" is heavy at the top of its letters.
TEST(TRotateLabel, TurnedTextReadsFromBottomToTopAt90Degrees) {
    struct Case {
        int escapement;
        // Which half holds the start of the text, and which the tops of the letters.
        QRect startHalf, endHalf, topHalf, footHalf;
    };
    auto halves = [](int esc, QSize s) {
        const QRect left(0, 0, s.width() / 2, s.height());
        const QRect right(s.width() / 2, 0, s.width() - s.width() / 2, s.height());
        const QRect upper(0, 0, s.width(), s.height() / 2);
        const QRect lower(0, s.height() / 2, s.width(), s.height() - s.height() / 2);
        switch (esc) {
        case 0:
            return Case{0, left, right, upper, lower};
        case 90:
            return Case{90, lower, upper, left, right};
        default:
            return Case{270, upper, lower, right, left};
        }
    };
    for (int esc : {0, 90, 270}) {
        SCOPED_TRACE(esc);
        auto start = Label(QStringLiteral("WW...."));
        start->SetEscapement(esc);
        const QImage a = Render(*start);
        const Case k = halves(esc, a.size());
        EXPECT_GT(InkOf(a, Black, k.startHalf).count, 2 * InkOf(a, Black, k.endHalf).count);

        auto tops = Label(QStringLiteral("TT"));
        tops->SetEscapement(esc);
        const QImage b = Render(*tops);
        const Case t = halves(esc, b.size());
        EXPECT_GT(InkOf(b, Black, t.topHalf).count, InkOf(b, Black, t.footHalf).count);
    }
}

TEST(TRotateLabel, EmbossedStylesOffsetHighlightAndShadow) {
    struct Case {
        TTextStyle style;
        bool enabled;
        int highlightOffset; // highlight copy minus shadow copy, in x and y
        bool text;
    };
    const Case cases[] = {
        {tsRaised, true, -2, true},
        {tsRecessed, true, 2, true},
        {tsRaised, false, 1, false}, // disabled: engraved whatever the style
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.style << k.enabled);
        auto label = Label(QStringLiteral("H"));
        label->SetTextStyle(k.style);
        label->SetFontColor(Black);
        label->setEnabled(k.enabled);
        const QImage img = Render(*label);
        const Ink light = InkOf(img, Light), shadow = InkOf(img, Shadow);
        ASSERT_GT(light.count, 5);
        ASSERT_GT(shadow.count, 5);
        EXPECT_EQ(light.bounds.topLeft() - shadow.bounds.topLeft(),
                  QPoint(k.highlightOffset, k.highlightOffset));
        EXPECT_EQ(InkOf(img, Black).count > 0, k.text);
        // The copies stay inside the label.
        EXPECT_GE(std::min(light.bounds.left(), shadow.bounds.left()), 0);
        EXPECT_LE(std::max(light.bounds.right(), shadow.bounds.right()), img.width() - 1);
    }
    auto plain = Label(QStringLiteral("H"));
    const QImage img = Render(*plain);
    EXPECT_EQ(InkOf(img, Light).count + InkOf(img, Shadow).count, 0);
    EXPECT_GT(InkOf(img, Black).count, 5);
}

TEST(TRotateLabel, TransparentLetsTheParentShowThrough) {
    QWidget back;
    back.setAutoFillBackground(true);
    back.setPalette(QPalette(QColor(0, 200, 0)));
    back.resize(200, 60);
    auto* label = new TRotateLabel(&back);
    label->setFont(CrispArial(13));
    label->SetCaption(QStringLiteral("play"));
    EXPECT_EQ(Render(back).pixel(0, 0), Face);
    label->SetTransparent(true);
    EXPECT_EQ(Render(back).pixel(0, 0), qRgb(0, 200, 0));
    label->SetTransparent(false);
    label->SetColor(QColor(255, 255, 225));
    EXPECT_EQ(Render(back).pixel(0, 0), qRgb(255, 255, 225));
}

TEST(TRotateLabel, AlignmentPlacesTheText) {
    auto label = Label(QStringLiteral("Wi"), 13);
    label->SetAutoSize(false);
    label->resize(120, 40);
    const QRect flat = InkOf(Render(*label), Black).bounds; // left and top by default
    EXPECT_LE(flat.left(), 3);

    label->SetAlignment(Qt::AlignRight | Qt::AlignTop);
    const QRect right = InkOf(Render(*label), Black).bounds;
    EXPECT_EQ(right.size(), flat.size());
    EXPECT_EQ(right.top(), flat.top());
    // The text box ends at the right margin; the "i" ends close to its advance.
    EXPECT_GE(right.right(), 114);
    EXPECT_LE(right.right(), 118);

    label->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const QRect centre = InkOf(Render(*label), Black).bounds;
    EXPECT_EQ(centre.size(), flat.size());
    EXPECT_LE(std::abs(centre.center().x() - 60), 3);

    // Bottom: the same text, lower by exactly the spare height.
    label->SetAlignment(Qt::AlignLeft | Qt::AlignBottom);
    const QRect low = InkOf(Render(*label), Black).bounds;
    EXPECT_EQ(low.top() - flat.top(), 40 - label->sizeHint().height());

    // An auto-sized right-aligned label keeps its right edge as its text grows.
    label->SetAutoSize(true);
    label->SetAlignment(Qt::AlignRight);
    label->setGeometry(100, 10, label->sizeHint().width(), label->sizeHint().height());
    const int rightEdge = label->geometry().right();
    label->SetCaption(QStringLiteral("Wide text"));
    EXPECT_EQ(label->geometry().right(), rightEdge);
    EXPECT_EQ(label->size(), label->sizeHint());
}

TEST(TRotateLabel, WorksAsATextButton) {
    QWidget window;
    window.resize(200, 100);
    auto* label = new TRotateLabel(&window);
    label->setFont(CrispArial(13));
    label->SetCaption(QStringLiteral("&play"));
    label->SetTag(3);
    label->move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int clicks = 0, enters = 0, leaves = 0;
    QList<QPoint> downs, ups, moves;
    label->OnClick = [&] { ++clicks; };
    label->OnMouseEnter = [&] { ++enters; };
    label->OnMouseLeave = [&] { ++leaves; };
    label->OnMouseDown = [&](QMouseEvent* e) { downs << e->position().toPoint(); };
    label->OnMouseUp = [&](QMouseEvent* e) { ups << e->position().toPoint(); };
    label->OnMouseMove = [&](QMouseEvent* e) { moves << e->position().toPoint(); };

    const QPoint inside(5, 5);
    QTest::mouseClick(label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, QList<QPoint>{inside});
    EXPECT_EQ(ups, QList<QPoint>{inside});

    // Released outside, or another button: no click, but the events still come.
    QTest::mousePress(label, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-20, 5));
    QTest::mouseClick(label, Qt::RightButton, {}, inside);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs.size(), 3);
    EXPECT_EQ(ups.size(), 3);

    // Moves are reported without a button held.
    QTest::mouseMove(label, QPoint(7, 6));
    EXPECT_EQ(moves.value(moves.size() - 1), QPoint(7, 6));

    enters = leaves = 0;
    QEnterEvent enter(QPointF(2, 2), QPointF(12, 12), QPointF(12, 12));
    QApplication::sendEvent(label, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(label->Tag(), 3);

    // A click that closes the label's window: nothing runs on the dead label afterwards.
    QPointer<TRotateLabel> watch(label);
    ups.clear();
    label->OnClick = [&] { delete label; };
    QTest::mouseClick(label, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(ups.isEmpty());
}
