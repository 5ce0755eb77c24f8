#include "cd/dmCD.h"

TfrmCD* frmCD = nullptr;

TfrmCD::TfrmCD()
    : TToolForm({"frmCD", QStringLiteral(" Disc Player"), 0, 300, QStringLiteral("CD Form"),
                 QSize(420, 300), "btnClose", 7, true}) {
    frmCD = this;
    btnClose = HideButton();
    LoadSettings();
    QueryTrackSize();
}

TfrmCD::~TfrmCD() {
    if (frmCD == this) frmCD = nullptr;
}

void TfrmCD::TrackSize(QSize& minimum, QSize&) {
    minimum = QSize(400, 285);
}

void TfrmCD::ClickHandler(int tag) {
    TToolForm::ClickHandler(tag);
    UpdateControls();
}

void TfrmCD::UpdateControls() {}
