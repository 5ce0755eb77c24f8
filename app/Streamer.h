#pragma once

// The status marquee: one line of text, framed by an optional picture on each side, moved
// across the control a few pixels per timer step.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

enum TDirection { dToLeft, dToRight };

class TStreamer : public QWidget {
    Q_OBJECT
public:
    explicit TStreamer(QWidget* parent);
    ~TStreamer() override;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    TDirection MoveDirection() const { return FMoveDirection; }
    void SetMoveDirection(TDirection value) { FMoveDirection = value; }
    int MoveIncrement() const { return FMoveIncrement; }
    void SetMoveIncrement(int value) { FMoveIncrement = value; }
    // Milliseconds between steps, in program time.
    int MoveSpeed() const { return FMoveSpeed; }
    void SetMoveSpeed(int value);
    QImage PictureLeft() const { return FPictureLeft; }
    void SetPictureLeft(const QImage& picture);
    QImage PictureRight() const { return FPictureRight; }
    void SetPictureRight(const QImage& picture);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color) { FFontColor = color; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    QString AboutAuthor() const { return QStringLiteral("The Corvelle developers"); }

    // Puts the strip back at the edge it enters from.
    void Restart();
    // From the edge, once across; the marquee stops when the strip has left the control.
    void PlayOnce();

    // One timer step: move, wrap or stop, and draw the frame.
    void Tick();

    int Position() const { return FPosition; }
    bool Once() const { return FOnce; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A picture change stops the timer around the assignment, as a caption change does.
    void Assign(const std::function<void()>& assign);

    bool FActive = false;
    TDirection FMoveDirection = dToLeft;
    int FMoveIncrement = 5;
    int FMoveSpeed = 200;
    QImage FPictureLeft;
    QImage FPictureRight;
    QString FCaption;
    QColor FColor;
    QColor FFontColor;
    int FTag = 0;

    int FPosition = 0;
    bool FOnce = false;
    QTimer FTimer;
    // The last frame Tick drew; painting shows it, so a repaint changes nothing.
    QImage FFrame;
};
