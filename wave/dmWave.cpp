#include "wave/dmWave.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "app/Frame.h"
#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "wave/Audio.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

TfrmWave* frmWave = nullptr;

namespace {

constexpr quint16 Rates[] = {11025, 22050, 33075, 44100};

TRecorder* Recorder() {
    return dmData->Wave->Recorder();
}

widgets::TPanel* Panel(QWidget* parent, const char* name, widgets::TAlign align, QRect r) {
    auto* p = new widgets::TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->SetBevelOuter(widgets::bvNone);
    p->setGeometry(r);
    p->SetAlign(align);
    return p;
}

} // namespace

TfrmWave::TfrmWave()
    : TToolForm({"frmWave", QStringLiteral(" Wave files"), -99, 400, QStringLiteral("Wave Form"),
                 QSize(360, 231), "btnHide", 3, true}) {
    frmWave = this;
    btnHide = HideButton();

    pnlFormat = Panel(Client(), "pnlFormat", widgets::alTop, QRect(0, 0, 352, 118));
    pnlSamples = Panel(pnlFormat, "pnlSamples", widgets::alLeft, QRect(0, 0, 117, 118));
    pnlStereo = Panel(pnlFormat, "pnlStereo", widgets::alLeft, QRect(117, 0, 117, 118));
    pnlBits = Panel(pnlFormat, "pnlBits", widgets::alClient, QRect(234, 0, 118, 118));

    auto heading = [](QWidget* parent, const char* name, const QString& caption) {
        auto* label = widgets::MakeHeading(parent, name, caption, 22);
        label->move(2, 6);
        return label;
    };
    lblSamples = heading(pnlSamples, "lblSamples", QStringLiteral("Samples"));
    lblStereo = heading(pnlStereo, "lblStereo", QStringLiteral("Format"));
    lblBits = heading(pnlBits, "lblBits", QStringLiteral("Bits"));

    auto radio = [this](QWidget* parent, const char* name, const QString& caption, int tag,
                        int row) {
        auto* button = new QRadioButton(caption, parent);
        button->setObjectName(QLatin1String(name));
        button->setProperty("Tag", tag);
        button->setGeometry(34, 8 + row * 26, 80, 20);
        connect(button, &QRadioButton::clicked, this, [this, tag] { RadioClick(tag); });
        return button;
    };
    rb44 = radio(pnlSamples, "rb44", QStringLiteral(" 44,100"), 4, 0);
    rb33 = radio(pnlSamples, "rb33", QStringLiteral(" 33,075"), 3, 1);
    rb22 = radio(pnlSamples, "rb22", QStringLiteral(" 22,050"), 2, 2);
    rb11 = radio(pnlSamples, "rb11", QStringLiteral(" 11,025"), 1, 3);
    rbStereo = radio(pnlStereo, "rbStereo", QStringLiteral(" stereo"), 11, 0);
    rbMono = radio(pnlStereo, "rbMono", QStringLiteral(" mono"), 12, 1);
    rb16 = radio(pnlBits, "rb16", QStringLiteral(" 16 bit"), 21, 0);
    rb8 = radio(pnlBits, "rb8", QStringLiteral(" 8 bit"), 22, 1);

    pnlFolder = Panel(Client(), "pnlFolder", widgets::alClient, QRect(0, 118, 352, 52));
    lblFolder = new widgets::TRotateLabel(pnlFolder);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->SetEscapement(0);
    lblFolder->SetCaption(QStringLiteral("Ouput folder"));
    lblFolder->move(8, 4);
    pnlField = new widgets::TPanel(pnlFolder);
    pnlField->setObjectName(QStringLiteral("pnlField"));
    pnlField->SetBevelOuter(widgets::bvLowered);
    pnlField->SetColor(widgets::SystemColor(widgets::SysColor::InfoBk));
    pnlField->setGeometry(8, 22, 336, 24);
    edOutput = new QLineEdit(pnlField);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    edOutput->setFrame(false);
    QPalette pal = edOutput->palette();
    pal.setColor(QPalette::Base, widgets::SystemColor(widgets::SysColor::InfoBk));
    edOutput->setPalette(pal);
    edOutput->setGeometry(2, 2, 300, 20);
    btnBrowse = new QPushButton(QStringLiteral("..."), pnlField);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(pnlField->width() - 22, 2, 20, 20);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { ChooseFolder(); });

    // Left of the hide button, so that the window keeps its size.
    chkImageCopy = new QCheckBox(QStringLiteral("one file of the whole disc"), pnlBottom);
    chkImageCopy->setObjectName(QStringLiteral("chkImageCopy"));
    QFont small(QStringLiteral("Arial"));
    small.setPointSize(8);
    chkImageCopy->setFont(small);
    chkImageCopy->setToolTip(
        QStringLiteral("An image copy: the disc in one wave file, with a CUE sheet of its tracks"));
    chkImageCopy->adjustSize();
    chkImageCopy->move(8, (pnlBottom->height() - chkImageCopy->height()) / 2);

    // Its fixed size first, so that its place is centred and kept on a screen at that size.
    QueryTrackSize();
    LoadSettings();
}

bool TfrmWave::ImageCopy() const {
    return chkImageCopy->isChecked();
}

TfrmWave::~TfrmWave() {
    if (frmWave == this) frmWave = nullptr;
}

void TfrmWave::LoadSettings() {
    TSettingsGroup store;
    ReadWindowPlace(SettingsSection, FPlaceName, *this);
    edOutput->setText(
        ReadText(SettingsSection, QStringLiteral("Wave Output"), DefaultOutputFolder()));
    const int rate = ReadNumber(SettingsSection, QStringLiteral("Wave Sampling Rate"), 3);
    if (rate >= 0 && rate <= 3) Recorder()->SetSampleRate(Rates[rate]);
    Recorder()->SetBitsPerSample(
        ReadFlag(SettingsSection, QStringLiteral("Wave 16 Bit"), true) ? TBPS::_16 : TBPS::_8);
    Recorder()->SetChannels(ReadFlag(SettingsSection, QStringLiteral("Wave Stereo"), true)
                                ? TChannels::Stereo
                                : TChannels::Mono);
    chkImageCopy->setChecked(ReadFlag(SettingsSection, QStringLiteral("Wave Image Copy"), false));
    ShowRecorderValues();
}

void TfrmWave::SaveSettings() {
    TSettingsGroup store;
    WriteWindowPlace(SettingsSection, FPlaceName, *this);
    WriteText(SettingsSection, QStringLiteral("Wave Output"), edOutput->text());
    int rate = 3;
    for (int i = 0; i < 3; ++i)
        if (Recorder()->SampleRate() == Rates[i]) rate = i;
    WriteNumber(SettingsSection, QStringLiteral("Wave Sampling Rate"), rate);
    WriteFlag(SettingsSection, QStringLiteral("Wave 16 Bit"),
              Recorder()->BitsPerSample() == TBPS::_16);
    WriteFlag(SettingsSection, QStringLiteral("Wave Stereo"),
              Recorder()->Channels() == TChannels::Stereo);
    WriteFlag(SettingsSection, QStringLiteral("Wave Image Copy"), chkImageCopy->isChecked());
}

QString TfrmWave::OutputFolder() const {
    return edOutput->text();
}

void TfrmWave::RadioClick(int tag) {
    switch (tag) {
    case 1:
    case 2:
    case 3:
    case 4:
        Recorder()->SetSampleRate(Rates[tag - 1]);
        break;
    case 11:
        Recorder()->SetChannels(TChannels::Stereo);
        break;
    case 12:
        Recorder()->SetChannels(TChannels::Mono);
        break;
    case 21:
        Recorder()->SetBitsPerSample(TBPS::_16);
        break;
    case 22:
        Recorder()->SetBitsPerSample(TBPS::_8);
        break;
    default:
        break;
    }
    ShowRecorderValues();
}

void TfrmWave::ShowRecorderValues() {
    // A rate that is none of the four selects no rate button.
    QRadioButton* rates[] = {rb11, rb22, rb33, rb44};
    for (QRadioButton* b : rates)
        b->setAutoExclusive(false);
    for (int i = 0; i < 4; ++i)
        rates[i]->setChecked(Recorder()->SampleRate() == Rates[i]);
    for (QRadioButton* b : rates)
        b->setAutoExclusive(true);
    const bool stereo = Recorder()->Channels() == TChannels::Stereo;
    rbStereo->setChecked(stereo);
    rbMono->setChecked(!stereo);
    const bool bits16 = Recorder()->BitsPerSample() == TBPS::_16;
    rb16->setChecked(bits16);
    rb8->setChecked(!bits16);
}

void TfrmWave::ApplyRunState() {
    const bool idle = !(dmData && dmData->Running());
    for (QWidget* w : {static_cast<QWidget*>(pnlSamples), static_cast<QWidget*>(pnlStereo),
                       static_cast<QWidget*>(pnlBits), static_cast<QWidget*>(edOutput),
                       static_cast<QWidget*>(btnBrowse), static_cast<QWidget*>(chkImageCopy)})
        w->setEnabled(idle);
}

void TfrmWave::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        const int xj = widgets::TextHeight(font(), QStringLiteral("Xj"));
        FixedWidth = std::max(3 * pnlSamples->width() + 8, 30 * xj);
        FixedHeight =
            std::max(pnlFormat->height() + pnlField->height() + pnlBottom->height() + 54, 17 * xj);
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}

void TfrmWave::ShowWork() {
    const int xj = widgets::TextHeight(font(), QStringLiteral("Xj"));
    pnlFormat->resize(pnlFormat->width(), static_cast<int>(std::lround(9.8 * xj)) +
                                              pnlFormat->height() - pnlFormat->ClientHeight());
    pnlBottom->resize(pnlBottom->width(),
                      btnHide->height() + 10 + pnlBottom->height() - pnlBottom->ClientHeight());
    widgets::Realign(Client());
    chkImageCopy->move(8, btnHide->y() + (btnHide->height() - chkImageCopy->height()) / 2);
}

void TfrmWave::FormResize() {
    TToolForm::FormResize();
    const int cw = ClientWidth();
    pnlStereo->resize(cw / 3, pnlStereo->height());
    pnlSamples->resize(cw - 2 * (cw / 3), pnlSamples->height());
    widgets::Realign(pnlFormat);
    pnlField->resize(cw - 16, pnlField->height());
    btnBrowse->setGeometry(pnlField->ClientRect().right() - 20, pnlField->ClientRect().top(), 20,
                           pnlField->height() - 4);
    FitFieldEdit(edOutput, btnBrowse, 2);
}

void TfrmWave::ChooseFolder() {
    dmData->BrowseOutputFolder(edOutput);
}
