#include "widgets/Screen.h"

#include <map>

namespace widgets {

namespace {
std::map<int, QCursor>& Cursors() {
    static std::map<int, QCursor> cursors;
    return cursors;
}
} // namespace

void SetCustomCursor(int id, const QCursor& cursor) {
    Cursors()[id] = cursor;
}

QCursor CustomCursor(int id) {
    const auto it = Cursors().find(id);
    return it == Cursors().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool HasCustomCursor(int id) {
    return Cursors().count(id) != 0;
}

void ClearCustomCursors() {
    Cursors().clear();
}

} // namespace widgets
