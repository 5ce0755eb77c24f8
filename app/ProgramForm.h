#pragma once

#include <QPoint>

#include "widgets/Form.h"

class TTransButton;

// A window of the program with the conventions they all share: the remembered position
// that snapping starts from, the fixed size of the fixed-size windows, and the hide
// button of the tool windows.
class TProgramForm : public widgets::TForm {
    Q_OBJECT
public:
    using widgets::TForm::TForm;

    QPoint LastPosition;
    int FixedWidth = 0;
    int FixedHeight = 0;

    // Locks or unlocks the window's controls for the copy run's state.
    virtual void ApplyRunState() {}

protected:
    // Remember where the window was shown, then the window's own show work.
    void FormShow() override;
    // Snapping onto the other windows while auto tile is on.
    void FormMoved() override;
    virtual void ShowWork() {}

    // The hide button of a tool window: 100 x 25, glyph left of the caption.
    TTransButton* MakeHideButton(QWidget* panel, const QString& name, int tag);
    // Keeps a hide button 8 pixels from the right edge of its panel.
    static void PlaceHideButton(TTransButton* button);
};
