#include "widgets/RotateLabel.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTransform>
#include <cmath>

#include "widgets/Palette.h"

namespace widgets {

namespace {

// Room on every side for the embossed copies, one pixel off the text.
constexpr int Margin = 1;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;

// Handlers run from a copy: one may delete the label, and the handler with it.
template <class F, class... A> void Fire(const F& handler, A... args) {
    if (!handler) return;
    const F copy = handler;
    copy(args...);
}

QTransform Turn(int degrees) {
    QTransform t;
    // The widget's y axis points down, so a negative angle turns counter-clockwise.
    t.rotate(-degrees);
    return t;
}

} // namespace

TRotateLabel::TRotateLabel(QWidget* parent)
    : QWidget(parent), FColor(SystemColor(SysColor::BtnFace)),
      FFontColor(SystemColor(SysColor::WindowText)) {
    // Mouse moves are reported while the mouse is over the label, not only while pressed.
    setMouseTracking(true);
    Changed();
}

void TRotateLabel::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    Changed();
}
void TRotateLabel::SetEscapement(int degrees) {
    FEscapement = ((degrees % 360) + 360) % 360;
    Changed();
}
void TRotateLabel::SetTextStyle(TTextStyle style) {
    FTextStyle = style;
    update();
}
void TRotateLabel::SetTransparent(bool transparent) {
    FTransparent = transparent;
    update();
}
void TRotateLabel::SetColor(const QColor& color) {
    FColor = color;
    update();
}
void TRotateLabel::SetFontColor(const QColor& color) {
    FFontColor = color;
    update();
}
void TRotateLabel::SetHotFontColor(const QColor& color) {
    FHotFontColor = color;
    update();
}
void TRotateLabel::SetAlignment(Qt::Alignment alignment) {
    FAlignment = alignment;
    update();
}
void TRotateLabel::SetAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    Changed();
}

// As high as the font, as wide as the text without its accelerator mark.
QSize TRotateLabel::TextSize() const {
    const QFontMetrics fm(font());
    return QSize(fm.size(TextFlags, FCaption).width(), fm.height());
}

QSize TRotateLabel::sizeHint() const {
    const QRectF box = Turn(FEscapement).mapRect(QRectF(QPointF(0, 0), QSizeF(TextSize())));
    return QSize(int(std::ceil(box.width() - 1e-6)) + 2 * Margin,
                 int(std::ceil(box.height() - 1e-6)) + 2 * Margin);
}

void TRotateLabel::Changed() {
    updateGeometry();
    if (FAutoSize) {
        const QSize fit = sizeHint();
        QRect g = geometry();
        const int right = g.right(), bottom = g.bottom();
        g.setSize(fit);
        if (FAlignment & Qt::AlignRight) g.moveRight(right);
        if (FAlignment & Qt::AlignBottom) g.moveBottom(bottom);
        setGeometry(g);
    }
    update();
}

void TRotateLabel::DrawText(QPainter& p, const QPointF& origin, int dx, int dy,
                            const QColor& color) const {
    p.save();
    p.translate(origin + QPointF(dx, dy));
    p.rotate(-FEscapement);
    p.setPen(color);
    p.drawText(QRect(QPoint(0, 0), TextSize()), TextFlags, FCaption);
    p.restore();
}

void TRotateLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FTransparent) p.fillRect(rect(), FColor);
    if (FCaption.isEmpty()) return;
    p.setFont(font());

    // The turned text's bounding box, placed by the alignment inside the margins.
    const QRectF box = Turn(FEscapement).mapRect(QRectF(QPointF(0, 0), QSizeF(TextSize())));
    const QSize boxSize(int(std::ceil(box.width() - 1e-6)), int(std::ceil(box.height() - 1e-6)));
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, FAlignment, boxSize,
                                             rect().adjusted(Margin, Margin, -Margin, -Margin));
    const QPointF origin(placed.left() - box.left(), placed.top() - box.top());

    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor shadow = SystemColor(SysColor::BtnShadow);
    if (!isEnabled()) {
        DrawText(p, origin, 1, 1, light);
        DrawText(p, origin, 0, 0, shadow);
        return;
    }
    // Light from the top left: a raised text has its highlight there and its shadow at the
    // bottom right; a recessed one the other way round.
    if (FTextStyle == tsRaised) {
        DrawText(p, origin, -1, -1, light);
        DrawText(p, origin, 1, 1, shadow);
    } else if (FTextStyle == tsRecessed) {
        DrawText(p, origin, -1, -1, shadow);
        DrawText(p, origin, 1, 1, light);
    }
    const bool lit = underMouse() && FHotFontColor.isValid();
    DrawText(p, origin, 0, 0, lit ? FHotFontColor : FFontColor);
}

void TRotateLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FPressed = true;
    Fire(OnMouseDown, e);
}

void TRotateLabel::mouseReleaseEvent(QMouseEvent* e) {
    const bool click =
        e->button() == Qt::LeftButton && FPressed && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) FPressed = false;
    // The click comes before the release, and the click may close the label's window.
    const QPointer<TRotateLabel> alive(this);
    if (click) Fire(OnClick);
    if (alive) Fire(OnMouseUp, e);
}

void TRotateLabel::mouseMoveEvent(QMouseEvent* e) {
    Fire(OnMouseMove, e);
}

void TRotateLabel::enterEvent(QEnterEvent*) {
    if (FHotFontColor.isValid()) update();
    Fire(OnMouseEnter);
}

void TRotateLabel::leaveEvent(QEvent*) {
    if (FHotFontColor.isValid()) update();
    Fire(OnMouseLeave);
}

void TRotateLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) Changed();
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

TRotateLabel* MakeHeading(QWidget* parent, const char* name, const QString& caption, int pixels) {
    auto* label = new TRotateLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->SetEscapement(90);
    label->SetTextStyle(tsRecessed);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    label->setFont(font);
    label->SetCaption(caption);
    return label;
}

} // namespace widgets
