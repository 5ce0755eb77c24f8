#pragma once

// Routines every window of the program shares.

#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;
class TToolForm;

namespace widgets {
class TForm;
}

// The folder of the program file, with a trailing separator.
QString ProgramFolder();
// The output folder of the wave and RealAudio windows when none is stored, with a trailing
// separator: beside a build tree or a portable copy that this user can write to, otherwise
// (an installed program, or a folder of someone else) the user's music folder.
QString DefaultOutputFolder();

QString JoinPath(const QString& folder, const QString& name);
QString GetTempFolder();
bool HasOpenCommand(const QString& extension);
bool HasHtmlViewer();

// Spreads the visible push buttons of `panel` over its width, `margin` pixels in from
// either side: equal widths, the one before last takes the rounding remainder, and the
// last ends exactly at the right margin.
void LayoutButtonRow(QWidget* panel, int margin);

// Frees the object attached to each item of a list and empties it.
template <class T> void FreeListObjects(std::vector<std::pair<QString, std::unique_ptr<T>>>& list) {
    for (auto& item : list)
        item.second.reset();
    list.clear();
}

// A folder (or program) field: the edit fills its lowered field from the left up to `gap`
// pixels short of its "..." button, so that a click anywhere in the field, empty or not,
// puts the cursor there; the text keeps to the button, where the design drew it.
void FitFieldEdit(QLineEdit* edit, const QPushButton* button, int gap);

// Where a window at `moving` snaps corner to corner onto one of `others` (outer frames, in
// the fixed search order), or (0, 0) when no corner is within 50 pixels both ways.
QPoint SnapPosition(const QRect& moving, const std::vector<QRect>& others);
// The snap position of one of the program's windows among the other visible ones.
QPoint SnapWindow(const widgets::TForm* moving);

// Where a window of `size` goes when it has no stored place: beside the windows placed
// before it (`placed`, the control panel first), corner to corner as the snapping tiles them.
// It is the first such place, in that order, that lies wholly on `screen` and covers no other
// window; a left or top of 0, where a window does not snap, is kept off. On a screen too small
// for that, it is the place pushed onto the screen that keeps clear of `grip` (the panel's
// caption bar, so that the panel stays in reach) and covers least of the panel, then of the
// others.
QPoint FirstPlace(const QSize& size, const std::vector<QRect>& placed, const QRect& screen,
                  const QRect& grip);
// Gives each of `windows` that has no stored place its first place, in the order given:
// beside the control panel, the windows with a stored place and those placed before it.
void PlaceNewWindows(const std::vector<TToolForm*>& windows);

bool SuspendStayOnTop(widgets::TForm* window);
void RestoreStayOnTop(widgets::TForm* window, bool was);
