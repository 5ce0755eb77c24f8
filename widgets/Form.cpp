#include "widgets/Form.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>
#include <algorithm>

#include "platform/Platform.h"
#include "widgets/MarsCaption.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"

namespace widgets {

namespace {
// Frame widths of the classic desktop: a sizeable frame, a fixed dialog frame.
constexpr int SizeableFrame = 4;
constexpr int DialogFrame = 3;
} // namespace

TForm::TForm(TBorderStyle border, bool captionBar) : FBorder(border) {
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SystemColor(SysColor::BtnFace));
    pal.setColor(QPalette::WindowText, SystemColor(SysColor::WindowText));
    pal.setColor(QPalette::Button, SystemColor(SysColor::BtnFace));
    setPalette(pal);
    setAutoFillBackground(true);
    if (captionBar) {
        FCaptionBar = new TMarsCaption(this);
        ApplyProgramCaptionLook(*FCaptionBar);
    }
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("client"));
    LayoutFrame();
}

TForm::~TForm() = default;

void TForm::SetCaption(const QString& caption) {
    FCaption = caption;
    setWindowTitle(caption.trimmed());
    if (FCaptionBar) FCaptionBar->SetCaption(caption);
}

int TForm::FrameWidth() const {
    switch (FBorder) {
    case bsNone:
        return 0;
    case bsSizeable:
        return SizeableFrame;
    case bsSingle:
    case bsDialog:
        return DialogFrame;
    }
    return 0;
}

int TForm::ClientWidth() const {
    return FClient->width();
}
int TForm::ClientHeight() const {
    return FClient->height();
}

void TForm::SetClientSize(int w, int h) {
    resize(w + width() - FClient->width(), h + height() - FClient->height());
}

void TForm::QueryTrackSize() {
    QSize minimum, maximum;
    TrackSize(minimum, maximum);
    setMinimumSize(minimum.isValid() ? minimum : QSize(0, 0));
    setMaximumSize(maximum.isValid() ? maximum : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TForm::TrackSize(QSize&, QSize&) {}

QRect TForm::CaptionRect() const {
    if (!FCaptionBar) return {};
    const int f = FrameWidth();
    return QRect(f, f, width() - 2 * f, TMarsCaption::DefaultHeight);
}

void TForm::LayoutFrame() {
    const int f = FrameWidth();
    int top = f;
    if (FCaptionBar) {
        FCaptionBar->setGeometry(CaptionRect());
        top += TMarsCaption::DefaultHeight;
    }
    if (FMenuBar) {
        FMenuBar->setGeometry(f, top, width() - 2 * f, MenuBarHeight);
        top += MenuBarHeight;
    }
    FClient->setGeometry(f, top, std::max(0, width() - 2 * f), std::max(0, height() - top - f));
}

void TForm::SetMenuBar(QWidget* menuBar) {
    FMenuBar = menuBar;
    if (FMenuBar) FMenuBar->setParent(this);
    LayoutFrame();
}

void TForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    FormShow();
    emit Shown();
}

void TForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (e->spontaneous()) return;
    FormHide();
    emit Hidden();
}

void TForm::closeEvent(QCloseEvent* e) {
    // Closing a window of the program only hides it; what else happens is the window's own.
    FormClose();
    e->accept();
}

void TForm::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    FormMoved();
    emit Moved();
}

void TForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutFrame();
    // The window's own resize work sees its children aligned, even while it is hidden and
    // their resize events are still pending.
    Realign(FClient);
    FormResize();
}

void TForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        platform::Platform::Get().Help().ShowContext(FHelpContext);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm::paintEvent(QPaintEvent*) {
    const int f = FrameWidth();
    if (f == 0) return;
    QPainter p(this);
    const QRect r = rect();
    // The classic raised window edge: light outside top-left, dark outside bottom-right.
    auto edge = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        const QRect e = r.adjusted(inset, inset, -inset - 1, -inset - 1);
        p.setPen(topLeft);
        p.drawLine(e.bottomLeft(), e.topLeft());
        p.drawLine(e.topLeft(), e.topRight());
        p.setPen(bottomRight);
        p.drawLine(e.topRight(), e.bottomRight());
        p.drawLine(e.bottomRight(), e.bottomLeft());
    };
    edge(0, SystemColor(SysColor::BtnFace), QColor(0, 0, 0));
    edge(1, SystemColor(SysColor::BtnHighlight), SystemColor(SysColor::BtnShadow));
}

Qt::Edges TForm::EdgesAt(const QPoint& pos) const {
    if (FBorder != bsSizeable) return {};
    if (minimumSize() == maximumSize()) return {};
    const int f = FrameWidth();
    Qt::Edges edges;
    if (pos.x() < f) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - f) edges |= Qt::RightEdge;
    if (pos.y() < f) edges |= Qt::TopEdge;
    if (pos.y() >= height() - f) edges |= Qt::BottomEdge;
    return edges;
}

void TForm::mousePressEvent(QMouseEvent* e) {
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && edges) {
        // As on the caption: handing the resize to the window manager on the press leaves
        // the frame stuck to the pointer when the release comes first.
        FResizePending = edges;
        FPressAt = e->globalPosition().toPoint();
        FPressGeometry = geometry();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

bool TForm::StartSystemResize(Qt::Edges edges) {
    QWindow* handle = windowHandle();
    return handle && handle->startSystemResize(edges);
}

void TForm::ResizeTo(const QPoint& global) {
    const QPoint d = global - FPressAt;
    QRect r = FPressGeometry;
    const auto width = [this](int w) { return std::clamp(w, minimumWidth(), maximumWidth()); };
    const auto height = [this](int h) { return std::clamp(h, minimumHeight(), maximumHeight()); };
    if (FResizing & Qt::LeftEdge) r.setLeft(r.right() + 1 - width(r.width() - d.x()));
    if (FResizing & Qt::RightEdge) r.setWidth(width(r.width() + d.x()));
    if (FResizing & Qt::TopEdge) r.setTop(r.bottom() + 1 - height(r.height() - d.y()));
    if (FResizing & Qt::BottomEdge) r.setHeight(height(r.height() + d.y()));
    setGeometry(r);
}

void TForm::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->globalPosition().toPoint();
    if (FResizePending) {
        if (!(e->buttons() & Qt::LeftButton)) {
            FResizePending = {};
        } else if ((at - FPressAt).manhattanLength() >=
                   QGuiApplication::styleHints()->startDragDistance()) {
            const Qt::Edges edges = FResizePending;
            FResizePending = {};
            if (!StartSystemResize(edges)) FResizing = edges;
        }
    }
    if (FResizing) {
        ResizeTo(at);
        return;
    }
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(e);
}

void TForm::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && (FResizePending || FResizing)) {
        FResizePending = {};
        FResizing = {};
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void TForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && FCaptionBar) FCaptionBar->update();
}

int TextHeight(const QFont& font, const QString&) {
    return QFontMetrics(font).height();
}

} // namespace widgets
