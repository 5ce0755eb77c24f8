/*
 * Lays out a folding cassette card in points and sends it to a PDF, an image or a printer.
 * MakeJCard copies names and times out of a plan, PaintJCard draws the flap, spine and front from
 * that copy, and the three output functions differ only in how they prepare the device. Each must
 * scale its painter so that one unit is one point before calling PaintJCard. The drawing helpers
 * work with the painter's current font, so it is set before measuring or drawing text.
 */
#include "cassette/JCard.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace cassette {

namespace {

constexpr qreal Margin = 6;
// PaintFront starts the track lists at the largest size and goes down in quarter points, no
// further than the smallest.
constexpr qreal LargestTrackPt = 8;
constexpr qreal SmallestTrackPt = 3.5;

// A font of `pt` points in the card's units, whatever the device's resolution: the
// painter's scale already turns points into the device's pixels.
QFont CardFont(const QPainter& painter, qreal pt, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    // At 720 dpi an 8 point font is asked for as 0.8, which comes to 8 units, and the painter's
    // scale of 10 makes those 80 pixels, or 8 points. Without this the resolution would count
    // twice.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(pt * 72.0 / dpi);
    font.setBold(bold);
    return font;
}

// One line of text in rect: left-aligned, elided to what fits, `right` at its right end.
void Line(QPainter& p, const QRectF& rect, const QString& text, const QString& right = {}) {
    // Measured for the painter's own device, so that the widths agree with the text as drawn
    // there.
    const QFontMetricsF metrics(p.font(), p.device());
    qreal room = rect.width();
    if (!right.isEmpty()) {
        p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, right);
        // Two spaces' width keeps the left text off the right one. Room can drop below zero in a
        // narrow rect, hence the max below.
        room -= metrics.horizontalAdvance(right + QStringLiteral("  "));
    }
    p.drawText(QRectF(rect.left(), rect.top(), std::max<qreal>(0, room), rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, room));
}

QString SideName(int side) {
    return side == 0 ? QStringLiteral("Side A") : QStringLiteral("Side B");
}

// The lines the front's track lists take: a heading and the tracks of each side, and a
// space between the sides.
int ListLines(const TJCard& card) {
    return int(card.Sides[0].size() + card.Sides[1].size()) + 3;
}

void PaintFront(QPainter& p, const TJCard& card) {
    const QRectF front(JCardFlapPt + JCardSpinePt + Margin, Margin, JCardFrontPt - 2 * Margin,
                       JCardHeightPt - 2 * Margin);
    // The title in two lines at most: smaller for a long one, cut at the end of the second
    // line when even the smallest size does not hold it.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRectF titleRect, used;
    // Tries 13, 12 and so on down to 8, where the loop ends whether the title fits or not. The
    // half unit of slack absorbs rounding in the measured height.
    for (qreal pt = 13;; pt -= 1) {
        p.setFont(CardFont(p, pt, true));
        const QFontMetricsF metrics(p.font(), p.device());
        titleRect = QRectF(front.left(), front.top(), front.width(), 2 * metrics.height());
        used = p.boundingRect(titleRect, flags, card.Title);
        if (used.height() <= titleRect.height() + 0.5 || pt <= 8) break;
    }
    // A title that is still too tall counts as two lines here, so the tape name follows directly
    // below the clipped text.
    used.setHeight(std::min(used.height(), titleRect.height()));
    p.save();
    p.setClipRect(titleRect);
    p.drawText(titleRect, flags, card.Title);
    p.restore();
    qreal y = used.bottom() + 2;
    p.setFont(CardFont(p, 8));
    p.drawText(QRectF(front.left(), y, front.width(), 10), Qt::AlignLeft | Qt::AlignTop, card.Tape);
    y += 14;
    p.drawLine(QPointF(front.left(), y - 3), QPointF(front.right(), y - 3));

    // The lists in the largest size that holds them all.
    const qreal room = front.bottom() - y;
    qreal pt = LargestTrackPt;
    // With 24 lines and 210 points of room, size 8 needs 240 and size 7 needs 24 * 8.75 = 210, so
    // 7 is taken. At the smallest size the lists may still be too long, and the checks below then
    // leave out the lines that do not fit.
    while (pt > SmallestTrackPt && ListLines(card) * pt * 1.25 > room)
        pt -= 0.25;
    const qreal step = pt * 1.25;
    for (int side = 0; side < 2; ++side) {
        if (y + step > front.bottom() + 0.5) break;
        p.setFont(CardFont(p, pt, true));
        Line(p, QRectF(front.left(), y, front.width(), step), SideName(side),
             FormatTotal(card.Totals[size_t(side)]));
        y += step;
        p.setFont(CardFont(p, pt));
        int number = 1;
        for (const TJCardTrack& track : card.Sides[size_t(side)]) {
            if (y + step > front.bottom() + 0.5) break;
            // The number is filled in before the name, so a percent sign and digit within a name
            // are not taken for a placeholder.
            Line(p, QRectF(front.left() + pt, y, front.width() - pt, step),
                 QStringLiteral("%1. %2").arg(number++).arg(track.Name), FormatTotal(track.Ms));
            y += step;
        }
        // The empty line between the sides that ListLines counts.
        y += step;
    }
}

void PaintSpine(QPainter& p, const TJCard& card) {
    // Read with the case lying front up: the text runs down the spine.
    p.save();
    // With the origin on the spine's right edge and a quarter turn clockwise, x runs down the card
    // and y runs left across the spine, which is why the rect below starts at y 0.
    p.translate(JCardFlapPt + JCardSpinePt, 0);
    p.rotate(90);
    const QRectF spine(Margin, 0, JCardHeightPt - 2 * Margin, JCardSpinePt);
    p.setFont(CardFont(p, 8));
    const QFontMetricsF small(p.font(), p.device());
    const qreal tapeWidth = small.horizontalAdvance(card.Tape);
    p.drawText(spine, Qt::AlignRight | Qt::AlignVCenter, card.Tape);
    p.setFont(CardFont(p, 10, true));
    const QFontMetricsF metrics(p.font(), p.device());
    // The tape name was measured in its own smaller font before the switch to bold; 8 points stay
    // free between it and the title.
    const qreal room = spine.width() - tapeWidth - 8;
    p.drawText(QRectF(spine.left(), spine.top(), room, spine.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(card.Title, Qt::ElideRight, room));
    p.restore();
}

void PaintFlap(QPainter& p, const TJCard& card) {
    const QRectF flap(Margin, Margin, JCardFlapPt - 2 * Margin, JCardHeightPt - 2 * Margin);
    p.setFont(CardFont(p, 16, true));
    p.drawText(QRectF(flap.left(), flap.top(), flap.width(), 24), Qt::AlignLeft | Qt::AlignTop,
               card.Tape);
    p.setFont(CardFont(p, 7));
    // The heading takes 24 points and 6 more separate it from the two rows of times.
    qreal y = flap.top() + 30;
    for (int side = 0; side < 2; ++side) {
        Line(p, QRectF(flap.left(), y, flap.width(), 10),
             side == 0 ? QStringLiteral("A") : QStringLiteral("B"),
             FormatTotal(card.Totals[size_t(side)]));
        y += 10;
    }
}

} // namespace

TJCard MakeJCard(const TPlan& plan, const std::vector<qint64>& lengths, const QString& title,
                 int sideMinutes) {
    TJCard card;
    card.Title = title;
    // Named by both sides together: 45 minutes a side gives C90.
    card.Tape = QStringLiteral("C%1").arg(2 * sideMinutes);
    for (int side = 0; side < 2; ++side) {
        for (const TPlanItem& item : plan.Lists[size_t(side)]) {
            // A track that lengths do not cover stays on the card with a time of 0. Totals add up
            // track lengths alone, without leader or gaps.
            const qint64 ms = item.Track >= 1 && size_t(item.Track) <= lengths.size()
                                  ? lengths[size_t(item.Track - 1)]
                                  : 0;
            card.Sides[size_t(side)].push_back({item.Text, ms});
            card.Totals[size_t(side)] += ms;
        }
    }
    return card;
}

void PaintJCard(QPainter& p, const TJCard& card) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The outline to cut along, and the two folds, dashed.
    p.setPen(QPen(QColor(160, 160, 160), 0.5));
    p.drawRect(QRectF(0, 0, JCardWidthPt, JCardHeightPt));
    p.setPen(QPen(QColor(160, 160, 160), 0.5, Qt::DashLine));
    for (const int x : {JCardFlapPt, JCardFlapPt + JCardSpinePt})
        p.drawLine(QPointF(x, 0), QPointF(x, JCardHeightPt));
    // Text is drawn with the pen, so the grey of the outline and folds has to be replaced first.
    p.setPen(Qt::black);
    PaintFlap(p, card);
    PaintSpine(p, card);
    PaintFront(p, card);
    p.restore();
}

bool WriteJCardPdf(const TJCard& card, const QString& path) {
    QPdfWriter writer(path);
    // An exact match keeps the card's own size instead of settling on a standard page close to it.
    if (!writer.setPageSize(QPageSize(QSize(JCardWidthPt, JCardHeightPt), QPageSize::Point,
                                      QStringLiteral("J-card"), QPageSize::ExactMatch)))
        return false;
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // This resolution and the 720 in the scale below belong together: they make one unit ten
    // device pixels, or one point.
    writer.setResolution(720);
    writer.setTitle(card.Title);
    writer.setCreator(QStringLiteral("Corvelle"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    painter.scale(720.0 / 72, 720.0 / 72);
    PaintJCard(painter, card);
    return painter.end();
}

QImage RenderJCard(const TJCard& card, int dpi) {
    const qreal scale = dpi / 72.0;
    QImage image(qRound(JCardWidthPt * scale), qRound(JCardHeightPt * scale), QImage::Format_RGB32);
    // Points and pixels agree before the scale, as they do on the PDF.
    image.setDotsPerMeterX(qRound(72 / 0.0254));
    image.setDotsPerMeterY(qRound(72 / 0.0254));
    // A new QImage holds undefined pixels, and the card paints no background of its own.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    PaintJCard(painter, card);
    painter.end();
    // Set after painting, since CardFont reads the density while drawing. It changes no pixels,
    // only the size the image reports: 300 dpi becomes 11811 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

bool PrintJCard(const TJCard& card, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The scale follows the printer's own resolution, so the card comes out the same size at 600
    // dpi as at 1200.
    const qreal scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    PaintJCard(painter, card);
    return painter.end();
}

} // namespace cassette
