#pragma once

#include <QColor>

namespace widgets {

// The system colours the program's design draws with.
enum class SysColor { BtnFace, BtnShadow, BtnHighlight, InfoBk, ActiveCaption, Window, WindowText };

// The colours are the classic desktop scheme the windows were designed in, the same on
// every desktop theme, so the program looks as designed and pictures of it are stable.
QColor SystemColor(SysColor color);

} // namespace widgets
