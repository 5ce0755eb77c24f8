#include "cassette/JCard.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace cassette;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Sec = 1000;

// What one of poppler's tools says of a file; empty when it cannot run.
QString Poppler(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TJCard Card(int tracksA, int tracksB) {
    TPlan plan;
    std::vector<qint64> lengths;
    for (int n = 1; n <= tracksA + tracksB; ++n) {
        lengths.push_back((150 + 7 * n) * Sec);
        plan.Lists[n <= tracksA ? 0 : 1].push_back({u"Song number %1"_s.arg(n), n});
    }
    return MakeJCard(plan, lengths, u"Night Ferry \u2013 Harbour Lights"_s, 45);
}

// Pixels darker than the fold lines' grey inside a rectangle of the picture.
int Ink(const QImage& image, const QRect& rect) {
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++ink;
    return ink;
}

} // namespace

TEST(JCard, TheCardOfAPlanHasItsSidesAndTotals) {
    TPlan plan;
    plan.Lists[0] = {{u"a"_s, 2}, {u"b"_s, 1}};
    plan.Lists[1] = {{u"c"_s, 3}};
    plan.Lists[2] = {{u"d"_s, 4}};
    const TJCard card = MakeJCard(plan, {60 * Sec, 90 * Sec, 30 * Sec, 5 * Sec}, u"T"_s, 47);
    EXPECT_EQ(card.Tape, u"C94"_s);
    ASSERT_EQ(card.Sides[0].size(), 2u);
    EXPECT_EQ(card.Sides[0][0].Name, u"a"_s);
    EXPECT_EQ(card.Sides[0][0].Ms, 90 * Sec);
    EXPECT_EQ(card.Totals[0], 150 * Sec);
    EXPECT_EQ(card.Totals[1], 30 * Sec);
}

// The PDF read back by poppler: a page of the card's real size, with the title, the tape,
// both sides' tracks and totals in its text.
TEST(JCard, ThePdfIsTheCardsSizeAndHoldsItsText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(u"J-card.pdf"_s);
    const TJCard card = Card(6, 5);
    ASSERT_TRUE(WriteJCardPdf(card, pdf));

    const QString info = Poppler(u"pdfinfo"_s, {pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) did not run";
    const QRegularExpressionMatch size =
        QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+) pts"_s).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_DOUBLE_EQ(size.captured(1).toDouble(), JCardWidthPt);
    EXPECT_DOUBLE_EQ(size.captured(2).toDouble(), JCardHeightPt);
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+1\\b"_s)));

    const QString text = Poppler(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(u"Night Ferry"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"C90"_s));
    EXPECT_TRUE(text.contains(u"Side A"_s));
    EXPECT_TRUE(text.contains(u"Side B"_s));
    for (int n = 1; n <= 11; ++n) {
        const QString name = u"Song number %1"_s.arg(n);
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(text.contains(FormatTotal(card.Totals[0])));
    EXPECT_TRUE(text.contains(FormatTotal(card.Totals[1])));
    EXPECT_TRUE(text.contains(FormatTotal(157 * Sec))) << "track 1's length";
}

// A side of many tracks still shows every one: the lists shrink to fit the front.
TEST(JCard, ManyTracksStillFitOnTheFront) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"many.pdf"_s);
    ASSERT_TRUE(WriteJCardPdf(Card(22, 20), pdf));
    const QString text = Poppler(u"pdftotext"_s, {pdf, u"-"_s});
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(u"Song number 1\n"_s) || text.contains(u"Song number 1 "_s));
    EXPECT_TRUE(text.contains(u"Song number 42"_s)) << text.toStdString();
}

// The card as a picture at 150 dpi, both the preview's and the PDF's as poppler renders it:
// the card's size in pixels, ink on the flap, the spine and the front, each within its own
// panel, and the folds marked.
TEST(JCard, ThePicturesHaveInkInEveryPanel) {
    const int dpi = 150;
    const TJCard card = Card(4, 4);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"card.pdf"_s);
    ASSERT_TRUE(WriteJCardPdf(card, pdf));
    QProcess render;
    render.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, QString::number(dpi), u"-singlefile"_s, pdf,
                                 dir.filePath(u"card"_s)});
    ASSERT_TRUE(render.waitForFinished(60000) && render.exitCode() == 0)
        << "pdftoppm (poppler-utils) did not run";
    const QImage rendered(dir.filePath(u"card.png"_s));
    ASSERT_FALSE(rendered.isNull());

    const std::pair<const char*, QImage> pictures[] = {{"preview", RenderJCard(card, dpi)},
                                                       {"pdf", rendered}};
    for (const auto& [name, image] : pictures) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(image.width(), JCardWidthPt * dpi / 72.0, 1);
        EXPECT_NEAR(image.height(), JCardHeightPt * dpi / 72.0, 1);
        const auto px = [&](int pt) { return qRound(pt * dpi / 72.0); };
        // Inside each panel, clear of the folds and the outline.
        const QRect flap(px(2), px(2), px(JCardFlapPt - 4), px(JCardHeightPt - 4));
        const QRect spine(px(JCardFlapPt + 2), px(2), px(JCardSpinePt - 4), px(JCardHeightPt - 4));
        const QRect front(px(JCardFlapPt + JCardSpinePt + 2), px(2), px(JCardFrontPt - 4),
                          px(JCardHeightPt - 4));
        EXPECT_GT(Ink(image, flap), 100);
        EXPECT_GT(Ink(image, spine), 100);
        EXPECT_GT(Ink(image, front), 1000);
        // The folds are dashed grey lines, top to bottom.
        for (const int fold : {JCardFlapPt, JCardFlapPt + JCardSpinePt}) {
            int marked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int dx = -1; dx <= 1; ++dx)
                    if (qGray(image.pixel(px(fold) + dx, y)) < 240) {
                        ++marked;
                        break;
                    }
            EXPECT_GT(marked, image.height() / 3) << fold;
            EXPECT_LT(marked, image.height()) << fold;
        }
    }
}
