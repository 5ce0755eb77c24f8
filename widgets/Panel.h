#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

namespace widgets {

// Aligned children, the classic way: each child with an align takes its edge of what is
// left of the parent's client rectangle (the parent's contentsRect()).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Gives a child its align. When the parent re-aligns by itself (AutoAlign), it does so now.
void SetAlign(QWidget* child, TAlign align);
TAlign AlignOf(const QWidget* child);

// Lays out the visible children that have an align, kind by kind in the order top, bottom,
// left, right, client, and within one kind in the parent's child order (creation order).
// Top and bottom children keep their height and take the full width; left and right ones keep
// their width and take the height left between them; client children fill the rest.
void Realign(QWidget* parent);

// Makes the parent re-align when it is resized, when a child is added, removed, shown,
// hidden or resized, and when SetAlign changes one of its children. Qt delivers the resize
// of a hidden parent only when it is shown; call Realign to lay it out before that.
void AutoAlign(QWidget* parent);

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// The class library's panel: an outer bevel, a border in the panel's colour, an inner bevel,
// and a centred caption. Its client rectangle lies inside all three, and its aligned children
// fill that rectangle.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    TAlign Align() const { return AlignOf(this); }
    void SetAlign(TAlign align) { widgets::SetAlign(this, align); }
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel bevel);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    QRect ClientRect() const { return contentsRect(); }
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void UpdateClientRect();

    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    QString FCaption;
    QColor FColor;
    QColor FFontColor;
    int FTag = 0;
};

// Etched lines and boxes in the shadow and highlight colours.
class TBevel : public QWidget {
    Q_OBJECT
public:
    enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
    enum TBevelStyle { bsLowered, bsRaised };

    explicit TBevel(QWidget* parent = nullptr);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle style);
    TAlign Align() const { return AlignOf(this); }
    void SetAlign(TAlign align) { widgets::SetAlign(this, align); }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
    int FTag = 0;
};

} // namespace widgets
