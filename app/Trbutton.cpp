#include "app/Trbutton.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <algorithm>

#include "platform/Platform.h"
#include "widgets/Palette.h"
#include "widgets/Screen.h"

using widgets::SysColor;
using widgets::SystemColor;

QString StripAccelerators(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) {
            plain += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
            plain += QLatin1Char('&');
            ++i;
        }
    }
    return plain;
}

namespace {

// The program's custom cursor of a hand (registered at start-up).
constexpr int HandCursor = 1;

// The checker bitmap of a held-down button, one for all buttons.
const QImage& DownPattern() {
    static const QImage pattern = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        const QRgb face = SystemColor(SysColor::BtnFace).rgb();
        const QRgb highlight = SystemColor(SysColor::BtnHighlight).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, (x % 2 == y % 2) ? highlight : face);
        return image;
    }();
    return pattern;
}

struct Thresholds {
    int T1, T2, T3;
};

Thresholds ShadingThresholds(TShadingType shading) {
    switch (shading) {
    case stLight:
        return {205, 127, 68};
    case stMedium:
        return {553, 231, 57};
    case stDark:
        return {335, 274, 175};
    }
    return {553, 231, 57};
}

QImage MakeMonoGlyph(const QImage& glyph, TShadingType shading) {
    if (glyph.isNull()) return {};
    QImage mono = glyph.copy();
    const QRgb key = mono.pixel(0, 0);
    const Thresholds t = ShadingThresholds(shading);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb highlight = SystemColor(SysColor::BtnHighlight).rgb();
    const QRgb shadow = SystemColor(SysColor::BtnShadow).rgb();
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = 0; x < mono.width(); ++x) {
            const QRgb c = mono.pixel(x, y);
            if (c == key) continue;
            const int s = qRed(c) + qGreen(c) + qBlue(c);
            mono.setPixel(x, y,
                          s > t.T1   ? white
                          : s > t.T2 ? highlight
                          : s > t.T3 ? shadow
                                     : black);
        }
    }
    return mono;
}

// The glyph with every pixel of its transparent colour cleared.
QImage Keyed(const QImage& glyph) {
    QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

// The glyph's non-transparent shape in one colour.
QImage Silhouette(const QImage& glyph, const QColor& color) {
    QImage image(glyph.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb key = glyph.pixel(0, 0);
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixel(x, y) != key) image.setPixel(x, y, color.rgb());
    return image;
}

} // namespace

struct TTransButton::Geometry {
    bool HasText = false;
    bool HasGlyph = false;
    QRect Text; // the box the caption is drawn in
    QPoint Glyph;
    int GlyphHeight = 0;
};

TTransButton::TTransButton(QWidget* parent)
    : QWidget(parent), FUnselectedFontColor(SystemColor(SysColor::WindowText)),
      FFontColor(SystemColor(SysColor::WindowText)) {
    resize(100, 25);
    // The accelerator works anywhere in the button's window; Qt skips it while the button
    // is hidden or disabled, so the key then goes on to others.
    FShortcut = new QShortcut(this);
    FShortcut->setContext(Qt::WindowShortcut);
    connect(FShortcut, &QShortcut::activated, this, &TTransButton::Accelerate);
    connect(FShortcut, &QShortcut::activatedAmbiguously, this, &TTransButton::Accelerate);
}

TTransButton::~TTransButton() = default;

void TTransButton::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    FAlignment = value;
    update();
}

void TTransButton::SetFormAlign(TFormAlign value) {
    if (value == alClient) {
        platform::Platform::Get().Dialog().Message(platform::MessageKind::Warning,
                                                   QStringLiteral("Don't be silly."));
        return;
    }
    FFormAlign = value;
}

void TTransButton::SetAllowAllUp(bool value) {
    FAllowAllUp = value;
    if (FGroupIndex == 0) return;
    for (TTransButton* mate : GroupMates())
        mate->FAllowAllUp = value;
}

void TTransButton::SetBevelStyle(TBevelStyle value) {
    if (value == FBevelStyle) return;
    FBevelStyle = value;
    update();
}

void TTransButton::SetBitmap(const QImage& bitmap) {
    FBitmap = bitmap.copy();
    FNormalGlyph = {};
    FDisabledGlyph = {};
    const int h = FBitmap.height();
    if (h > 0 && FBitmap.width() == 2 * h) {
        const QImage strip = FBitmap.convertToFormat(QImage::Format_ARGB32);
        FNormalGlyph = strip.copy(0, 0, h, h);
        FDisabledGlyph = strip.copy(h, 0, h, h);
    }
    FMonoGlyph = MakeMonoGlyph(FNormalGlyph, FShadingType);
    update();
}

void TTransButton::SetCaption(const QString& caption) {
    FCaption = caption;
    FShortcut->setKey(QKeySequence::mnemonic(caption));
    if (FOptions & boIconOnly) {
        FHint = StripAccelerators(caption);
        ApplyHint();
    } else {
        update();
    }
}

void TTransButton::SetGroupIndex(int value) {
    if (value == FGroupIndex) return;
    FGroupIndex = value;
    if (value == 0 && FDown) {
        FDown = false;
        update();
    }
}

void TTransButton::SetDown(bool value) {
    if (value == FDown || FGroupIndex == 0) return;
    FDown = value;
    update();
    if (value)
        for (TTransButton* mate : GroupMates())
            mate->SetDown(false);
}

void TTransButton::SetDropDownMenu(QMenu* menu) {
    if (menu == FDropDownMenu) return;
    FDropDownMenu = menu;
    if (FOptions & boPopupMark) update();
}

void TTransButton::SetEnabled(bool value) {
    if (value == Enabled()) return;
    // The state reset and repaint follow in changeEvent, also when a parent changes it.
    QWidget::setEnabled(value);
}

void TTransButton::SetLayout(TButtonLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    update();
}

void TTransButton::SetOptions(TButtonOptions value) {
    const bool wasIconOnly = FOptions.testFlag(boIconOnly);
    FOptions = value;
    const QString plain = StripAccelerators(FCaption);
    if (value & boIconOnly) {
        if (FHint.isEmpty()) {
            FHint = plain;
            FShowHint = true;
        }
    } else if (wasIconOnly && FHint == plain) {
        FHint.clear();
        FShowHint = false;
    }
    ApplyHint();
    update();
}

void TTransButton::SetShadingType(TShadingType value) {
    if (value == FShadingType) return;
    FShadingType = value;
    // The monochrome look follows the new thresholds at once.
    FMonoGlyph = MakeMonoGlyph(FNormalGlyph, FShadingType);
    update();
}

void TTransButton::SetShowDownPattern(bool value) {
    if (value == FShowDownPattern) return;
    FShowDownPattern = value;
    update();
}

void TTransButton::SetUnselectedFontColor(const QColor& value) {
    if (value == FUnselectedFontColor) return;
    FUnselectedFontColor = value;
    update();
}

void TTransButton::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    update();
}

void TTransButton::SetFontColor(const QColor& value) {
    if (value == FFontColor) return;
    FFontColor = value;
    update();
}

void TTransButton::SetHint(const QString& hint) {
    FHint = hint;
    ApplyHint();
}

void TTransButton::SetShowHint(bool value) {
    FShowHint = value;
    ApplyHint();
}

void TTransButton::SetPopupMenu(QMenu* menu) {
    FPopupMenu = menu;
}

void TTransButton::SetIBitmap(const QImage& image) {
    FIBitmap = image.convertToFormat(QImage::Format_ARGB32);
    update();
}

void TTransButton::ApplyHint() {
    setToolTip(FShowHint ? FHint : QString());
}

QList<TTransButton*> TTransButton::GroupMates() const {
    QList<TTransButton*> mates;
    if (!parentWidget()) return mates;
    const auto siblings = parentWidget()->findChildren<TTransButton*>(Qt::FindDirectChildrenOnly);
    for (TTransButton* b : siblings)
        if (b != this && b->FGroupIndex == FGroupIndex) mates << b;
    return mates;
}

bool TTransButton::CursorOver() const {
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

bool TTransButton::HasPopupMark() const {
    return (FOptions & boPopupMark) && FDropDownMenu;
}

bool TTransButton::HasPopupMenu() const {
    if (FPopupMenu) return true;
    const QWidget* w = window();
    return w && w != this &&
           (w->contextMenuPolicy() == Qt::CustomContextMenu ||
            (w->contextMenuPolicy() == Qt::ActionsContextMenu && !w->actions().isEmpty()));
}

// Mouse --------------------------------------------------------------------------------------

// The program's hand over a button that can be pressed, as over its label commands.
void TTransButton::FollowCursor() {
    if (isEnabled())
        setCursor(widgets::HasCustomCursor(HandCursor) ? widgets::CustomCursor(HandCursor)
                                                       : QCursor(Qt::PointingHandCursor));
    else
        unsetCursor();
}

void TTransButton::MouseEntered() {
    FollowCursor();
    if (FMouseInside) return;
    FMouseInside = true;
    FHot = true;
    if (!FDown && isEnabled()) update();
    if (OnEnter) OnEnter();
}

void TTransButton::MouseLeft() {
    if (!FMouseInside) return;
    FMouseInside = false;
    FHot = false;
    if (!FDown && isEnabled()) update();
    if (OnExit) OnExit();
}

void TTransButton::enterEvent(QEnterEvent*) {
    MouseEntered();
}

void TTransButton::leaveEvent(QEvent*) {
    MouseLeft();
}

void TTransButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A press proves the mouse is over the button, even if no enter event came first.
    MouseEntered();
    LeftDown();
}

void TTransButton::mouseMoveEvent(QMouseEvent* event) {
    // Qt holds back enter and leave while a button is held, so a drag off the button and
    // back is followed here; the release then knows whether it happened over the button.
    if (FPressed) {
        if (rect().contains(event->position().toPoint()))
            MouseEntered();
        else
            MouseLeft();
    }
    QWidget::mouseMoveEvent(event);
}

void TTransButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        LeftUp(rect().contains(event->position().toPoint()));
        return;
    }
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && HasPopupMenu()) AfterMenu();
}

void TTransButton::contextMenuEvent(QContextMenuEvent* event) {
    if (!FPopupMenu) {
        // The window's own menu, if any, comes up through the parent.
        event->ignore();
        return;
    }
    event->accept();
    QPointer<TTransButton> self(this);
    FPopupMenu->exec(event->globalPos());
    if (self) AfterMenu();
}

void TTransButton::LeftDown() {
    if (QWidget* w = window(); w && !w->isActiveWindow()) w->activateWindow();
    if (!isEnabled() || isHidden()) return;
    FPressed = true;
    FHot = true;
    update();
    // Without a menu Qt's implicit grab keeps the mouse with the button until the release.
    if (!FDropDownMenu) return;
    QPointer<TTransButton> self(this);
    FDropDownMenu->exec(mapToGlobal(QPoint(0, height())));
    if (self) AfterMenu();
}

void TTransButton::LeftUp(bool over) {
    if (!isEnabled() || isHidden() || !FPressed) return;
    FPressed = false;
    if (FHot && FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    releaseMouse();
    if (!FHot) return;
    FHot = over;
    FMouseInside = over;
    update();
    if (!FDropDownMenu && OnClick) OnClick();
}

// After a menu the press is over, and where the mouse went meanwhile is not known.
void TTransButton::AfterMenu() {
    releaseMouse();
    FHot = CursorOver();
    FMouseInside = FHot;
    FPressed = false;
    update();
}

void TTransButton::Accelerate() {
    if (!isEnabled() || !isVisible()) return;
    QPointer<TTransButton> self(this);
    FHot = true;
    FPressed = false;
    update();
    QCoreApplication::processEvents();
    if (!self) return;
    LeftDown();
    QCoreApplication::processEvents();
    if (!self) return;
    LeftUp(true);
    if (!self) return;
    FHot = CursorOver();
    FMouseInside = FHot;
    update();
}

void TTransButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        FPressed = false;
        FHot = false;
        if (FGroupIndex == 0) FDown = false;
        FollowCursor();
        update();
    }
    QWidget::changeEvent(event);
}

// Painting -----------------------------------------------------------------------------------

TTransButton::Geometry TTransButton::Measure() const {
    Geometry g;
    const int w = width();
    const int h = height();
    const bool popup = HasPopupMark();

    int tw = 0, th = 0, s = 0;
    g.HasText = !(FOptions & boIconOnly) && !FCaption.isEmpty();
    if (g.HasText) {
        s = 2;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic |
                          (FWordWrap ? Qt::TextWordWrap : 0);
        const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(0, w - 4), 100000),
                                                          flags, FCaption);
        tw = std::min(r.width(), w - 4);
        th = r.height();
    }

    g.HasGlyph = !FNormalGlyph.isNull();
    int gw = FNormalGlyph.width();
    const int gh = FNormalGlyph.height();
    if (popup) gw += 10;
    g.GlyphHeight = gh;

    int tl = 0, tt = 0, gl = 0, gt = 0;
    if (!g.HasGlyph) {
        tt = (h - th) / 2;
        int placed = tw;
        if (popup) {
            tw = std::min(tw, w - 14);
            placed = tw + 10;
        }
        tl = FAlignment == taLeftJustify    ? 3
             : FAlignment == taRightJustify ? w - placed - 3
                                            : (w - placed) / 2;
    } else if (FLayout == blBitmapTop || FLayout == blBitmapBottom) {
        if (FLayout == blBitmapTop) {
            gt = (h - th - gh - s) / 2;
            tt = gt + gh + s;
        } else {
            tt = (h - th - gh - s) / 2;
            gt = tt + th + s;
        }
        switch (FAlignment) {
        case taLeftJustify:
            gl = 3;
            tl = 3;
            break;
        case taRightJustify:
            gl = w - gw - 3;
            tl = w - tw - 3;
            break;
        case taCenter:
            gl = (w - gw) / 2;
            tl = (w - tw) / 2;
            break;
        }
    } else {
        if (w - 4 < tw + gw + s) tw = w - s - gw - 4;
        tt = (h - th) / 2;
        gt = (h - gh) / 2;
        const bool left = FLayout == blBitmapLeft;
        switch (FAlignment) {
        case taLeftJustify:
            if (left) {
                gl = 3;
                tl = gw + s + 3;
            } else {
                tl = 3;
                gl = tw + s + 3;
            }
            break;
        case taRightJustify:
            if (left) {
                tl = w - tw - 3;
                gl = tl - gw - s;
            } else {
                gl = w - gw - 3;
                tl = gl - tw - s;
            }
            break;
        case taCenter:
            if (left) {
                gl = (w - tw - gw - s) / 2;
                tl = gl + gw + s;
            } else {
                tl = (w - tw - gw - s) / 2;
                gl = tl + tw + s;
            }
            break;
        }
    }
    tw = std::max(tw, 0);
    if (FWordWrap) tw = std::max(0, std::min(tl + tw, w - 5) - tl);
    g.Text = QRect(tl, tt, tw, th);
    g.Glyph = QPoint(gl, gt);
    return g;
}

void TTransButton::DrawBevel(QPainter& painter, bool raised) const {
    if (!(FOptions & boShowBevel)) return;
    const int w = width();
    const int h = height();
    const bool firstLight = raised == (FBevelStyle == bsRaised);
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor dark = SystemColor(SysColor::BtnShadow);
    const QColor& first = firstLight ? light : dark;
    const QColor& second = firstLight ? dark : light;
    // From the bottom-left corner up and across, then down and back; each line stops one
    // pixel short of its end, so the top-right corner takes the second colour and the
    // bottom-left the first.
    painter.fillRect(QRect(0, 1, 1, h - 1), first);
    painter.fillRect(QRect(0, 0, w - 1, 1), first);
    painter.fillRect(QRect(w - 1, 0, 1, h - 1), second);
    painter.fillRect(QRect(1, h - 1, w - 1, 1), second);
}

void TTransButton::DrawCaption(QPainter& painter, const QRect& box, const QColor& color) const {
    int flags = Qt::AlignTop | Qt::TextShowMnemonic;
    flags |= FAlignment == taLeftJustify    ? Qt::AlignLeft
             : FAlignment == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    QString text = FCaption;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    else
        text = painter.fontMetrics().elidedText(FCaption, Qt::ElideRight, box.width(),
                                                Qt::TextShowMnemonic);
    painter.setPen(color);
    painter.drawText(box, flags, text);
}

void TTransButton::DrawPopupMark(QPainter& painter, int x, int y) const {
    painter.fillRect(QRect(x, y - 1, 7, 1), FFontColor);
    painter.fillRect(QRect(x + 1, y, 5, 1), FFontColor);
    painter.fillRect(QRect(x + 2, y + 1, 3, 1), FFontColor);
    painter.fillRect(QRect(x + 3, y + 2, 1, 1), FFontColor);
}

void TTransButton::paintEvent(QPaintEvent*) {
    if (isHidden()) return;
    QPainter painter(this);
    painter.setFont(font());
    if (FDown && FShowDownPattern) painter.fillRect(rect(), QBrush(DownPattern()));

    const Geometry g = Measure();
    const QColor light = SystemColor(SysColor::BtnHighlight);
    const QColor dark = SystemColor(SysColor::BtnShadow);
    const int glyphWidth = FNormalGlyph.width();
    const auto markX = [&](int gap) {
        return g.HasGlyph ? g.Glyph.x() + glyphWidth + gap : g.Text.x() + g.Text.width() + gap;
    };
    const auto markY = [&](int drop) {
        return g.HasGlyph ? g.Glyph.y() + g.GlyphHeight / 2 + drop
                          : g.Text.y() + g.Text.height() / 2 + drop;
    };

    if (!isEnabled()) {
        if (FDown) DrawBevel(painter, false);
        if (g.HasGlyph) {
            if (!FDisabledGlyph.isNull()) {
                painter.drawImage(g.Glyph, Keyed(FDisabledGlyph));
            } else {
                painter.drawImage(g.Glyph + QPoint(1, 1), Silhouette(FNormalGlyph, light));
                painter.drawImage(g.Glyph, Silhouette(FNormalGlyph, dark));
            }
        }
        if (g.HasText) {
            DrawCaption(painter, g.Text.translated(1, 1), light);
            DrawCaption(painter, g.Text, dark);
        }
    } else if ((FPressed && FHot) || FDown) {
        DrawBevel(painter, false);
        if (g.HasText) {
            const int shift = FBevelStyle == bsRaised ? 1 : 0;
            DrawCaption(painter, g.Text.translated(shift, shift), FFontColor);
        }
        if (g.HasGlyph) painter.drawImage(g.Glyph + QPoint(1, 1), Keyed(FNormalGlyph));
        if (HasPopupMark()) DrawPopupMark(painter, markX(4), markY(1));
    } else {
        if (FHot) DrawBevel(painter, true);
        if (g.HasText) {
            const int shift = FBevelStyle == bsLowered ? 1 : 0;
            DrawCaption(painter, g.Text.translated(shift, shift),
                        FHot ? FFontColor : FUnselectedFontColor);
        }
        if (g.HasGlyph) {
            const QImage& mono = FMonoGlyph.isNull() ? FIBitmap : FMonoGlyph;
            const bool showMono = !FHot && (FOptions & boMonoDisplay) && !mono.isNull();
            painter.drawImage(g.Glyph, Keyed(showMono ? mono : FNormalGlyph));
        }
        if (HasPopupMark()) DrawPopupMark(painter, markX(3), markY(0));
    }
}
