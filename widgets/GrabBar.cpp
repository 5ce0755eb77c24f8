#include "widgets/GrabBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "widgets/Palette.h"

namespace widgets {

TGrabBar::TGrabBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeVerCursor);
    resize(width(), Thickness);
}

void TGrabBar::Join(QWidget* above, QWidget* below) {
    FAbove = above;
    FBelow = below;
}

void TGrabBar::SetPosition(int top) {
    if (FAbove && FBelow) {
        const int low = FAbove->y() + MinPanelHeight;
        const int bottom = FBelow->y() + FBelow->height();
        const int high = std::max(low, bottom - MinPanelHeight - Thickness);
        top = std::clamp(top, low, high);
        FAbove->setGeometry(FAbove->x(), FAbove->y(), FAbove->width(), top - FAbove->y());
        FBelow->setGeometry(FBelow->x(), top + Thickness, FBelow->width(),
                            std::max(0, bottom - top - Thickness));
    }
    setGeometry(x(), top, width(), Thickness);
}

void TGrabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SystemColor(SysColor::BtnFace));
    p.setPen(SystemColor(SysColor::BtnHighlight));
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(SystemColor(SysColor::BtnShadow));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TGrabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FGrabOffset = event->position().toPoint().y();
}

void TGrabBar::mouseMoveEvent(QMouseEvent* event) {
    if (FGrabOffset < 0) return;
    const int top = mapToParent(event->position().toPoint()).y() - FGrabOffset;
    if (top == y()) return;
    SetPosition(top);
    if (OnMoved) OnMoved();
}

void TGrabBar::mouseReleaseEvent(QMouseEvent*) {
    FGrabOffset = -1;
}

} // namespace widgets
