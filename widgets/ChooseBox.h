#pragma once

#include <QStringList>
#include <vector>

#include "widgets/Form.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace widgets {

// A modal box of the program's own look that offers the rows of a table to choose one from:
// the caption bar, a prompt, the rows under their column headings, and OK and Cancel. The
// first row is selected; a double click or Return chooses the selected row, Escape and the
// close box choose none.
class TChooseBox : public TForm {
    Q_OBJECT
public:
    TChooseBox(const QString& caption, const QString& prompt, const QStringList& columns,
               const std::vector<QStringList>& rows);
    ~TChooseBox() override;

    QLabel* lblPrompt;
    QTreeWidget* lstRows;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Shows the box and returns once it is closed, the other windows taking no input
    // meanwhile: the index of the row chosen, or -1.
    int Execute();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Choose(int row);

    int FChosen = -1;
};

} // namespace widgets
