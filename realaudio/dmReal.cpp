#include "realaudio/dmReal.h"

TfrmRA* frmRA = nullptr;

TfrmRA::TfrmRA()
    : TToolForm({"frmRA", QStringLiteral(" RealAudio® files"), -99, 500, QStringLiteral("RA Form"),
                 QSize(340, 320), "btnHide", 3, true}) {
    frmRA = this;
    btnHide = HideButton();
    LoadSettings();
    QueryTrackSize();
}

TfrmRA::~TfrmRA() {
    if (frmRA == this) frmRA = nullptr;
}

void TfrmRA::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        FixedWidth = 340;
        FixedHeight = 320;
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}
