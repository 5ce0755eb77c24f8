#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "widgets/HTMemo.h"
#include "widgets/Palette.h"
#include "widgets/Screen.h"

using namespace widgets;

namespace {

THTItem Text(const QString& text, THTStyle style = {}) {
    THTItem item;
    item.Text = text;
    item.Style = std::move(style);
    return item;
}

THTItem Special(THTKind kind, const QString& name = {}, const QString& text = {},
                THTStyle style = {}) {
    THTItem item;
    item.Kind = kind;
    item.Name = name;
    item.Text = text;
    item.Style = std::move(style);
    return item;
}

THTStyle Style(bool bold, bool italic, int size, const QString& colour = {}) {
    THTStyle s;
    s.Bold = bold;
    s.Italic = italic;
    s.SizeDelta = size;
    s.Color = colour;
    return s;
}

struct ParseCase {
    const char* line;
    std::vector<THTItem> items;
    THTStyle after;
};

} // namespace

TEST(HTCodes, EachCodeGivesItsItemsAndStyle) {
    const std::vector<ParseCase> cases = {
        {"plain", {Text(QStringLiteral("plain"))}, {}},
        {"a~~b", {Text(QStringLiteral("a~b"))}, {}},
        {"~~~~", {Text(QStringLiteral("~~"))}, {}},
        {"~i~version 2.91~i~", {Text(QStringLiteral("version 2.91"), Style(false, true, 0))}, {}},
        {"~bclBtnShadow~Corvelle~bclWindowText~ is",
         {Text(QStringLiteral("Corvelle"), Style(true, false, 0, QStringLiteral("clBtnShadow"))),
          Text(QStringLiteral(" is"), Style(false, false, 0, QStringLiteral("clWindowText")))},
         Style(false, false, 0, QStringLiteral("clWindowText"))},
        {"~clRed~red",
         {Text(QStringLiteral("red"), Style(false, false, 0, QStringLiteral("clRed")))},
         Style(false, false, 0, QStringLiteral("clRed"))},
        {"~-2i~In", {Text(QStringLiteral("In"), Style(false, true, -2))}, Style(false, true, -2)},
        {"~+12bclRed~x",
         {Text(QStringLiteral("x"), Style(true, false, 12, QStringLiteral("clRed")))},
         Style(true, false, 12, QStringLiteral("clRed"))},
        {"~+4~ ~-4~To",
         {Text(QStringLiteral(" "), Style(false, false, 4)), Text(QStringLiteral("To"))},
         {}},
        {"~+999~", {}, Style(false, false, HTMaxSizeDelta)},
        {"~r~", {Special(THTKind::Rule)}, {}},
        {"~gCVLOGO~", {Special(THTKind::Bitmap, QStringLiteral("CVLOGO"))}, {}},
        {"~-2~~^Back:[BACK TO PREVIOUS PAGE]~",
         {Special(THTKind::Link, QStringLiteral("Back"), QStringLiteral("[BACK TO PREVIOUS PAGE]"),
                  Style(false, false, -2))},
         Style(false, false, -2)},
        {"~^a:b:c~", {Special(THTKind::Link, QStringLiteral("a"), QStringLiteral("b:c"))}, {}},
        // A code without its end is shown as written; an unknown one shows nothing.
        {"a~b", {Text(QStringLiteral("a~b"))}, {}},
        {"x~zz~y", {Text(QStringLiteral("xy"))}, {}},
    };
    for (const ParseCase& c : cases) {
        THTStyle style;
        EXPECT_EQ(ParseHTLine(QString::fromUtf8(c.line), style), c.items) << c.line;
        EXPECT_EQ(style, c.after) << c.line;
    }
}

TEST(HTCodes, StyleCarriesFromLineToLineAndEscapedTextReadsBack) {
    THTStyle style;
    ParseHTLine(QStringLiteral("~-2i~In"), style);
    const auto second = ParseHTLine(QStringLiteral("hot~+2i~ after"), style);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].Style, Style(false, true, -2));
    EXPECT_EQ(second[1].Style, THTStyle{});

    const QString odd = QStringLiteral("~r~ ~^x:y~ ~~ ~");
    THTStyle fresh;
    EXPECT_EQ(ParseHTLine(EscapeHTText(odd), fresh), std::vector<THTItem>{Text(odd)});
}

namespace {

const QRgb White = qRgb(255, 255, 255);

struct MemoFixture : ::testing::Test {
    void SetUp() override {
        memo = std::make_unique<THTMemo>();
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(10);
        f.setStyleStrategy(QFont::NoAntialias);
        memo->setFont(f);
        memo->resize(315, 240);
    }
    QImage Render() { return memo->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Pixels of one colour, and where they lie.
    static std::pair<int, QRect> Ink(const QImage& img, QRgb colour) {
        int count = 0;
        QRect bounds;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == colour) {
                    ++count;
                    bounds |= QRect(x, y, 1, 1);
                }
        return {count, bounds};
    }
    static int NotBackground(const QImage& img) {
        return img.width() * img.height() - Ink(img, White).first;
    }
    std::unique_ptr<THTMemo> memo;
};

} // namespace

TEST_F(MemoFixture, LinesDrawWhatTheirCodesSay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage square(12, 10, QImage::Format_RGB32);
    square.fill(qRgb(0, 200, 0));
    const QString bmp = dir.filePath(QStringLiteral("square.bmp"));
    ASSERT_TRUE(square.save(bmp, "BMP"));

    struct DrawCase {
        QString line;
        QRgb colour; // a colour that must be drawn, 0 when nothing at all must be
        int minimum;
    };
    const std::vector<DrawCase> cases = {
        {QStringLiteral("~clRed~red text"), qRgb(255, 0, 0), 20},
        {QStringLiteral("~bclBtnShadow~Corvelle"), SystemColor(SysColor::BtnShadow).rgb(), 20},
        {QStringLiteral("~^Back:[BACK]~"), qRgb(0, 0, 255), 20},
        {QStringLiteral("~r~"), SystemColor(SysColor::BtnShadow).rgb(), 300},
        {QStringLiteral("~g") + bmp + QStringLiteral("~"), qRgb(0, 200, 0), 120},
        {QStringLiteral("~gNOSUCHLOGO~"), 0, 0},
        {QStringLiteral("~g") + dir.filePath(QStringLiteral("missing.bmp")) + QStringLiteral("~"),
         0, 0},
        {QStringLiteral("~g") + dir.filePath(QStringLiteral("square.png")) + QStringLiteral("~"), 0,
         0},
        {QStringLiteral("~g../pictures/cvlogo~"), 0, 0},
    };
    for (const DrawCase& c : cases) {
        memo->SetLines({c.line});
        const QImage img = Render();
        if (c.colour == 0)
            EXPECT_EQ(NotBackground(img), 0) << c.line.toStdString();
        else
            EXPECT_GE(Ink(img, c.colour).first, c.minimum) << c.line.toStdString();
    }

    memo->SetLines({QStringLiteral("~gCVLOGO~")});
    EXPECT_GT(NotBackground(Render()), 100) << "the program's logo resource";
}

TEST_F(MemoFixture, LinesAreCentredAndTheRuleSpansTheMemo) {
    memo->SetLines({QStringLiteral("~clRed~centred"), QStringLiteral("~r~")});
    const QImage img = Render();
    const QRect red = Ink(img, qRgb(255, 0, 0)).second;
    EXPECT_LE(std::abs(red.left() - (img.width() - 1 - red.right())), 3)
        << red.left() << " " << red.right();
    const QRect rule = Ink(img, SystemColor(SysColor::BtnShadow).rgb()).second;
    EXPECT_GT(rule.top(), red.bottom());
    EXPECT_GE(rule.width(), img.width() - 6);

    memo->SetCentered(false);
    EXPECT_LE(Ink(Render(), qRgb(255, 0, 0)).second.left(), 4);
}

TEST_F(MemoFixture, SizeCodesChangeTheHeightOfText) {
    memo->SetLines({QStringLiteral("~clRed~H")});
    const int normal = Ink(Render(), qRgb(255, 0, 0)).second.height();
    memo->SetLines({QStringLiteral("~+8clRed~H")});
    const int larger = Ink(Render(), qRgb(255, 0, 0)).second.height();
    memo->SetLines({QStringLiteral("~-4clRed~H")});
    const int smaller = Ink(Render(), qRgb(255, 0, 0)).second.height();
    EXPECT_GT(larger, normal + 5);
    EXPECT_LT(smaller, normal);
}

TEST_F(MemoFixture, ClickingALinkReportsItsNameAndTheCursorIsAHandOverIt) {
    ClearCustomCursors();
    memo->SetLines({QStringLiteral("~^One:first~ and ~^Two:second~"), QStringLiteral("plain")});
    memo->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(memo.get()));
    QStringList clicked;
    memo->OnLinkClick = [&](const QString& name) { clicked << name; };

    const auto areas = memo->LinkAreas();
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].Name, QStringLiteral("One"));
    EXPECT_LT(areas[0].Area.right(), areas[1].Area.left());
    QTest::mouseClick(memo.get(), Qt::LeftButton, {}, areas[1].Area.center());
    QTest::mouseClick(memo.get(), Qt::LeftButton, {}, areas[0].Area.center());
    QTest::mouseClick(memo.get(), Qt::LeftButton, {},
                      QPoint(areas[0].Area.right() + 3, areas[0].Area.center().y()));
    QTest::mouseClick(memo.get(), Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("Two"), QStringLiteral("One")}));

    QTest::mouseMove(memo.get(), areas[0].Area.center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return memo->cursor().shape() == Qt::PointingHandCursor; }, 2000));
    QTest::mouseMove(memo.get(), QPoint(150, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->cursor().shape() == Qt::ArrowCursor; }, 2000));
}
