#pragma once

class QWidget;

namespace platform {

// Stay-on-top state of the program's top-level windows. Changes touch the Z-order only:
// no move, no resize.
class Topmost {
public:
    virtual ~Topmost() = default;
    virtual void SetTopmost(QWidget* window, bool topmost) = 0;
    virtual bool IsTopmost(const QWidget* window) const = 0;
    // Lowers every topmost window of the program and remembers which; nests.
    virtual void NormalizeTopMosts() = 0;
    // Raises the windows the matching NormalizeTopMosts() lowered.
    virtual void RestoreTopMosts() = 0;
};

} // namespace platform
