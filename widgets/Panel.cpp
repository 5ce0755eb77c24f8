#include "widgets/Panel.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "widgets/Palette.h"

namespace widgets {

namespace {

const char* const AlignProperty = "corvelle_align";

// Watches a parent and its children and re-aligns the parent when its layout may change.
class TAutoAligner : public QObject {
public:
    explicit TAutoAligner(QWidget* parent) : QObject(parent), FParent(parent) {
        setObjectName(QStringLiteral("TAutoAligner"));
        for (QObject* child : parent->children())
            if (child->isWidgetType()) child->installEventFilter(this);
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!FParent) return false;
        if (o == FParent) {
            switch (e->type()) {
            case QEvent::ChildAdded: {
                QObject* child = static_cast<QChildEvent*>(e)->child();
                if (child->isWidgetType()) child->installEventFilter(this);
                break;
            }
            case QEvent::ChildRemoved:
            case QEvent::Resize:
            case QEvent::ContentsRectChange:
                Realign(FParent);
                break;
            default:
                break;
            }
        } else if (o->parent() == FParent && o->isWidgetType()) {
            switch (e->type()) {
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Resize:
                if (AlignOf(static_cast<QWidget*>(o)) != alNone) Realign(FParent);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> FParent;
};

TAutoAligner* AlignerOf(QWidget* parent) {
    return parent ? parent->findChild<TAutoAligner*>(QStringLiteral("TAutoAligner"),
                                                     Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Parents being laid out right now: the children's resizes that Realign makes come back
// through the aligner and must not start another pass.
QSet<const QWidget*>& Busy() {
    static QSet<const QWidget*> busy;
    return busy;
}

// One classic 3-D edge `width` pixels wide, drawn inward from r, which shrinks by the width.
// Top and left in the first colour; right and bottom, with the two far corners, in the second.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
        p.setPen(topLeft);
        p.drawLine(l, t, std::max(l, rt - 1), t);
        p.drawLine(l, t, l, std::max(t, b - 1));
        p.setPen(bottomRight);
        p.drawLine(rt, t, rt, b);
        p.drawLine(l, b, rt, b);
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

void SetAlign(QWidget* child, TAlign align) {
    if (!child) return;
    child->setProperty(AlignProperty, int(align));
    QWidget* parent = child->parentWidget();
    if (parent && !child->isWindow() && AlignerOf(parent)) Realign(parent);
}

TAlign AlignOf(const QWidget* child) {
    if (!child) return alNone;
    bool ok = false;
    const int value = child->property(AlignProperty).toInt(&ok);
    return ok && value >= alNone && value <= alClient ? TAlign(value) : alNone;
}

void Realign(QWidget* parent) {
    if (!parent || Busy().contains(parent)) return;
    Busy().insert(parent);
    const QRect client = parent->contentsRect();
    int left = client.left(), top = client.top();
    int right = left + client.width(), bottom = top + client.height();
    // Copied: the children's geometry changes may add or remove objects as they go.
    const QObjectList children = parent->children();
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QObject* object : children) {
            QWidget* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden() || AlignOf(child) != kind)
                continue;
            const int width = std::max(0, right - left), height = std::max(0, bottom - top);
            switch (kind) {
            case alTop:
                child->setGeometry(left, top, width, child->height());
                top += child->height();
                break;
            case alBottom:
                child->setGeometry(left, bottom - child->height(), width, child->height());
                bottom -= child->height();
                break;
            case alLeft:
                child->setGeometry(left, top, child->width(), height);
                left += child->width();
                break;
            case alRight:
                child->setGeometry(right - child->width(), top, child->width(), height);
                right -= child->width();
                break;
            case alClient:
                child->setGeometry(left, top, width, height);
                break;
            case alNone:
                break;
            }
        }
    }
    Busy().remove(parent);
}

void AutoAlign(QWidget* parent) {
    if (!parent || AlignerOf(parent)) return;
    new TAutoAligner(parent);
    Realign(parent);
}

// ---- TPanel

TPanel::TPanel(QWidget* parent)
    : QFrame(parent), FColor(SystemColor(SysColor::BtnFace)),
      FFontColor(SystemColor(SysColor::WindowText)) {
    setFrameStyle(QFrame::NoFrame);
    UpdateClientRect();
    AutoAlign(this);
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    FBevelOuter = bevel;
    UpdateClientRect();
}
void TPanel::SetBevelInner(TPanelBevel bevel) {
    FBevelInner = bevel;
    UpdateClientRect();
}
void TPanel::SetBevelWidth(int width) {
    FBevelWidth = std::max(1, width);
    UpdateClientRect();
}
void TPanel::SetBorderWidth(int width) {
    FBorderWidth = std::max(0, width);
    UpdateClientRect();
}
void TPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}
void TPanel::SetColor(const QColor& color) {
    FColor = color;
    update();
}
void TPanel::SetFontColor(const QColor& color) {
    FFontColor = color;
    update();
}

// The client rectangle is the contents rectangle, so that Realign and Qt's own
// contentsRect() agree on where children go.
void TPanel::UpdateClientRect() {
    const int bevels =
        (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    const int inset = FBorderWidth + bevels;
    setContentsMargins(inset, inset, inset, inset);
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColor);
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor shadow = SystemColor(SysColor::BtnShadow);
    auto bevel = [&](QRect& r, TPanelBevel kind) {
        if (kind == bvRaised) Frame3D(p, r, light, shadow, FBevelWidth);
        if (kind == bvLowered) Frame3D(p, r, shadow, light, FBevelWidth);
    };
    QRect r = rect();
    bevel(r, FBevelOuter);
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    bevel(r, FBevelInner);
    if (!FCaption.isEmpty()) {
        p.setPen(FFontColor);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, FCaption);
    }
}

// ---- TBevel

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
    // A line over other controls must not take their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetShape(TBevelShape shape) {
    FShape = shape;
    update();
}
void TBevel::SetStyle(TBevelStyle style) {
    FStyle = style;
    update();
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor shadow = SystemColor(SysColor::BtnShadow);
    // Lowered: shadow first (top, left, outer), highlight second; raised the other way round.
    const QColor first = FStyle == bsLowered ? shadow : light;
    const QColor second = FStyle == bsLowered ? light : shadow;
    const int w = width(), h = height();
    auto box = [&](int l, int t, int r, int b, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(l, b, l, t);
        p.drawLine(l, t, r, t);
        p.setPen(bottomRight);
        p.drawLine(r, t, r, b);
        p.drawLine(r, b, l, b);
    };
    switch (FShape) {
    case bsBox:
        box(0, 0, w - 1, h - 1, first, second);
        break;
    case bsFrame:
        // Two outlines one pixel apart: the groove (lowered) or ridge (raised) look.
        box(1, 1, w - 1, h - 1, second, second);
        box(0, 0, w - 2, h - 2, first, first);
        break;
    case bsTopLine:
        p.fillRect(0, 0, w, 1, first);
        p.fillRect(0, 1, w, 1, second);
        break;
    case bsBottomLine:
        p.fillRect(0, h - 2, w, 1, first);
        p.fillRect(0, h - 1, w, 1, second);
        break;
    case bsLeftLine:
        p.fillRect(0, 0, 1, h, first);
        p.fillRect(1, 0, 1, h, second);
        break;
    case bsRightLine:
        p.fillRect(w - 2, 0, 1, h, first);
        p.fillRect(w - 1, 0, 1, h, second);
        break;
    }
}

} // namespace widgets
