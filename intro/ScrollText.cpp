#include "intro/ScrollText.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

TCustomScrollText::TCustomScrollText(QWidget* parent) : QWidget(parent) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(Scaled(FSpeed));
    connect(&FTimer, &QTimer::timeout, this, &TCustomScrollText::NextStep);
}

int TCustomScrollText::Scaled(int milliseconds) {
    bool ok = false;
    const double scale = qEnvironmentVariable("CORVELLE_TIME_SCALE").toDouble(&ok);
    if (!ok || scale <= 0) return milliseconds;
    return std::max(1, int(std::lround(milliseconds / scale)));
}

void TCustomScrollText::SetLines(const QStringList& lines) {
    FLines = lines;
    update();
}

void TCustomScrollText::SetSteps(int steps) {
    FSteps = std::max(1, steps);
    FStep = std::min(FStep, FSteps);
    update();
}

void TCustomScrollText::SetStep(int step) {
    FStep = std::clamp(step, 0, FSteps);
    update();
}

void TCustomScrollText::SetSpeed(int milliseconds) {
    FSpeed = std::max(1, milliseconds);
    FTimer.setInterval(Scaled(FSpeed));
}

void TCustomScrollText::SetScrollDirection(TScrollDirection direction) {
    FDirection = direction;
    update();
}

void TCustomScrollText::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void TCustomScrollText::SetFontColor(const QColor& color) {
    FFontColor = color;
    update();
}

void TCustomScrollText::SetActive(bool active) {
    if (active)
        FTimer.start();
    else
        FTimer.stop();
}

int TCustomScrollText::LineHeight() const {
    // The character height with its internal leading, as the lines are spaced.
    return QFontMetrics(font()).height();
}

int TCustomScrollText::BlockTop() const {
    const int block = LineHeight() * int(FLines.size());
    const int travel = height() + block;
    const int moved = int(qint64(travel) * FStep / FSteps);
    return FDirection == sdBottomToTop ? height() - moved : moved - block;
}

void TCustomScrollText::NextStep() {
    if (FStep < FSteps) {
        ++FStep;
    } else if (FContinuous) {
        // Straight into the next pass, without a pause.
        FStep = 1;
    }
    if (FStep == FSteps) {
        ++FPasses;
        if (!FContinuous) FTimer.stop();
    }
    update();
}

void TCustomScrollText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColor);
    p.setFont(font());
    p.setPen(FFontColor);
    const QFontMetrics m(font());
    int widest = 0;
    for (const QString& line : std::as_const(FLines))
        widest = std::max(widest, m.horizontalAdvance(line));
    // Each line centred on the widest, and the block centred in the control.
    const int blockLeft = std::max(0, (width() - widest) / 2);
    int y = BlockTop();
    for (const QString& line : std::as_const(FLines)) {
        const int x = blockLeft + (widest - m.horizontalAdvance(line)) / 2;
        p.drawText(x, y + m.ascent(), line);
        y += LineHeight();
    }
}
