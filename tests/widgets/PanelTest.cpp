#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

#include "widgets/Panel.h"

using namespace widgets;

namespace {

const QRgb Shadow = qRgb(128, 128, 128);
const QRgb Light = qRgb(255, 255, 255);
const QRgb Face = qRgb(192, 192, 192);

QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QWidget* Child(QWidget* parent, TAlign align, QSize size) {
    auto* w = new QWidget(parent);
    w->resize(size);
    SetAlign(w, align);
    return w;
}

} // namespace

// Children created out of order still take their edges kind by kind; within a kind the
// first created is outermost. Hidden and unaligned children take no room.
TEST(Realign, ChildrenTakeTheirEdgesOfTheRemainingRectangle) {
    struct Row {
        TAlign align;
        QSize size;
        QRect expected;
        bool hidden = false;
    };
    const std::vector<Row> rows = {
        {alClient, {10, 10}, {40, 30, 135, 90}}, {alLeft, {40, 5}, {0, 30, 40, 90}},
        {alBottom, {7, 30}, {0, 120, 200, 30}},  {alTop, {1, 20}, {0, 0, 200, 20}},
        {alTop, {50, 80}, {0, 0, 50, 80}, true}, {alRight, {25, 1}, {175, 30, 25, 90}},
        {alNone, {33, 44}, {3, 4, 33, 44}},      {alTop, {1, 10}, {0, 20, 200, 10}},
    };
    QWidget parent;
    parent.resize(200, 150);
    std::vector<QWidget*> children;
    for (const Row& row : rows) {
        QWidget* w = Child(&parent, row.align, row.size);
        if (row.align == alNone) w->move(3, 4);
        if (row.hidden) w->hide();
        children.push_back(w);
    }
    Realign(&parent);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(children[i]->geometry(), rows[i].expected) << i;

    // Inside contents margins; a client rectangle too small for the edges leaves nothing over.
    parent.setContentsMargins(5, 6, 7, 8);
    parent.resize(100, 70);
    Realign(&parent);
    EXPECT_EQ(children[3]->geometry(), QRect(5, 6, 88, 20));
    EXPECT_EQ(children[7]->geometry(), QRect(5, 26, 88, 10));
    EXPECT_EQ(children[2]->geometry(), QRect(5, 32, 88, 30));
    EXPECT_EQ(children[1]->geometry(), QRect(5, 36, 40, 0));
    EXPECT_EQ(children[5]->geometry(), QRect(68, 36, 25, 0));
    EXPECT_EQ(children[0]->geometry(), QRect(45, 36, 23, 0));
}

TEST(Realign, AlignIsKeptPerWidget) {
    QWidget parent;
    QWidget* w = Child(&parent, alRight, {5, 5});
    EXPECT_EQ(AlignOf(w), alRight);
    EXPECT_EQ(AlignOf(&parent), alNone);
    SetAlign(w, alNone);
    EXPECT_EQ(AlignOf(w), alNone);
}

TEST(AutoAlign, FollowsResizeShowHideAndNewChildren) {
    QWidget parent;
    parent.resize(200, 100);
    AutoAlign(&parent);
    QWidget* top = Child(&parent, alTop, {1, 20});
    QWidget* client = Child(&parent, alClient, {1, 1});
    // Aligned at once, before the parent is ever shown.
    EXPECT_EQ(client->geometry(), QRect(0, 20, 200, 80));

    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    parent.resize(300, 120);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(client->geometry(), QRect(0, 20, 300, 100));

    top->hide();
    EXPECT_EQ(client->geometry(), QRect(0, 0, 300, 120));
    top->show();
    EXPECT_EQ(client->geometry(), QRect(0, 20, 300, 100));

    // An aligned child that changes its own height moves its neighbours.
    top->resize(top->width(), 35);
    EXPECT_EQ(client->geometry(), QRect(0, 35, 300, 85));

    QWidget* bottom = Child(&parent, alBottom, {1, 15});
    bottom->show();
    EXPECT_EQ(bottom->geometry(), QRect(0, 105, 300, 15));
    EXPECT_EQ(client->geometry(), QRect(0, 35, 300, 70));

    delete bottom;
    EXPECT_EQ(client->geometry(), QRect(0, 35, 300, 85));

    // Released alignment: the child stays where it is and takes no room.
    SetAlign(top, alNone);
    EXPECT_EQ(client->geometry(), QRect(0, 0, 300, 120));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 35));
}

TEST(TPanel, ClientRectangleLiesInsideBevelsAndBorder) {
    struct Case {
        TPanelBevel outer, inner;
        int bevelWidth, border;
        QRect client;
    };
    const Case cases[] = {
        {bvRaised, bvNone, 1, 0, {1, 1, 98, 48}}, // the defaults
        {bvNone, bvNone, 1, 0, {0, 0, 100, 50}},   {bvRaised, bvLowered, 1, 8, {10, 10, 80, 30}},
        {bvNone, bvLowered, 2, 3, {5, 5, 90, 40}}, {bvLowered, bvRaised, 3, 0, {6, 6, 88, 38}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.outer << k.inner << k.bevelWidth << k.border);
        TPanel panel;
        panel.resize(100, 50);
        if (k.outer != bvRaised) panel.SetBevelOuter(k.outer);
        if (k.inner != bvNone) panel.SetBevelInner(k.inner);
        if (k.bevelWidth != 1) panel.SetBevelWidth(k.bevelWidth);
        if (k.border != 0) panel.SetBorderWidth(k.border);
        EXPECT_EQ(panel.ClientRect(), k.client);
        EXPECT_EQ(panel.ClientWidth(), k.client.width());
        EXPECT_EQ(panel.ClientHeight(), k.client.height());

        // Aligned children fill the client rectangle.
        QWidget* fill = Child(&panel, alClient, {1, 1});
        EXPECT_EQ(fill->geometry(), k.client);
        fill->hide();
        const QImage img = Render(panel);
        EXPECT_EQ(img.pixel(k.client.center()), Face);
        // Raised edges are light on top and left, dark on the far sides; lowered the reverse.
        if (k.outer != bvNone) {
            const QRgb tl = k.outer == bvRaised ? Light : Shadow;
            const QRgb br = k.outer == bvRaised ? Shadow : Light;
            EXPECT_EQ(img.pixel(0, 0), tl);
            EXPECT_EQ(img.pixel(0, 25), tl);
            EXPECT_EQ(img.pixel(50, 0), tl);
            EXPECT_EQ(img.pixel(99, 0), br);
            EXPECT_EQ(img.pixel(99, 25), br);
            EXPECT_EQ(img.pixel(50, 49), br);
            EXPECT_EQ(img.pixel(0, 49), br);
        }
        if (k.inner != bvNone) {
            const int at = (k.outer != bvNone ? k.bevelWidth : 0) + k.border;
            const QRgb tl = k.inner == bvRaised ? Light : Shadow;
            const QRgb br = k.inner == bvRaised ? Shadow : Light;
            EXPECT_EQ(img.pixel(at, 25), tl);
            EXPECT_EQ(img.pixel(at + k.bevelWidth - 1, 25), tl);
            EXPECT_EQ(img.pixel(99 - at, 25), br);
            if (k.border > 0) {
                EXPECT_EQ(img.pixel(at - 1, 25), Face);
            }
        }
    }
}

TEST(TPanel, DrawsItsCaptionCentred) {
    TPanel panel;
    panel.resize(120, 40);
    panel.SetCaption(QStringLiteral("Wave"));
    const QImage img = Render(panel);
    int dark = 0, left = 120, right = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 119; ++x)
            if (qGray(img.pixel(x, y)) < 80) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(dark, 10);
    EXPECT_LE(std::abs((left + right) / 2 - 60), 2);
}

TEST(TBevel, DrawsEtchedLinesAndBoxes) {
    struct Check {
        QPoint at;
        QRgb colour;
    };
    struct Case {
        TBevel::TBevelShape shape;
        TBevel::TBevelStyle style;
        std::vector<Check> checks;
    };
    const std::vector<Case> cases = {
        {TBevel::bsTopLine, TBevel::bsLowered, {{{20, 0}, Shadow}, {{20, 1}, Light}}},
        {TBevel::bsTopLine, TBevel::bsRaised, {{{0, 0}, Light}, {{39, 1}, Shadow}}},
        {TBevel::bsBottomLine, TBevel::bsLowered, {{{20, 18}, Shadow}, {{20, 19}, Light}}},
        {TBevel::bsLeftLine, TBevel::bsRaised, {{{0, 10}, Light}, {{1, 10}, Shadow}}},
        {TBevel::bsRightLine, TBevel::bsLowered, {{{38, 10}, Shadow}, {{39, 10}, Light}}},
        {TBevel::bsBox,
         TBevel::bsLowered,
         {{{0, 10}, Shadow}, {{20, 0}, Shadow}, {{39, 10}, Light}, {{20, 19}, Light}}},
        {TBevel::bsFrame,
         TBevel::bsLowered,
         {{{0, 10}, Shadow},
          {{1, 10}, Light},
          {{38, 10}, Shadow},
          {{39, 10}, Light},
          {{20, 18}, Shadow},
          {{20, 19}, Light}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.shape << "/" << k.style);
        QWidget back;
        back.setAutoFillBackground(true);
        back.setPalette(QPalette(QColor(0, 200, 0)));
        back.resize(40, 20);
        TBevel bevel(&back);
        bevel.resize(40, 20);
        bevel.SetShape(k.shape);
        bevel.SetStyle(k.style);
        const QImage img = Render(back);
        for (const Check& c : k.checks)
            EXPECT_EQ(img.pixel(c.at), c.colour) << c.at.x() << "," << c.at.y();
        // Nothing but the lines: the middle shows what lies behind.
        EXPECT_EQ(img.pixel(20, 10), qRgb(0, 200, 0));
    }
}
