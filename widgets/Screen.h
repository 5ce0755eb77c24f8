#pragma once

#include <QCursor>

namespace widgets {

// The program's custom cursors by number, as the screen object kept them. Unset numbers
// give the arrow.
void SetCustomCursor(int id, const QCursor& cursor);
QCursor CustomCursor(int id);
bool HasCustomCursor(int id);
void ClearCustomCursors();

} // namespace widgets
