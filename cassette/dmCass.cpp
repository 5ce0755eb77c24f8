#include "cassette/dmCass.h"

#include "widgets/MarsCaption.h"
#include "widgets/Palette.h"

TfrmCass* frmCass = nullptr;

TfrmCass::TfrmCass()
    : TToolForm({"frmCass", QStringLiteral(" Cassette"), 0, 600, QStringLiteral("Cassette Form"),
                 QSize(380, 400), "btnHide", 1, false}) {
    frmCass = this;
    btnHide = HideButton();
    CaptionBar()->SetInactiveBeginColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    LoadSettings();
    QueryTrackSize();
}

TfrmCass::~TfrmCass() {
    if (frmCass == this) frmCass = nullptr;
}

void TfrmCass::TrackSize(QSize& minimum, QSize&) {
    minimum = QSize(350, 350);
}
