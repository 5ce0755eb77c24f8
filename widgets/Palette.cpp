#include "widgets/Palette.h"

namespace widgets {

QColor SystemColor(SysColor color) {
    switch (color) {
    case SysColor::BtnFace:
        return QColor(192, 192, 192);
    case SysColor::BtnShadow:
        return QColor(128, 128, 128);
    case SysColor::BtnHighlight:
        return QColor(255, 255, 255);
    case SysColor::InfoBk:
        return QColor(255, 255, 225);
    case SysColor::ActiveCaption:
        return QColor(0, 0, 128);
    case SysColor::Window:
        return QColor(255, 255, 255);
    case SysColor::WindowText:
        return QColor(0, 0, 0);
    }
    return {};
}

} // namespace widgets
