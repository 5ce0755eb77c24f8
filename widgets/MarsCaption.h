#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace widgets {

// The gradient caption bar of a frameless window: a two-colour gradient in NumColors
// bands, the application name, then the window's caption, and a close box at the right.
// A press raises the window; dragging it further than the platform's drag distance moves
// the window; the close box closes it. Active and inactive looks follow the window's
// activation.
class TMarsCaption : public QWidget {
    Q_OBJECT
public:
    explicit TMarsCaption(QWidget* window);

    static constexpr int DefaultHeight = 18;

    QColor ActiveBeginColor() const { return FActiveBegin; }
    void SetActiveBeginColor(const QColor& c);
    QColor ActiveEndColor() const { return FActiveEnd; }
    void SetActiveEndColor(const QColor& c);
    QColor ActiveFontColor() const { return FActiveFont; }
    void SetActiveFontColor(const QColor& c);
    QColor InactiveBeginColor() const { return FInactiveBegin; }
    void SetInactiveBeginColor(const QColor& c);
    QColor InactiveEndColor() const { return FInactiveEnd; }
    void SetInactiveEndColor(const QColor& c);
    QColor InactiveFontColor() const { return FInactiveFont; }
    void SetInactiveFontColor(const QColor& c);
    QString ApplicationName() const { return FAppName; }
    void SetApplicationName(const QString& s);
    QFont ApplicationNameFont() const { return FAppFont; }
    void SetApplicationNameFont(const QFont& f);
    QFont CaptionFont() const { return FCaptionFont; }
    void SetCaptionFont(const QFont& f);
    int NumColors() const { return FNumColors; }
    void SetNumColors(int n);
    // With AutoSize the bar's height follows its fonts; off, it keeps the height it is given.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    // The text drawn after the application name: the window's caption.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& s);
    bool CloseBox() const { return FCloseBox; }
    void SetCloseBox(bool v);

    // Active look, as the window's activation says; tests may force it.
    bool IsActiveLook() const;
    void SetForcedActive(int state) {
        FForced = state;
        update();
    } // -1 follow, 0, 1

    // The rectangle of the close box, in the bar's coordinates; empty without a close box.
    QRect CloseBoxRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Hands the move of the window to the window manager; false where there is none to take
    // it (offscreen), and the bar then moves the window itself.
    virtual bool StartSystemMove();

private:
    void WatchWindow();
    void FitHeight();
    void Paint(QPainter& p) const;
    void PaintCloseBox(QPainter& p, const QRect& r) const;

    QColor FActiveBegin, FActiveEnd, FActiveFont;
    QColor FInactiveBegin, FInactiveEnd, FInactiveFont;
    QString FAppName;
    QFont FAppFont, FCaptionFont;
    int FNumColors = 64;
    bool FAutoSize = false;
    bool FCloseBox = true;
    QString FCaption;
    int FForced = -1;
    // Pressed on the bar, not yet dragged far enough to move the window.
    bool FMovePending = false;
    QPoint FPressPos; // where the press was, on the screen
    // Manual move where the platform cannot move the window itself (offscreen).
    bool FDragging = false;
    bool FClosePressed = false; // the press began on the close box
    bool FCloseDown = false;    // ... and the mouse is still over it
    QPoint FDragOffset;
    QPointer<QWidget> FWatched; // the window whose activation the bar follows
};

// The settings every window of the program gives its caption bar.
void ApplyProgramCaptionLook(TMarsCaption& caption);

} // namespace widgets
