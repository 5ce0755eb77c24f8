#include "app/Streamer.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/Platform.h"
#include "widgets/Palette.h"

TStreamer::TStreamer(QWidget* parent)
    : QWidget(parent), FColor(widgets::SystemColor(widgets::SysColor::BtnFace)),
      FFontColor(widgets::SystemColor(widgets::SysColor::WindowText)) {
    resize(200, 18);
    Restart();
    FTimer.setInterval(platform::Platform::Get().Time().Interval(FMoveSpeed));
    connect(&FTimer, &QTimer::timeout, this, &TStreamer::Tick);
    if (FActive) FTimer.start();
}

TStreamer::~TStreamer() {
    FTimer.stop();
}

void TStreamer::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (value)
        FTimer.start();
    else
        FTimer.stop();
}

void TStreamer::SetMoveSpeed(int value) {
    if (value == FMoveSpeed) return;
    FMoveSpeed = value;
    FTimer.setInterval(platform::Platform::Get().Time().Interval(value));
}

void TStreamer::Assign(const std::function<void()>& assign) {
    const bool active = FActive;
    SetActive(false);
    assign();
    SetActive(active);
}

void TStreamer::SetPictureLeft(const QImage& picture) {
    Assign([&] { FPictureLeft = picture; });
}

void TStreamer::SetPictureRight(const QImage& picture) {
    Assign([&] { FPictureRight = picture; });
}

void TStreamer::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    Assign([&] { FCaption = caption; });
    if (FCaption.isEmpty()) {
        // A cleared marquee shows its background, not the last message.
        FFrame = QImage();
        update();
    }
}

void TStreamer::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void TStreamer::Restart() {
    FPosition = FMoveDirection == dToLeft ? width() : 1;
}

void TStreamer::PlayOnce() {
    Restart();
    FOnce = true;
    SetActive(true);
}

void TStreamer::Tick() {
    if (FCaption.isEmpty()) return;
    FPosition += FMoveDirection == dToLeft ? -FMoveIncrement : FMoveIncrement;

    const QFontMetrics metrics(font());
    const int a = FPictureLeft.width();
    const int b = FPictureRight.width();
    const int t = metrics.horizontalAdvance(FCaption);
    const int w = width();
    const int h = height();

    const bool goneLeft = t + FPosition + a + b < 1;
    const bool goneRight = FPosition - a - t - b > w;
    if (FOnce && (goneLeft || goneRight)) SetActive(false);
    if (!goneLeft) {
        if (goneRight) FPosition = 1;
    } else {
        FPosition = w;
    }

    FFrame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FFrame.fill(FColor);
    QPainter painter(&FFrame);
    painter.setFont(font());
    painter.setPen(FFontColor);
    if (a > 0) painter.drawImage(FPosition, (h - FPictureLeft.height()) / 2, FPictureLeft);
    const int textTop = (h - metrics.size(0, QStringLiteral("Xj")).height()) / 2;
    painter.drawText(FPosition + a, textTop + metrics.ascent(), FCaption);
    if (b > 0)
        painter.drawImage(FPosition + a + t, (h - FPictureRight.height()) / 2, FPictureRight);
    painter.end();
    update();
}

void TStreamer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FCaption.isEmpty() || FFrame.isNull() || FFrame.size() != size())
        painter.fillRect(rect(), FColor);
    if (!FCaption.isEmpty() && !FFrame.isNull()) painter.drawImage(0, 0, FFrame);
}
