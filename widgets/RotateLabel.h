#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QMouseEvent;
class QPainter;

namespace widgets {

enum TTextStyle { tsNone, tsRaised, tsRecessed };

// A label whose text may be turned (Escapement 90 reads from bottom to top) and embossed,
// raised or recessed. The program uses it for headings along panel edges and, with its mouse
// events, as text buttons. An '&' in the caption underlines the next character.
class TRotateLabel : public QWidget {
    Q_OBJECT
public:
    explicit TRotateLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // Degrees counter-clockwise from the normal reading direction.
    int Escapement() const { return FEscapement; }
    void SetEscapement(int degrees);
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle style);
    // Transparent: the parent shows through around the text; otherwise Color fills the label.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    // The text's colour while the pointer is over the enabled label, the feedback of a label
    // that is a command; invalid (the default) leaves the text as it is.
    QColor HotFontColor() const { return FHotFontColor; }
    void SetHotFontColor(const QColor& color);
    // Where the turned text's bounding box sits in the label (horizontal and vertical flags).
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    // AutoSize fits the label to the turned text; a right-aligned label keeps its right edge.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool autoSize);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseUp;
    std::function<void(QMouseEvent*)> OnMouseMove;

    // The size that fits the turned text with its embossing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QSize TextSize() const;
    void Changed();
    void DrawText(QPainter& p, const QPointF& origin, int dx, int dy, const QColor& color) const;

    QString FCaption;
    int FEscapement = 0;
    TTextStyle FTextStyle = tsNone;
    bool FTransparent = false;
    QColor FColor;
    QColor FFontColor;
    QColor FHotFontColor;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignTop;
    bool FAutoSize = true;
    int FTag = 0;
    bool FPressed = false;
};

// A heading of a panel: the caption turned to read upwards, recessed, in Arial of the given
// pixel size.
TRotateLabel* MakeHeading(QWidget* parent, const char* name, const QString& caption, int pixels);

} // namespace widgets
