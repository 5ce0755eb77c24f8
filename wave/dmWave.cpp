#include "wave/dmWave.h"

#include "widgets/Form.h"

TfrmWave* frmWave = nullptr;

TfrmWave::TfrmWave()
    : TToolForm({"frmWave", QStringLiteral(" Wave files"), -99, 400, QStringLiteral("Wave Form"),
                 QSize(360, 204), "btnHide", 3, true}) {
    frmWave = this;
    btnHide = HideButton();
    LoadSettings();
    QueryTrackSize();
}

TfrmWave::~TfrmWave() {
    if (frmWave == this) frmWave = nullptr;
}

void TfrmWave::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        const int xj = widgets::TextHeight(font(), QStringLiteral("Xj"));
        FixedWidth = 30 * xj;
        FixedHeight = 17 * xj;
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}
