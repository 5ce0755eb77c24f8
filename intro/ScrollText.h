#pragma once

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>

enum TScrollDirection { sdBottomToTop, sdTopToBottom };

// Lines of text that move across the control: the whole block enters at one edge and
// leaves past the other in `Steps` steps, one step every `Speed` milliseconds.
class TCustomScrollText : public QWidget {
    Q_OBJECT
public:
    explicit TCustomScrollText(QWidget* parent = nullptr);

    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& lines);
    int Steps() const { return FSteps; }
    void SetSteps(int steps);
    int Speed() const { return FSpeed; }
    void SetSpeed(int milliseconds);
    bool Continuous() const { return FContinuous; }
    void SetContinuous(bool continuous) { FContinuous = continuous; }
    TScrollDirection ScrollDirection() const { return FDirection; }
    void SetScrollDirection(TScrollDirection direction);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);

    // Starts or stops the movement.
    void SetActive(bool active);
    bool Active() const { return FTimer.isActive(); }
    // The step shown, from 0 (block just outside the entering edge) to Steps.
    int Step() const { return FStep; }
    void SetStep(int step);
    // Passes completed since the start.
    int Passes() const { return FPasses; }
    // The top of the block of lines at the step shown.
    int BlockTop() const;
    int LineHeight() const;

    // Intervals are divided by $CORVELLE_TIME_SCALE (default 1), as in the main program.
    static int Scaled(int milliseconds);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void NextStep();

    QStringList FLines;
    int FSteps = 60;
    int FSpeed = 175;
    bool FContinuous = true;
    TScrollDirection FDirection = sdBottomToTop;
    QColor FColor = Qt::black;
    QColor FFontColor = Qt::white;
    QTimer FTimer;
    int FStep = 0;
    int FPasses = 0;
};
