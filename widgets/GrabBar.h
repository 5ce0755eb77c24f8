#pragma once

#include <QWidget>
#include <functional>

namespace widgets {

// A splitter bar, 4 pixels high, between two panels stacked one above the other in the same
// parent: dragging it moves the boundary between them. The panel above ends at the bar, the
// panel below starts under it and keeps its bottom edge.
class TGrabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 4;
    // Neither panel is squeezed below this height by a drag.
    static constexpr int MinPanelHeight = 16;

    explicit TGrabBar(QWidget* parent = nullptr);

    void Join(QWidget* above, QWidget* below);
    // The bar's top edge in its parent's coordinates.
    int Position() const { return y(); }
    // Moves the bar and the boundary, kept so that both panels keep their smallest height.
    void SetPosition(int top);

    // After the user moved the bar.
    std::function<void()> OnMoved;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QWidget* FAbove = nullptr;
    QWidget* FBelow = nullptr;
    int FGrabOffset = -1; // where in the bar the mouse took it; -1 when not dragging
};

} // namespace widgets
