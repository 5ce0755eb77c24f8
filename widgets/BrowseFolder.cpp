#include "widgets/BrowseFolder.h"

#include "platform/Platform.h"

namespace widgets {

bool TBrowseFolder::Execute() {
    const QString chosen = platform::Platform::Get().Dialog().BrowseFolder(FTitle, FDirectory);
    if (chosen.isEmpty()) return false;
    FDirectory = chosen;
    return true;
}

} // namespace widgets
