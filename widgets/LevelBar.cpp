#include "widgets/LevelBar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/Platform.h"
#include "widgets/Palette.h"

namespace widgets {

namespace {

constexpr int TextWidth = 124;
constexpr double OverDb = -1.0; // from here on the bar shows red: the tape's ceiling

QString Figure(double value, const char* unit) {
    if (!std::isfinite(value)) return QStringLiteral("-inf %1").arg(QLatin1String(unit));
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

} // namespace

TLevelBar::TLevelBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LevelBar"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    setMinimumSize(TextWidth + 60, 14);
    FPoll.setInterval(
        platform::Platform::Installed() ? platform::Platform::Get().Time().Interval(100) : 100);
    connect(&FPoll, &QTimer::timeout, this, [this] {
        if (FSource) SetLevels(FSource());
    });
}

void TLevelBar::SetLevels(const TLevels& levels) {
    FLevels = levels;
    update();
}

void TLevelBar::SetSource(std::function<TLevels()> source) {
    FSource = std::move(source);
    if (FSource && isVisible())
        FPoll.start();
    else
        FPoll.stop();
}

QString TLevelBar::Text() const {
    return Figure(FLevels.PeakDb, "dBFS") + QStringLiteral("  ") + Figure(FLevels.Lufs, "LUFS");
}

int TLevelBar::BarWidth() const {
    return std::max(0, width() - TextWidth - 4);
}

int TLevelBar::XOf(double db) const {
    if (!std::isfinite(db) || db <= FloorDb) return 0;
    const double part = std::min(1.0, (db - FloorDb) / -FloorDb);
    return int(std::lround(part * BarWidth()));
}

void TLevelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int bar = BarWidth();
    const QRect frame(0, 2, bar, height() - 4);
    p.fillRect(frame, SystemColor(SysColor::InfoBk));
    const int peak = XOf(FLevels.PeakDb);
    const int over = XOf(OverDb);
    p.fillRect(QRect(frame.left(), frame.top(), std::min(peak, over), frame.height()),
               SystemColor(SysColor::ActiveCaption));
    if (peak > over) p.fillRect(QRect(over, frame.top(), peak - over, frame.height()), Qt::red);
    if (std::isfinite(FLevels.HeldPeakDb) && FLevels.HeldPeakDb > FloorDb) {
        const int held = std::min(XOf(FLevels.HeldPeakDb), bar - 1);
        p.fillRect(QRect(held, frame.top(), 2, frame.height()),
                   FLevels.HeldPeakDb > OverDb ? QColor(Qt::red)
                                               : SystemColor(SysColor::WindowText));
    }
    p.setPen(SystemColor(SysColor::BtnShadow));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(SystemColor(SysColor::WindowText));
    p.drawText(QRect(bar + 4, 0, TextWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, Text());
}

void TLevelBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FSource) FPoll.start();
}

void TLevelBar::hideEvent(QHideEvent* event) {
    FPoll.stop();
    QWidget::hideEvent(event);
}

} // namespace widgets
