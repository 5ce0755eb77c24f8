#include "app/ProgramForm.h"

#include <QImage>

#include "app/Frame.h"
#include "app/Trbutton.h"
#include "app/dmMain.h"

void TProgramForm::FormShow() {
    LastPosition = pos();
    ShowWork();
}

void TProgramForm::FormMoved() {
    if (!frmMain || !frmMain->AutoTile()) return;
    if (LastPosition.x() == 0 || LastPosition.y() == 0) return;
    if (pos() == LastPosition) return;
    // Our own move below must not snap again.
    LastPosition = QPoint(0, 0);
    const QPoint snap = SnapWindow(this);
    if (snap.x() != 0 && snap.y() != 0) move(snap);
    LastPosition = pos();
}

TTransButton* TProgramForm::MakeHideButton(QWidget* panel, const QString& name, int tag) {
    auto* button = new TTransButton(panel);
    button->setObjectName(name);
    button->resize(100, 25);
    button->SetTag(tag);
    button->SetLayout(blBitmapLeft);
    button->SetOptions(TButtonOptions(boMonoDisplay) | boPopupMark | boShowBevel);
    button->SetBitmap(QImage(QStringLiteral(":/pictures/btn_hide.png")));
    button->SetCaption(QStringLiteral(" &h i d e"));
    return button;
}

void TProgramForm::PlaceHideButton(TTransButton* button) {
    const QWidget* panel = button->parentWidget();
    button->move(panel->contentsRect().width() - button->width() - 8, button->y());
}
