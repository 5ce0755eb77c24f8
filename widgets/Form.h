#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace widgets {

class TMarsCaption;

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };

// A top-level window of the program. Frameless: it draws its own frame and carries a
// TMarsCaption as its real caption, so its widget geometry is its outer frame. Children go
// on Client(), the area inside the frame and below the caption bar.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(TBorderStyle border = bsSizeable, bool captionBar = true);
    ~TForm() override;

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int context) { FHelpContext = context; }
    TBorderStyle BorderStyle() const { return FBorder; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    TMarsCaption* CaptionBar() const { return FCaptionBar; }
    // Stay-on-top as a style of the window, taken when its window is made; the topmost
    // state of the moment is the platform's (platform::Topmost).
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle style) { FFormStyle = style; }

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int w) { resize(w, height()); }
    void SetHeight(int h) { resize(width(), h); }

    QWidget* Client() const { return FClient; }
    int ClientWidth() const;
    int ClientHeight() const;
    // Sizes the window so that its client area is w x h.
    void SetClientSize(int w, int h);
    // Width of the frame on each side.
    int FrameWidth() const;
    // Where the caption bar lies in the window, whether it was laid out yet or not; empty
    // for a window without one.
    QRect CaptionRect() const;

    // A menu bar goes between the caption bar and the client area, as the classic
    // window's menu did; the window takes ownership.
    void SetMenuBar(QWidget* menuBar);
    static constexpr int MenuBarHeight = 19;

    // The window manager's size query: applies the window's minimum and maximum tracking
    // size (TrackSize) and keeps the window inside them. Windows call it once their
    // controls exist; a fixed-size window answers the same size for both.
    void QueryTrackSize();

signals:
    void Shown();
    void Hidden();
    void Moved();

protected:
    // The window's answer to the size query; both empty means no limits.
    virtual void TrackSize(QSize& minimum, QSize& maximum);
    // Hooks for the window's show, hide, close box and move handlers. Close() by default
    // hides the window; the main window overrides it.
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormClose() {}
    virtual void FormMoved() {}
    virtual void FormResize() {}

    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;
    // Hands a resize by the frame's `edges` to the window manager; false when there is none
    // to take it.
    virtual bool StartSystemResize(Qt::Edges edges);

private:
    Qt::Edges EdgesAt(const QPoint& p) const;
    // Our own resize by the pointer, when no window manager took it.
    void ResizeTo(const QPoint& global);
    void LayoutFrame();

    int FTag = 0;
    int FHelpContext = 0;
    TFormStyle FFormStyle = fsNormal;
    TBorderStyle FBorder;
    QString FCaption;
    TMarsCaption* FCaptionBar = nullptr;
    QWidget* FMenuBar = nullptr;
    QWidget* FClient = nullptr;
    // A press on the frame: the edges it took and where, until the pointer has gone the drag
    // distance (then the resize starts) or the button is released (then nothing happens).
    Qt::Edges FResizePending;
    Qt::Edges FResizing;
    QPoint FPressAt;
    QRect FPressGeometry;
};

// The height of a text in a font, as the classic canvas measured it: the font's line
// height, whatever the letters.
int TextHeight(const QFont& font, const QString& text);

} // namespace widgets
