#include "widgets/HTMemo.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "widgets/Palette.h"
#include "widgets/Screen.h"

namespace widgets {

namespace {

constexpr int RuleHeight = 8;
constexpr int Margin = 2;

} // namespace

THTMemo::THTMemo(QWidget* parent) : QWidget(parent), FColor(SystemColor(SysColor::Window)) {
    setMouseTracking(true);
    setAutoFillBackground(false);
}

THTMemo::~THTMemo() = default;

void THTMemo::SetLines(const QStringList& lines) {
    FLines = lines;
    Invalidate();
}

void THTMemo::Clear() {
    FLines.clear();
    Invalidate();
}

void THTMemo::Add(const QString& line) {
    FLines << line;
    Invalidate();
}

void THTMemo::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void THTMemo::SetLinkColor(const QColor& color) {
    FLinkColor = color;
    update();
}

void THTMemo::SetCentered(bool centered) {
    FCentered = centered;
    Invalidate();
}

void THTMemo::Invalidate() {
    FLayoutValid = false;
    FPressedLink.clear();
    unsetCursor();
    update();
}

QColor THTMemo::ColorByName(const QString& name) {
    static const std::pair<const char*, QRgb> fixed[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x800000},  {"clGreen", 0x008000},
        {"clOlive", 0x808000}, {"clNavy", 0x000080},    {"clPurple", 0x800080},
        {"clTeal", 0x008080},  {"clGray", 0x808080},    {"clSilver", 0xC0C0C0},
        {"clRed", 0xFF0000},   {"clLime", 0x00FF00},    {"clYellow", 0xFFFF00},
        {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},
        {"clWhite", 0xFFFFFF},
    };
    for (const auto& [n, rgb] : fixed)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return QColor(rgb);
    static const std::pair<const char*, SysColor> system[] = {
        {"clBtnFace", SysColor::BtnFace},
        {"clBtnShadow", SysColor::BtnShadow},
        {"clBtnHighlight", SysColor::BtnHighlight},
        {"clInfoBk", SysColor::InfoBk},
        {"clActiveCaption", SysColor::ActiveCaption},
        {"clWindow", SysColor::Window},
        {"clWindowText", SysColor::WindowText},
    };
    for (const auto& [n, c] : system)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return SystemColor(c);
    return {};
}

QImage THTMemo::BitmapByName(const QString& name) {
    if (name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        const QFileInfo file(name);
        if (!file.isFile()) return {};
        return QImage(file.filePath());
    }
    // Resource names are plain words, so a name can never reach outside the pictures.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!word.match(name).hasMatch()) return {};
    return QImage(QStringLiteral(":/pictures/%1.png").arg(name.toLower()));
}

QImage THTMemo::CachedBitmap(const QString& name) {
    auto it = FBitmaps.find(name);
    if (it == FBitmaps.end()) it = FBitmaps.insert(name, BitmapByName(name));
    return *it;
}

QFont THTMemo::FontOf(const THTStyle& style) const {
    QFont f = font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max<qreal>(1, f.pointSizeF() + style.SizeDelta));
    else
        f.setPixelSize(std::max(1, f.pixelSize() + style.SizeDelta));
    f.setBold(style.Bold);
    f.setItalic(style.Italic);
    return f;
}

const std::vector<THTMemo::TPlaced>& THTMemo::Layout() {
    if (FLayoutValid) return FPlaced;
    FPlaced.clear();
    THTStyle style;
    int y = 0;
    for (const QString& line : std::as_const(FLines)) {
        const std::vector<THTItem> items = ParseHTLine(line, style);
        std::vector<TPlaced> row;
        int ascent = QFontMetrics(FontOf(style)).ascent();
        int descent = QFontMetrics(FontOf(style)).descent();
        int imageHeight = 0;
        int width = 0;
        bool rule = false;
        for (const THTItem& item : items) {
            TPlaced placed{item, {}, 0};
            switch (item.Kind) {
            case THTKind::Text:
            case THTKind::Link: {
                const QFontMetrics m(FontOf(item.Style));
                placed.Area = QRect(width, 0, m.horizontalAdvance(item.Text), m.height());
                ascent = std::max(ascent, m.ascent());
                descent = std::max(descent, m.descent());
                break;
            }
            case THTKind::Bitmap: {
                const QImage image = CachedBitmap(item.Name);
                placed.Area = QRect(width, 0, image.width(), image.height());
                imageHeight = std::max(imageHeight, image.height());
                break;
            }
            case THTKind::Rule:
                rule = true;
                break;
            }
            width += placed.Area.width();
            row.push_back(std::move(placed));
        }
        const int textHeight = ascent + descent;
        const int height = std::max({textHeight, imageHeight, rule ? RuleHeight : 0});
        const int left = FCentered ? (this->width() - width) / 2 : Margin;
        const int baseline = y + (height - textHeight) / 2 + ascent;
        for (TPlaced& placed : row) {
            if (placed.Item.Kind == THTKind::Rule) {
                placed.Area = QRect(Margin, y, this->width() - 2 * Margin, height);
            } else if (placed.Item.Kind == THTKind::Bitmap) {
                placed.Area.translate(left, y + (height - placed.Area.height()) / 2);
            } else {
                const QFontMetrics m(FontOf(placed.Item.Style));
                placed.Baseline = baseline;
                placed.Area.translate(left, baseline - m.ascent());
            }
            FPlaced.push_back(std::move(placed));
        }
        y += height;
    }
    FLayoutValid = true;
    return FPlaced;
}

std::vector<THTMemo::TLinkArea> THTMemo::LinkAreas() {
    std::vector<TLinkArea> areas;
    for (const TPlaced& placed : Layout())
        if (placed.Item.Kind == THTKind::Link) areas.push_back({placed.Item.Name, placed.Area});
    return areas;
}

QRect THTMemo::ContentRect() {
    QRect content;
    for (const TPlaced& placed : Layout())
        if (placed.Item.Kind != THTKind::Rule) content |= placed.Area;
    return content;
}

QString THTMemo::LinkAt(const QPoint& p) {
    for (const TPlaced& placed : Layout())
        if (placed.Item.Kind == THTKind::Link && placed.Area.contains(p)) return placed.Item.Name;
    return {};
}

void THTMemo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColor);
    const QColor text = palette().color(QPalette::WindowText);
    for (const TPlaced& placed : Layout()) {
        const THTItem& item = placed.Item;
        switch (item.Kind) {
        case THTKind::Text:
        case THTKind::Link: {
            QFont f = FontOf(item.Style);
            QColor c = item.Style.Color.isEmpty() ? text : ColorByName(item.Style.Color);
            if (!c.isValid()) c = text;
            if (item.Kind == THTKind::Link) {
                f.setUnderline(true);
                c = FLinkColor;
            }
            p.setFont(f);
            p.setPen(c);
            p.drawText(placed.Area.left(), placed.Baseline, item.Text);
            break;
        }
        case THTKind::Bitmap:
            p.drawImage(placed.Area.topLeft(), CachedBitmap(item.Name));
            break;
        case THTKind::Rule: {
            // A lowered rule: shadow above, highlight below.
            const int mid = placed.Area.center().y();
            p.setPen(SystemColor(SysColor::BtnShadow));
            p.drawLine(placed.Area.left(), mid, placed.Area.right(), mid);
            p.setPen(SystemColor(SysColor::BtnHighlight));
            p.drawLine(placed.Area.left(), mid + 1, placed.Area.right(), mid + 1);
            break;
        }
        }
    }
}

void THTMemo::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FPressedLink = LinkAt(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void THTMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QString pressed = std::exchange(FPressedLink, QString());
    if (pressed.isEmpty() || LinkAt(event->position().toPoint()) != pressed) return;
    // The handler may change the lines, and with them this memo's layout.
    if (OnLinkClick) OnLinkClick(pressed);
}

void THTMemo::mouseMoveEvent(QMouseEvent* event) {
    if (LinkAt(event->position().toPoint()).isEmpty())
        unsetCursor();
    else
        setCursor(HasCustomCursor(1) ? CustomCursor(1) : QCursor(Qt::PointingHandCursor));
    QWidget::mouseMoveEvent(event);
}

void THTMemo::resizeEvent(QResizeEvent* event) {
    FLayoutValid = false;
    QWidget::resizeEvent(event);
}

void THTMemo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) Invalidate();
    QWidget::changeEvent(event);
}

} // namespace widgets
