#include "widgets/MarsCaption.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>
#include <algorithm>

#include "widgets/Palette.h"

namespace widgets {

namespace {

// Space between the bar's left edge and the text, and around the close box.
constexpr int TextMargin = 4;
constexpr int BoxMargin = 2;

// A colour stored the classic way, $00BBGGRR.
QColor FromTColor(unsigned value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

int Blend(int from, int to, int step, int steps) {
    return steps <= 1 ? from : from + (to - from) * step / (steps - 1);
}

} // namespace

TMarsCaption::TMarsCaption(QWidget* window)
    : QWidget(window), FActiveBegin(SystemColor(SysColor::ActiveCaption)), FActiveEnd(16, 132, 208),
      FActiveFont(Qt::white), FInactiveBegin(128, 128, 128), FInactiveEnd(192, 192, 192),
      FInactiveFont(192, 192, 192) {
    FAppFont.setBold(true);
    FCaptionFont.setBold(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(window ? window->width() : 0, DefaultHeight);
    WatchWindow();
}

void TMarsCaption::SetActiveBeginColor(const QColor& c) {
    FActiveBegin = c;
    update();
}
void TMarsCaption::SetActiveEndColor(const QColor& c) {
    FActiveEnd = c;
    update();
}
void TMarsCaption::SetActiveFontColor(const QColor& c) {
    FActiveFont = c;
    update();
}
void TMarsCaption::SetInactiveBeginColor(const QColor& c) {
    FInactiveBegin = c;
    update();
}
void TMarsCaption::SetInactiveEndColor(const QColor& c) {
    FInactiveEnd = c;
    update();
}
void TMarsCaption::SetInactiveFontColor(const QColor& c) {
    FInactiveFont = c;
    update();
}
void TMarsCaption::SetApplicationName(const QString& s) {
    FAppName = s;
    update();
}
void TMarsCaption::SetApplicationNameFont(const QFont& f) {
    FAppFont = f;
    FitHeight();
    update();
}
void TMarsCaption::SetCaptionFont(const QFont& f) {
    FCaptionFont = f;
    FitHeight();
    update();
}
void TMarsCaption::SetNumColors(int n) {
    FNumColors = std::max(1, n);
    update();
}
void TMarsCaption::SetAutoSize(bool v) {
    FAutoSize = v;
    FitHeight();
}
void TMarsCaption::SetCaption(const QString& s) {
    FCaption = s;
    update();
}
void TMarsCaption::SetCloseBox(bool v) {
    FCloseBox = v;
    update();
}

bool TMarsCaption::IsActiveLook() const {
    if (FForced >= 0) return FForced == 1;
    return window()->isActiveWindow();
}

QRect TMarsCaption::CloseBoxRect() const {
    if (!FCloseBox) return {};
    const int side = std::max(0, height() - 2 * BoxMargin);
    return QRect(width() - BoxMargin - side, BoxMargin, side, side);
}

QSize TMarsCaption::sizeHint() const {
    return QSize(width(), height());
}

void TMarsCaption::FitHeight() {
    if (!FAutoSize) return;
    const int text = std::max(QFontMetrics(FAppFont).height(), QFontMetrics(FCaptionFont).height());
    resize(width(), text + 2 * BoxMargin + 2);
}

void TMarsCaption::WatchWindow() {
    QWidget* w = window();
    if (w == FWatched) return;
    if (FWatched) FWatched->removeEventFilter(this);
    FWatched = w;
    // The bar itself is the window only while it has no parent; then it needs no filter.
    if (w != this) w->installEventFilter(this);
}

bool TMarsCaption::eventFilter(QObject* o, QEvent* e) {
    if (o == FWatched && e->type() == QEvent::ActivationChange) update();
    return QWidget::eventFilter(o, e);
}

void TMarsCaption::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) WatchWindow();
    if (e->type() == QEvent::ActivationChange) update();
    QWidget::changeEvent(e);
}

void TMarsCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

void TMarsCaption::Paint(QPainter& p) const {
    const bool active = IsActiveLook();
    const QColor from = active ? FActiveBegin : FInactiveBegin;
    const QColor to = active ? FActiveEnd : FInactiveEnd;
    const int w = width(), h = height();

    // Bands of equal width; the first has the begin colour and the last the end colour.
    for (int i = 0; i < FNumColors; ++i) {
        const int x0 = int(qint64(w) * i / FNumColors);
        const int x1 = int(qint64(w) * (i + 1) / FNumColors);
        if (x1 <= x0) continue;
        const QColor band(Blend(from.red(), to.red(), i, FNumColors),
                          Blend(from.green(), to.green(), i, FNumColors),
                          Blend(from.blue(), to.blue(), i, FNumColors));
        p.fillRect(x0, 0, x1 - x0, h, band);
    }

    const QRect box = CloseBoxRect();
    const int textRight = box.isEmpty() ? w - TextMargin : box.left() - BoxMargin;
    p.save();
    p.setClipRect(QRect(0, 0, std::max(0, textRight), h));
    p.setPen(active ? FActiveFont : FInactiveFont);

    // Both parts share one baseline, centred for the taller of the two fonts.
    const QFontMetrics appMetrics(FAppFont), captionMetrics(FCaptionFont);
    const int ascent = std::max(appMetrics.ascent(), captionMetrics.ascent());
    const int descent = std::max(appMetrics.descent(), captionMetrics.descent());
    const int baseline = (h - (ascent + descent)) / 2 + ascent;
    int x = TextMargin;
    if (!FAppName.isEmpty()) {
        const QString name = FAppName + QLatin1Char(' ');
        p.setFont(FAppFont);
        p.drawText(x, baseline, name);
        x += appMetrics.horizontalAdvance(name);
    }
    p.setFont(FCaptionFont);
    p.drawText(x, baseline, FCaption);
    p.restore();

    if (!box.isEmpty()) PaintCloseBox(p, box);
}

// A small push button in the button face colours with an x; sunken while held.
void TMarsCaption::PaintCloseBox(QPainter& p, const QRect& r) const {
    const QColor face = SystemColor(SysColor::BtnFace);
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor shadow = SystemColor(SysColor::BtnShadow);
    const QColor dark = SystemColor(SysColor::WindowText);
    p.fillRect(r, face);

    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    auto frame = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(l + inset, t + inset, rt - inset - 1, t + inset);
        p.drawLine(l + inset, t + inset, l + inset, b - inset - 1);
        p.setPen(bottomRight);
        p.drawLine(l + inset, b - inset, rt - inset, b - inset);
        p.drawLine(rt - inset, t + inset, rt - inset, b - inset);
    };
    if (FCloseDown) {
        frame(0, dark, light);
        frame(1, shadow, face);
    } else {
        frame(0, face, dark);
        frame(1, light, shadow);
    }

    // The x, two pixels thick, in the inner square; one pixel down and right while held.
    const int shift = FCloseDown ? 1 : 0;
    const int side = r.width();
    const int inset = std::max(3, side / 4);
    const int x0 = l + inset + shift, y0 = t + inset + shift;
    const int len = side - 2 * inset - 1;
    if (len < 1) return;
    p.setPen(dark);
    for (int i = 0; i <= len; ++i) {
        p.drawLine(x0 + i, y0 + i, x0 + i + 1, y0 + i);
        p.drawLine(x0 + len - i, y0 + i, x0 + len - i + 1, y0 + i);
    }
}

void TMarsCaption::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    if (CloseBoxRect().contains(e->position().toPoint())) {
        FClosePressed = FCloseDown = true;
        update();
        return;
    }
    QWidget* w = window();
    if (w == this) return;
    w->raise();
    w->activateWindow();
    // A click only raises the window. Handing the move to the window manager on the press
    // itself leaves the window stuck to the pointer when the release comes before the
    // manager has taken the pointer: it then follows the mouse until the next click.
    FMovePending = true;
    FPressPos = e->globalPosition().toPoint();
    FDragOffset = FPressPos - w->pos();
}

bool TMarsCaption::StartSystemMove() {
    QWindow* handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

void TMarsCaption::mouseMoveEvent(QMouseEvent* e) {
    if (FClosePressed) {
        const bool over = CloseBoxRect().contains(e->position().toPoint());
        if (over != FCloseDown) {
            FCloseDown = over;
            update();
        }
        return;
    }
    const QPoint at = e->globalPosition().toPoint();
    if (FMovePending) {
        if (!(e->buttons() & Qt::LeftButton)) {
            FMovePending = false;
            return;
        }
        if ((at - FPressPos).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        FMovePending = false;
        if (StartSystemMove()) return;
        // No window manager to hand the move to: follow the mouse ourselves, the bar held
        // where it was taken.
        FDragging = true;
    }
    if (FDragging) window()->move(at - FDragOffset);
}

void TMarsCaption::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    FMovePending = false;
    FDragging = false;
    if (!FClosePressed) return;
    const bool close = CloseBoxRect().contains(e->position().toPoint());
    FClosePressed = FCloseDown = false;
    update();
    // Last: closing may destroy the window and this bar with it.
    if (close) window()->close();
}

void ApplyProgramCaptionLook(TMarsCaption& caption) {
    caption.SetActiveBeginColor(SystemColor(SysColor::ActiveCaption));
    caption.SetActiveEndColor(FromTColor(16759792));
    caption.SetActiveFontColor(Qt::white);
    caption.SetInactiveBeginColor(QColor(128, 128, 128));
    caption.SetInactiveEndColor(QColor(192, 192, 192));
    caption.SetInactiveFontColor(QColor(192, 192, 192));
    caption.SetApplicationName(QStringLiteral("Corvelle"));
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(11);
    nameFont.setBold(true);
    caption.SetApplicationNameFont(nameFont);
    QFont captionFont = nameFont;
    captionFont.setItalic(true);
    caption.SetCaptionFont(captionFont);
    caption.SetNumColors(64);
    caption.SetAutoSize(false);
    caption.resize(caption.width(), TMarsCaption::DefaultHeight);
}

} // namespace widgets
