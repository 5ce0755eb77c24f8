#pragma once

// The inline codes of the hypertext memo's lines, read into items without drawing anything,
// so the reader runs (and is fuzzed) on Qt Core alone.

#include <QString>
#include <vector>

namespace widgets {

// The text style in force at a point of the memo. It carries over from line to line, so a
// size change or an italic switched on in one line lasts until a later code undoes it.
struct THTStyle {
    bool Bold = false;
    bool Italic = false;
    // Points added to the memo's font size.
    int SizeDelta = 0;
    // A colour name as the codes give it ("clRed"); empty means the memo's text colour.
    QString Color;

    bool operator==(const THTStyle&) const = default;
};

enum class THTKind { Text, Bitmap, Rule, Link };

struct THTItem {
    THTKind Kind = THTKind::Text;
    // The shown text of a text or link item.
    QString Text;
    // The bitmap's or the link's name.
    QString Name;
    THTStyle Style;

    bool operator==(const THTItem&) const = default;
};

// Size changes beyond this many points either way are cut to it.
constexpr int HTMaxSizeDelta = 72;

// Reads one line. `style` is the style at the line's start and is left as the style at its
// end. Adjacent text of one style becomes one item; a code without its closing tilde is
// shown as it stands.
std::vector<THTItem> ParseHTLine(const QString& line, THTStyle& style);

// The line that shows `text` as it is: each tilde doubled.
QString EscapeHTText(const QString& text);

} // namespace widgets
