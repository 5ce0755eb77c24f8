#pragma once

// A small level meter: a bar for the sample peak from -48 dBFS to full scale, a mark where the
// peak is held, and the figures beside it, "-12.0 dBFS  -14.0 LUFS". It shows what it is set
// to; given a source of readings, it reads it ten times a second while it is shown.

#include <QTimer>
#include <QWidget>
#include <cmath>
#include <functional>

namespace widgets {

class TLevelBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double FloorDb = -48.0;

    struct TLevels {
        double PeakDb = -HUGE_VAL;
        double HeldPeakDb = -HUGE_VAL;
        double Lufs = -HUGE_VAL;
    };

    explicit TLevelBar(QWidget* parent = nullptr);

    void SetLevels(const TLevels& levels);
    const TLevels& Levels() const { return FLevels; }
    // Read while the bar is shown; empty: no more.
    void SetSource(std::function<TLevels()> source);
    // The figures as they are drawn.
    QString Text() const;
    // Where a level lies on the bar, in pixels from its left edge.
    int XOf(double db) const;
    int BarWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TLevels FLevels;
    std::function<TLevels()> FSource;
    QTimer FPoll;
};

} // namespace widgets
