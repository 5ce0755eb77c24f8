#include "app/ToolForm.h"

#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmMain.h"
#include "widgets/Panel.h"

TToolForm::TToolForm(const Design& d)
    : TProgramForm(widgets::bsSizeable), FPlaceName(d.PlaceName), FCloseRefreshes(d.CloseRefreshes),
      FHideTag(d.HideTag) {
    setObjectName(QLatin1String(d.Name));
    SetCaption(d.Caption);
    SetTag(d.Tag);
    SetHelpContext(d.HelpContext);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    resize(d.Size);
    widgets::AutoAlign(Client());
    pnlBottom = new widgets::TPanel(Client());
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->SetBevelOuter(widgets::bvNone);
    pnlBottom->setGeometry(0, ClientHeight() - 35, ClientWidth(), 35);
    pnlBottom->SetAlign(widgets::alBottom);
    FHideButton = MakeHideButton(pnlBottom, QLatin1String(d.HideButton), d.HideTag);
    FHideButton->move(0, 5);
    FHideButton->OnClick = [this] { ClickHandler(FHideButton->Tag()); };
    PlaceHideButton(FHideButton);
}

void TToolForm::LoadSettings() {
    TSettingsGroup store;
    ReadWindowPlace(SettingsSection, FPlaceName, *this);
}

void TToolForm::SaveSettings() {
    TSettingsGroup store;
    WriteWindowPlace(SettingsSection, FPlaceName, *this);
}

void TToolForm::ClickHandler(int tag) {
    if (tag == FHideTag) hide();
}

void TToolForm::FormHide() {
    if (frmMain) frmMain->UpdateControlPanel();
}

void TToolForm::FormClose() {
    SaveSettings();
    if (FCloseRefreshes && frmMain) frmMain->UpdateControlPanel();
}

void TToolForm::FormResize() {
    PlaceHideButton(FHideButton);
}
