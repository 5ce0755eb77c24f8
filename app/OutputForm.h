#pragma once

// The parts the output windows (RealAudio files, compressed files) are built of: section
// panels with a heading that reads upwards, small grey captions and fields in the tip colours.

#include <QFont>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace widgets {
class TPanel;
class TRotateLabel;
} // namespace widgets

namespace outputform {

constexpr int Left = 36;        // right of the rotated panel heading
constexpr int PanelWidth = 332; // the window's designed width less 8

QFont Arial(int points);
// A raised section of the window, aligned to its top.
widgets::TPanel* SectionPanel(QWidget* parent, const char* name);
widgets::TRotateLabel* PanelHeading(QWidget* parent, const char* name, const QString& caption);
// A caption above a field, in the shadow colour.
QLabel* SmallLabel(QWidget* parent, const char* name, const QString& text);
void FieldColours(QWidget* w);
// A list to choose from; an editable one takes typed text without adding it to the list.
QComboBox* Combo(QWidget* parent, const char* name, bool editable);

} // namespace outputform
