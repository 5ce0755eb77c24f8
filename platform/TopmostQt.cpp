#include "platform/TopmostQt.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace platform {

namespace {

class QtTopmost : public Topmost {
public:
    void SetTopmost(QWidget* window, bool topmost) override {
        if (!window) return;
        QWidget* top = window->window();
        // QWidget::setWindowFlag() re-parents the widget to apply a flag, which hides it and
        // makes a new native window. The hint on the QWindow goes straight to the window
        // system instead: the window keeps its place, its size and its visibility.
        if (!top->windowHandle()) top->winId();
        QWindow* handle = top->windowHandle();
        if (!handle) return;
        // Keep the widget's own flags in step without telling the window system, so that
        // a later re-creation of the native window carries the same hint.
        Qt::WindowFlags flags = top->windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
        top->overrideWindowFlags(flags);
        handle->setFlag(Qt::WindowStaysOnTopHint, topmost);
    }

    bool IsTopmost(const QWidget* window) const override {
        if (!window) return false;
        const QWidget* top = window->window();
        if (const QWindow* handle = top->windowHandle())
            return handle->flags().testFlag(Qt::WindowStaysOnTopHint);
        return top->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }

    void NormalizeTopMosts() override {
        std::vector<QPointer<QWidget>> lowered;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isWindow() || !IsTopmost(w)) continue;
            SetTopmost(w, false);
            lowered.emplace_back(w);
        }
        FLowered.push_back(std::move(lowered));
    }

    void RestoreTopMosts() override {
        if (FLowered.empty()) return;
        // A window destroyed while its dialog was open is simply gone.
        for (const QPointer<QWidget>& w : FLowered.back())
            if (w) SetTopmost(w, true);
        FLowered.pop_back();
    }

private:
    std::vector<std::vector<QPointer<QWidget>>> FLowered;
};

} // namespace

std::unique_ptr<Topmost> CreateQtTopmost() {
    return std::make_unique<QtTopmost>();
}

} // namespace platform
