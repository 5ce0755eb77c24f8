#pragma once

// The J-card of a planned tape: the folded card in the cassette's case, drawn at its real
// size. Unfolded it has three panels side by side, left to right as printed: the flap that
// goes behind the tape, the spine that shows on the shelf, and the front.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "cassette/CassPlan.h"

class QPainter;
class QPrinter;

namespace cassette {

// The card's size in points (1/72 inch): panels of 1, 1/2 and 2 1/2 inches, 4 1/16 inches
// high, the height of the case's window. Qt keeps custom page sizes in whole points, so the
// height is 292 points rather than 292.5.
inline constexpr int JCardFlapPt = 72;
inline constexpr int JCardSpinePt = 36;
inline constexpr int JCardFrontPt = 180;
inline constexpr int JCardWidthPt = JCardFlapPt + JCardSpinePt + JCardFrontPt;
inline constexpr int JCardHeightPt = 292;

struct TJCardTrack {
    QString Name;
    qint64 Ms = 0;
};

struct TJCard {
    QString Title;
    // The tape as its label reads: "C90", or "C" and the typed total length.
    QString Tape;
    std::array<std::vector<TJCardTrack>, 2> Sides;
    std::array<qint64, 2> Totals{};
};

// The card of a plan: its two sides with their tracks' lengths (lengths[n - 1] is track n's;
// a track they do not cover counts no time).
TJCard MakeJCard(const TPlan& plan, const std::vector<qint64>& lengths, const QString& title,
                 int sideMinutes);

// Draws the card with its top left corner at the painter's origin, one unit a point.
void PaintJCard(QPainter& painter, const TJCard& card);

// The card as a PDF of its own size; false when the file cannot be written.
bool WriteJCardPdf(const TJCard& card, const QString& path);

// The card as a picture at `dpi` dots per inch, on white.
QImage RenderJCard(const TJCard& card, int dpi);

// The card printed at its real size at the top left of the printer's page.
bool PrintJCard(const TJCard& card, QPrinter& printer);

} // namespace cassette
