#include "realaudio/dmReal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "app/Frame.h"
#include "app/OutputForm.h"
#include "app/Settings.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "platform/Platform.h"
#include "realaudio/RAEncoder.h"
#include "run/WorkFolders.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

TfrmRA* frmRA = nullptr;

namespace {

using namespace outputform;
constexpr int kLeft = outputform::Left;
constexpr int kPanelWidth = outputform::PanelWidth;

TRAEncoder& RA() {
    return *dmData->RA;
}

} // namespace

TfrmRA::TfrmRA()
    : TToolForm({"frmRA", QStringLiteral(" RealAudio® files"), -99, 500, QStringLiteral("RA Form"),
                 QSize(340, 320), "btnHide", 3, true}) {
    frmRA = this;
    btnHide = HideButton();

    // The encoder panel.
    pnlEncoder = SectionPanel(Client(), "pnlEncoder");
    lblEncoderPanel = PanelHeading(pnlEncoder, "lblEncoderPanel", QStringLiteral("Encoder"));
    lblEncoder = SmallLabel(pnlEncoder, "lblEncoder", QStringLiteral("RealAudio® encoder"));
    lblEncoder->move(kLeft, 10);
    auto box = [this](QWidget* parent, const char* name, int top, QLineEdit*& edit,
                      QPushButton*& button) {
        auto* panel = new widgets::TPanel(parent);
        panel->setObjectName(QLatin1String(name));
        panel->SetBevelOuter(widgets::bvLowered);
        panel->SetColor(widgets::SystemColor(widgets::SysColor::InfoBk));
        panel->setGeometry(kLeft, top, kPanelWidth - 16 - kLeft, 26);
        edit = new QLineEdit(panel);
        edit->setFrame(false);
        FieldColours(edit);
        button = new QPushButton(QStringLiteral("..."), panel);
        button->setGeometry(panel->width() - 4 - 20, 2, 20, panel->height() - 4);
        FitFieldEdit(edit, button, 0);
        (void)this;
        return panel;
    };
    const int boxTop = lblEncoder->geometry().bottom() + 1 + 2;
    pnlEncoderBox = box(pnlEncoder, "pnlEncoderBox", boxTop, edEncoder, btnEncoder);
    edEncoder->setObjectName(QStringLiteral("edEncoder"));
    btnEncoder->setObjectName(QStringLiteral("btnEncoder"));

    const QRect b = pnlEncoderBox->geometry();
    const int labelsTop = b.bottom() + 1 + 6;
    lblCodec = SmallLabel(pnlEncoder, "lblCodec", QStringLiteral("Codec"));
    lblTarget = SmallLabel(pnlEncoder, "lblTarget", QStringLiteral("Target audience"));
    lblFormat = SmallLabel(pnlEncoder, "lblFormat", QStringLiteral("Audio format"));
    const int half = (b.width() - 8) / 2;
    const int formatLeft = b.x() + b.width() - half;
    lblCodec->move(b.x(), labelsTop);
    lblTarget->move(b.x(), labelsTop);
    lblFormat->move(formatLeft, labelsTop);
    const int listsTop = lblCodec->geometry().bottom() + 1 + 2;
    cbCodec = Combo(pnlEncoder, "cbCodec", true);
    cbCodec->setGeometry(b.x(), listsTop, b.width(), 24);
    cbTarget = Combo(pnlEncoder, "cbTarget", true);
    cbTarget->setGeometry(b.x(), listsTop, half, 24);
    cbTarget->addItems(TCodec::Targets());
    cbFormat = Combo(pnlEncoder, "cbFormat", true);
    cbFormat->setGeometry(formatLeft, listsTop, half, 24);
    cbFormat->addItems(TCodec::Formats());

    auto check = [this](QWidget* parent, const char* name, const QString& text, int x, int top) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(QLatin1String(name));
        c->setFont(Arial(8));
        c->adjustSize();
        c->move(x, top);
        (void)this;
        return c;
    };
    const int checksTop = cbCodec->geometry().bottom() + 1 + 8;
    chkPerfectPlay =
        check(pnlEncoder, "chkPerfectPlay", QStringLiteral("Perfect Play"), b.x(), checksTop);
    chkCompatible = check(pnlEncoder, "chkCompatible", QStringLiteral("RealPlayer 5 Compatible"),
                          formatLeft, checksTop);
    chkSelectiveRecord = check(pnlEncoder, "chkSelectiveRecord", QStringLiteral("Selective Record"),
                               b.x(), chkPerfectPlay->geometry().bottom() + 1 + 8);
    pnlEncoder->resize(kPanelWidth, chkSelectiveRecord->geometry().bottom() + 1 + 16);

    // The output panel.
    pnlOutput = SectionPanel(Client(), "pnlOutput");
    pnlOutput->move(0, pnlEncoder->height());
    lblOutputPanel = PanelHeading(pnlOutput, "lblOutputPanel", QStringLiteral("Output"));
    lblOutput = SmallLabel(pnlOutput, "lblOutput", QStringLiteral("Output folder"));
    lblOutput->move(kLeft, 10);
    pnlOutputBox = box(pnlOutput, "pnlOutputBox", boxTop, edOutput, btnOutput);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    auto field = [this](const char* name, const char* labelName, const QString& caption, int top,
                        QLabel*& label) {
        auto* edit = new QLineEdit(pnlOutput);
        edit->setObjectName(QLatin1String(name));
        FieldColours(edit);
        const int left = kLeft + 64;
        edit->setGeometry(left, top, kPanelWidth - 16 - left, 24);
        label = SmallLabel(pnlOutput, labelName, caption);
        label->setAlignment(Qt::AlignRight);
        label->move(left - 4 - label->width(), top + 6);
        return edit;
    };
    const int titleTop = pnlOutputBox->geometry().bottom() + 1 + 8;
    edTitle = field("edTitle", "lblTitle", QStringLiteral("Title"), titleTop, lblTitle);
    edAuthor = field("edAuthor", "lblAuthor", QStringLiteral("Author"),
                     edTitle->geometry().bottom() + 1 + 1, lblAuthor);
    edCopyright = field("edCopyright", "lblCopyright", QStringLiteral("Copyright"),
                        edAuthor->geometry().bottom() + 1 + 1, lblCopyright);
    pnlOutput->resize(kPanelWidth, edCopyright->geometry().bottom() + 1 + 16);

    connect(edEncoder, &QLineEdit::textChanged, this, [this] { EncoderChange(); });
    connect(btnEncoder, &QPushButton::clicked, this, [this] { BrowseEncoder(); });
    connect(btnOutput, &QPushButton::clicked, this, [this] { BrowseOutput(); });
    connect(edOutput, &QLineEdit::textChanged, this,
            [](const QString& text) { RA().Output().SetPath(text); });
    connect(edTitle, &QLineEdit::textChanged, this,
            [](const QString& text) { RA().Output().SetTitle(text); });
    connect(edAuthor, &QLineEdit::textChanged, this,
            [](const QString& text) { RA().Output().SetAuthor(text); });
    connect(edCopyright, &QLineEdit::textChanged, this,
            [](const QString& text) { RA().Output().SetCopyright(text); });
    connect(chkPerfectPlay, &QCheckBox::clicked, this,
            [](bool on) { RA().Output().SetPerfectPlay(on); });
    connect(chkSelectiveRecord, &QCheckBox::clicked, this,
            [](bool on) { RA().Output().SetSelectiveRecord(on); });
    connect(chkCompatible, &QCheckBox::clicked, this,
            [](bool on) { RA().Codec().SetRealPlayer5(on); });
    connect(cbCodec, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!FUpdating) RA().Codec().SetIndex(RA().Codec().IndexOfName(text));
    });
    connect(cbCodec->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!FUpdating) RA().Codec().SetIndex(RA().Codec().IndexOfName(text));
    });
    auto position = [](QComboBox* combo) {
        return combo->findText(combo->currentText(), Qt::MatchFixedString) == combo->currentIndex()
                   ? combo->currentIndex()
                   : -1;
    };
    connect(cbTarget, &QComboBox::currentTextChanged, this, [this, position] {
        if (!FUpdating) RA().Codec().SetTarget(position(cbTarget));
    });
    connect(cbFormat, &QComboBox::currentTextChanged, this, [this, position] {
        if (!FUpdating) RA().Codec().SetFormat(position(cbFormat));
    });

    // Its fixed size first, so that a first start centres the window at that size.
    QueryTrackSize();
    LoadSettings();
    // The waves a killed run was making for the encoder go.
    if (QDir::isAbsolutePath(OutputFolder())) SweepStaleWorkFolders(OutputFolder());
}

TfrmRA::~TfrmRA() {
    if (frmRA == this) frmRA = nullptr;
}

void TfrmRA::LoadSettings() {
    {
        TSettingsGroup store;
        ReadWindowPlace(SettingsSection, FPlaceName, *this);
        TRAEncoder& ra = RA();
        ra.Encoder().SetPath(ReadText(SettingsSection, QStringLiteral("RA Encoder"), QString()));
        ra.Codec().SetIndex(ra.Codec().IndexOfName(
            ReadText(SettingsSection, QStringLiteral("RA Codec"), QString())));
        ra.Codec().SetTarget(ReadNumber(SettingsSection, QStringLiteral("RA Target"), 5));
        ra.Codec().SetFormat(ReadNumber(SettingsSection, QStringLiteral("RA Format"), 3));
        ra.Codec().SetRealPlayer5(
            ReadFlag(SettingsSection, QStringLiteral("RA Compatibility"), true));
        ra.Output().SetTitle(ReadText(SettingsSection, QStringLiteral("RA Title"), QString()));
        ra.Output().SetAuthor(ReadText(SettingsSection, QStringLiteral("RA Author"), QString()));
        ra.Output().SetCopyright(
            ReadText(SettingsSection, QStringLiteral("RA Copyright"), QString()));
        ra.Output().SetPath(ReadText(SettingsSection, QStringLiteral("RA Output"), QString()));
        ra.Output().SetPerfectPlay(
            ReadFlag(SettingsSection, QStringLiteral("RA PerfectPlay"), false));
        ra.Output().SetSelectiveRecord(
            ReadFlag(SettingsSection, QStringLiteral("SelectiveRecord"), false));
        FUpdating = true;
        cbCodec->clear();
        cbCodec->addItems(ra.Codec().List());
        FUpdating = false;
    }
    ShowValues();
}

void TfrmRA::SaveSettings() {
    TSettingsGroup store;
    WriteWindowPlace(SettingsSection, FPlaceName, *this);
    TRAEncoder& ra = RA();
    WriteText(SettingsSection, QStringLiteral("RA Encoder"), ra.Encoder().Path());
    WriteText(SettingsSection, QStringLiteral("RA Codec"), ra.Codec().Name());
    WriteNumber(SettingsSection, QStringLiteral("RA Target"), ra.Codec().Target());
    WriteNumber(SettingsSection, QStringLiteral("RA Format"), ra.Codec().Format());
    WriteFlag(SettingsSection, QStringLiteral("RA Compatibility"), ra.Codec().RealPlayer5());
    WriteText(SettingsSection, QStringLiteral("RA Title"), ra.Output().Title());
    WriteText(SettingsSection, QStringLiteral("RA Author"), ra.Output().Author());
    WriteText(SettingsSection, QStringLiteral("RA Copyright"), ra.Output().Copyright());
    WriteText(SettingsSection, QStringLiteral("RA Output"), ra.Output().Path());
    WriteFlag(SettingsSection, QStringLiteral("RA PerfectPlay"), ra.Output().PerfectPlay());
    WriteFlag(SettingsSection, QStringLiteral("SelectiveRecord"), ra.Output().SelectiveRecord());
}

void TfrmRA::ShowValues() {
    TRAEncoder& ra = RA();
    // The edit's change runs recognition again with the same path.
    const QString path = ra.Encoder().Path();
    if (edEncoder->text() == path)
        EncoderChange();
    else
        edEncoder->setText(path);
    FUpdating = true;
    cbCodec->setCurrentIndex(ra.Codec().Index());
    cbTarget->setCurrentIndex(ra.Codec().Target());
    cbFormat->setCurrentIndex(ra.Codec().Format());
    FUpdating = false;
    chkPerfectPlay->setChecked(ra.Output().PerfectPlay());
    chkSelectiveRecord->setChecked(ra.Output().SelectiveRecord());
    chkCompatible->setChecked(ra.Codec().RealPlayer5());
    const QString output = ra.Output().Path();
    edOutput->setText(output);
    edTitle->setText(ra.Output().Title());
    edAuthor->setText(ra.Output().Author());
    edCopyright->setText(ra.Output().Copyright());
}

QString TfrmRA::OutputFolder() const {
    return edOutput->text();
}

void TfrmRA::EncoderChange() {
    FUpdating = true;
    RA().Encoder().SetPath(edEncoder->text());
    QCoreApplication::processEvents();
    const QString noted = cbCodec->currentText();
    cbCodec->clear();
    cbCodec->addItems(RA().Codec().List());
    cbCodec->setCurrentIndex(cbCodec->findText(noted, Qt::MatchFixedString));
    ApplyVisibility();
    FUpdating = false;
}

void TfrmRA::ApplyVisibility() {
    const bool g2 = RA().Encoder().Version() == QLatin1String("G2 beta 2");
    lblCodec->setVisible(!g2);
    cbCodec->setVisible(!g2);
    for (QWidget* w : {static_cast<QWidget*>(lblTarget), static_cast<QWidget*>(cbTarget),
                       static_cast<QWidget*>(lblFormat), static_cast<QWidget*>(cbFormat),
                       static_cast<QWidget*>(chkCompatible)})
        w->setVisible(g2);
}

void TfrmRA::BrowseEncoder() {
    const bool was = SuspendStayOnTop(frmMain);
    const QString text = edEncoder->text();
    const int cut = text.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? ProgramFolder() : text.left(cut + 1);
    // Qt's form of "RealAudio encoders|encoder.exe;rvencode.exe;realenc.exe|All files|*.*".
    const QString chosen = platform::Platform::Get().Dialog().OpenFile(
        QStringLiteral("Locate RealAudio encoder"), folder,
        QStringLiteral("RealAudio encoders (encoder.exe rvencode.exe realenc.exe);;All files (*)"));
    RestoreStayOnTop(frmMain, was);
    if (!chosen.isEmpty()) edEncoder->setText(chosen);
}

void TfrmRA::BrowseOutput() {
    dmData->BrowseOutputFolder(edOutput);
}

void TfrmRA::ApplyRunState() {
    const bool idle = !(dmData && dmData->Running());
    for (QWidget* w :
         {static_cast<QWidget*>(edEncoder), static_cast<QWidget*>(btnEncoder),
          static_cast<QWidget*>(cbCodec), static_cast<QWidget*>(cbTarget),
          static_cast<QWidget*>(cbFormat), static_cast<QWidget*>(chkPerfectPlay),
          static_cast<QWidget*>(chkCompatible), static_cast<QWidget*>(chkSelectiveRecord),
          static_cast<QWidget*>(edOutput), static_cast<QWidget*>(btnOutput)})
        w->setEnabled(idle);
}

void TfrmRA::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        // From the controls as laid out: the encoder box ends 16 pixels short of the panel's
        // edge. The panel's own width says nothing here, since the top alignment has
        // stretched it to the width the window had before it was given its size.
        const int panel = pnlEncoderBox->x() + pnlEncoderBox->width() + 16;
        FixedWidth = panel + 8;
        FixedHeight = pnlEncoder->height() + pnlOutput->height() + pnlBottom->height() + 27;
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}
