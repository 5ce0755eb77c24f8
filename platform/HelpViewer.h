#pragma once

namespace platform {

// The program's help: context 0 is the contents, other numbers the windows' topics.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void ShowContext(int context) = 0;
};

} // namespace platform
