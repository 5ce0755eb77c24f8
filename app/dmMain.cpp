#include "app/dmMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <cmath>

#include "about/dmAbout.h"
#include "about/dmSplash.h"
#include "app/DiscLookup.h"
#include "app/Frame.h"
#include "app/Settings.h"
#include "app/SoundOutput.h"
#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/CDEvents.h"
#include "cd/dmCD.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/dmReal.h"
#include "run/Engine.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

TfrmMain* frmMain = nullptr;

namespace {

QFont ArialPixels(int px, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

TfrmMain::TfrmMain() : TProgramForm(widgets::bsSizeable) {
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    SetCaption(QStringLiteral(" Control Panel"));
    SetTag(-99);
    SetHelpContext(200);
    setFont(ArialPixels(11));
    CreateMenus();
    CreateControls();
    // The designed size, before the size query fixes it.
    resize(370, 228);

    // Creation, before the window is shown.
    lblProgress->move(pnlProgress->width() - lblProgress->width() - 20, lblProgress->y());
    pnlProgress->hide();
    FixedWidth = 0;
    FixedHeight = 0;
    pnlSource->resize(btnSrcCD->x() + btnSrcCD->width() + 16, pnlSource->height());
    pnlBottom->resize(pnlBottom->width(), btnExit->height() + Streamer->height() + 4);
    // Its fixed size first, so that its place is centred and kept on a screen at that size.
    QueryTrackSize();
    LoadPanelSettings();
    // A play that cannot have the chosen sound output says so, naming it and the one it got.
    connect(&platform::Platform::Get().Sound(), &platform::SoundDevices::FellBack, this,
            [](const QString& message) {
                platform::Platform::Get().Dialog().Message(platform::MessageKind::Warning, message);
            });

    // The stay-on-top flag is read when the window is first made.
    {
        TSettingsGroup store;
        FStayOnTop = ReadFlag(SettingsSection, QStringLiteral("Main StayOnTop"), false);
    }
    if (FStayOnTop) {
        SetFormStyle(widgets::fsStayOnTop);
        platform::Platform::Get().TopmostWindows().SetTopmost(this, true);
    }
}

TfrmMain::~TfrmMain() {
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::CreateMenus() {
    mm = new QMenuBar;
    mm->setObjectName(QStringLiteral("mm"));
    mm->setNativeMenuBar(false);
    auto item = [](QMenu* menu, const char* name, const QString& caption, int tag) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setData(tag);
        return a;
    };
    auto menu = [this](const char* name, const QString& caption, int tag) {
        QMenu* m = mm->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setData(tag);
        return m;
    };
    mmExecute = menu("mmExecute", QStringLiteral("&Execute"), 30);
    mmExecuteStart = item(mmExecute, "mmExecuteStart", QStringLiteral("&Start"), 31);
    mmExecuteAbort = item(mmExecute, "mmExecuteAbort", QStringLiteral("&Abort"), 32);
    mmExecuteExit = item(mmExecute, "mmExecuteExit", QStringLiteral("E&xit"), 33);
    mmView = menu("mmView", QStringLiteral("&View"), 20);
    mmViewDiscPlayer = item(mmView, "mmViewDiscPlayer", QStringLiteral("&Compact disc"), 21);
    mmViewWave = item(mmView, "mmViewWave", QStringLiteral("&Wave audio"), 22);
    mmViewRA = item(mmView, "mmViewRA", QStringLiteral("&RealAudio®"), 23);
    mmViewCass = item(mmView, "mmViewCass", QStringLiteral("C&assette"), 24);
    mmViewCompressed = item(mmView, "mmViewCompressed", QStringLiteral("C&ompressed files"), 25);
    mmViewFiles = item(mmView, "mmViewFiles", QStringLiteral("Audio &files"), 29);
    mmOptions = menu("mmOptions", QStringLiteral("&Options"), 40);
    mmOptionsTile = item(mmOptions, "mmOptionsTile", QStringLiteral("&Auto tile windows"), 41);
    mmOptionsScreenSaver =
        item(mmOptions, "mmOptionsScreenSaver", QStringLiteral("&Disable screen saver"), 42);
    mmOptionsStayOnTop = item(mmOptions, "mmOptionsStayOnTop", QStringLiteral("&Stay on top"), 43);
    mmOptionsMusicBrainz =
        item(mmOptions, "mmOptionsMusicBrainz", QStringLiteral("&MusicBrainz Lookup"), 44);
    mmOptionsFastCopy = item(mmOptions, "mmOptionsFastCopy", QStringLiteral("&Fast copy"), 45);
    mmOptionsSound = item(mmOptions, "mmOptionsSound", QStringLiteral("S&ound output\u2026"), 46);
    mmHelp = menu("mmHelp", QStringLiteral("&Help"), 10);
    mmHelpContent = item(mmHelp, "mmHelpContent", QStringLiteral("&Contents"), 12);
    mmHelpBreak01 = mmHelp->addSeparator();
    mmHelpBreak01->setObjectName(QStringLiteral("mmHelpBreak01"));
    mmHelpAbout = item(mmHelp, "mmHelpAbout", QStringLiteral("&About"), 11);
    for (QAction* a : {mmViewDiscPlayer, mmViewWave, mmViewRA, mmViewCass, mmViewCompressed,
                       mmViewFiles, mmOptionsTile, mmOptionsScreenSaver, mmOptionsStayOnTop,
                       mmOptionsMusicBrainz, mmOptionsFastCopy})
        a->setCheckable(true);
    for (QMenu* m : {mmExecute, mmView, mmOptions, mmHelp})
        connect(m, &QMenu::triggered, this, [this](QAction* a) {
            // A checkable item toggles itself; the panel's refresh sets every check.
            ClickHandler(a->data().toInt());
        });
    SetMenuBar(mm);
}

void TfrmMain::CreateControls() {
    QWidget* client = Client();
    widgets::AutoAlign(client);

    pnlBottom = new widgets::TPanel(client);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, 140, 362, 43);
    pnlBottom->SetAlign(widgets::alBottom);
    pnlBottom->SetBevelOuter(widgets::bvNone);

    pnlSource = new widgets::TPanel(client);
    pnlSource->setObjectName(QStringLiteral("pnlSource"));
    pnlSource->setGeometry(0, 0, 172, 140);
    pnlSource->SetAlign(widgets::alLeft);
    pnlSource->SetBevelOuter(widgets::bvNone);

    pnlDest = new widgets::TPanel(client);
    pnlDest->setObjectName(QStringLiteral("pnlDest"));
    pnlDest->setGeometry(172, 0, 190, 140);
    pnlDest->SetAlign(widgets::alClient);
    pnlDest->SetBevelOuter(widgets::bvNone);

    pnlProgress = new widgets::TPanel(client);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    pnlProgress->setGeometry(0, 0, 362, 140);
    pnlProgress->SetBevelOuter(widgets::bvNone);

    auto heading = [](QWidget* parent, const char* name, const QString& caption) {
        auto* label = widgets::MakeHeading(parent, name, caption, 29);
        label->setGeometry(2, 2, 36, 136);
        return label;
    };
    auto windowButton = [this](QWidget* parent, const char* name, const QString& caption, int group,
                               int top, int width) {
        auto* button = new TTransButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(56, top, width, 25);
        button->SetAlignment(taLeftJustify);
        button->SetGroupIndex(group);
        button->SetTag(group);
        button->SetCaption(caption);
        button->OnClick = [this, button] { ClickHandler(button->Tag()); };
        return button;
    };
    auto checkBox = [this](QWidget* parent, const char* name, int top) {
        auto* box = new QCheckBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(38, top + 4, 16, 17);
        connect(box, &QCheckBox::clicked, this, [this] { UpdateControlPanel(); });
        return box;
    };

    RotateLabel1 = heading(pnlSource, "RotateLabel1", QStringLiteral("Source"));
    btnSrcCD = windowButton(pnlSource, "btnSrcCD", QStringLiteral(" Compact disc"), 4, 8, 100);
    cbSrcCD = checkBox(pnlSource, "cbSrcCD", 8);
    cbSrcCD->setChecked(true);
    btnSrcFiles =
        windowButton(pnlSource, "btnSrcFiles", QStringLiteral(" Audio files"), 9, 36, 100);
    cbSrcFiles = checkBox(pnlSource, "cbSrcFiles", 36);
    // A run has one source: ticking one unticks the other.
    for (const auto& pair : {std::pair{cbSrcCD, cbSrcFiles}, std::pair{cbSrcFiles, cbSrcCD}})
        connect(pair.first, &QCheckBox::clicked, this,
                [this, box = pair.first, other = pair.second] {
                    if (box->isChecked()) other->setChecked(false);
                    SourceChanged();
                });

    RotateLabel2 = heading(pnlDest, "RotateLabel2", QStringLiteral("Output"));
    btnDestWave = windowButton(pnlDest, "btnDestWave", QStringLiteral(" Wave audio"), 5, 8, 110);
    cbDestWave = checkBox(pnlDest, "cbDestWave", 8);
    btnDestRA = windowButton(pnlDest, "btnDestRA", QStringLiteral(" RealAudio®"), 6, 36, 110);
    cbDestRA = checkBox(pnlDest, "cbDestRA", 36);
    btnDestCass = windowButton(pnlDest, "btnDestCass", QStringLiteral(" Cassette"), 7, 64, 110);
    cbDestCass = checkBox(pnlDest, "cbDestCass", 64);
    btnDestCompressed =
        windowButton(pnlDest, "btnDestCompressed", QStringLiteral(" Compressed"), 8, 92, 110);
    cbDestCompressed = checkBox(pnlDest, "cbDestCompressed", 92);

    RotateLabel3 = heading(pnlProgress, "RotateLabel3", QStringLiteral("Details"));
    auto label = [](QWidget* parent, const char* name, const QString& caption, QRect r, int px,
                    Qt::Alignment align, const QColor& colour) {
        auto* l = new widgets::TRotateLabel(parent);
        l->setObjectName(QLatin1String(name));
        l->SetEscapement(0);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(px);
        l->setFont(f);
        l->SetAlignment(align);
        l->SetFontColor(colour);
        l->SetCaption(caption);
        l->setGeometry(r);
        return l;
    };
    const QColor grey = widgets::SystemColor(widgets::SysColor::BtnShadow);
    const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
    Label3 = label(pnlProgress, "Label3", QStringLiteral("recording"), QRect(40, 10, 62, 16), 11,
                   Qt::AlignRight, grey);
    lblRecordingTrack = label(pnlProgress, "lblRecordingTrack", QString(), QRect(108, 8, 230, 17),
                              13, Qt::AlignLeft, text);
    lblRecordingStats = label(pnlProgress, "lblRecordingStats", QString(), QRect(108, 26, 230, 17),
                              13, Qt::AlignLeft, text);
    Label6 = label(pnlProgress, "Label6", QStringLiteral("encoding"), QRect(40, 52, 62, 16), 11,
                   Qt::AlignRight, grey);
    lblEncodingTrack = label(pnlProgress, "lblEncodingTrack", QString(), QRect(108, 50, 230, 17),
                             13, Qt::AlignLeft, text);
    lblEncodingStats = label(pnlProgress, "lblEncodingStats", QString(), QRect(108, 68, 230, 17),
                             13, Qt::AlignLeft, text);
    lblProgress = label(pnlProgress, "lblProgress", QStringLiteral("0%"), QRect(297, 88, 45, 18),
                        13, Qt::AlignRight, text);
    lblProgress->SetTextStyle(widgets::tsRaised);
    lblFramesLost = label(pnlProgress, "lblFramesLost", QString(), QRect(108, 90, 185, 16), 11,
                          Qt::AlignLeft, Qt::red);
    lblFramesLost->hide();
    lblSpeed =
        label(pnlProgress, "lblSpeed", QString(), QRect(108, 90, 185, 16), 11, Qt::AlignLeft, text);
    lblSpeed->hide();

    Bevel2 = new widgets::TBevel(pnlBottom);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->SetShape(widgets::TBevel::bsTopLine);
    Bevel2->SetStyle(widgets::TBevel::bsRaised);
    Bevel2->setGeometry(0, 0, 362, 2);
    bvBottom = new widgets::TBevel(pnlBottom);
    bvBottom->setObjectName(QStringLiteral("bvBottom"));
    bvBottom->SetShape(widgets::TBevel::bsBottomLine);
    bvBottom->SetStyle(widgets::TBevel::bsRaised);
    bvBottom->setGeometry(0, 11, 362, 18);

    auto commandButton = [this](const char* name, const QString& caption, int tag,
                                const QString& glyph, int left) {
        auto* button = new TTransButton(pnlBottom);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 1, 100, 25);
        button->SetLayout(blBitmapLeft);
        button->SetBitmap(QImage(glyph));
        button->SetTag(tag);
        button->SetCaption(caption);
        button->OnClick = [this, button] { ClickHandler(button->Tag()); };
        return button;
    };
    btnStart = commandButton("btnStart", QStringLiteral("&s t a r t"), 1,
                             QStringLiteral(":/pictures/btn_start.png"), 8);
    btnAbort = commandButton("btnAbort", QStringLiteral("  &a b o r t"), 2,
                             QStringLiteral(":/pictures/btn_abort.png"), 130);
    // Its red square made monochrome is an empty box, which reads as a check box: abort
    // shows its own picture whenever it can be pressed.
    btnAbort->SetOptions(btnAbort->Options() & ~TButtonOptions(boMonoDisplay));
    btnExit = commandButton("btnExit", QStringLiteral("  e &x i t"), 3,
                            QStringLiteral(":/pictures/btn_exit.png"), 250);

    Streamer = new TStreamer(pnlBottom);
    Streamer->setObjectName(QStringLiteral("Streamer"));
    Streamer->setGeometry(0, 29, 362, 14);
    widgets::SetAlign(Streamer, widgets::alBottom);
    Streamer->SetMoveIncrement(5);
    Streamer->SetMoveSpeed(200);
    QFont marquee(QStringLiteral("MS Sans Serif"));
    marquee.setPixelSize(11);
    Streamer->setFont(marquee);
    Streamer->SetFontColor(Qt::red);
    Streamer->SetColor(widgets::SystemColor(widgets::SysColor::BtnFace));

    AudioCDEvents1 = new TAudioCDEvents(this, true);
    AudioCDEvents1->setObjectName(QStringLiteral("AudioCDEvents1"));
}

void TfrmMain::LoadPanelSettings() {
    TSettingsGroup store;
    if (ReadText(SettingsSection, QStringLiteral("Main Form"), QString()).isEmpty()) {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    }
    ReadWindowPlace(SettingsSection, QStringLiteral("Main Form"), *this);
    cbDestWave->setChecked(ReadFlag(SettingsSection, QStringLiteral("To Wave"), false));
    cbDestRA->setChecked(ReadFlag(SettingsSection, QStringLiteral("To RealAudio"), false));
    cbDestCass->setChecked(ReadFlag(SettingsSection, QStringLiteral("To Cassette"), false));
    cbDestCompressed->setChecked(ReadFlag(SettingsSection, QStringLiteral("To Compressed"), false));
    const bool files = ReadFlag(SettingsSection, QStringLiteral("From Files"), false);
    cbSrcFiles->setChecked(files);
    cbSrcCD->setChecked(!files);
    FAutoTile = ReadFlag(SettingsSection, QStringLiteral("Auto Tile"), true);
    platform::Platform::Get().Sound().Choose(ReadSoundChoice());
}

void TfrmMain::SaveAllSettings() {
    {
        TSettingsGroup store;
        WriteWindowPlace(SettingsSection, QStringLiteral("Main Form"), *this);
        WriteFlag(SettingsSection, QStringLiteral("To Wave"), cbDestWave->isChecked());
        WriteFlag(SettingsSection, QStringLiteral("To RealAudio"), cbDestRA->isChecked());
        WriteFlag(SettingsSection, QStringLiteral("To Cassette"), cbDestCass->isChecked());
        WriteFlag(SettingsSection, QStringLiteral("To Compressed"), cbDestCompressed->isChecked());
        WriteFlag(SettingsSection, QStringLiteral("From Files"), cbSrcFiles->isChecked());
        WriteFlag(SettingsSection, QStringLiteral("Show Files"), btnSrcFiles->Down());
        WriteFlag(SettingsSection, QStringLiteral("Show CD"), btnSrcCD->Down());
        WriteFlag(SettingsSection, QStringLiteral("Show Wave"), btnDestWave->Down());
        WriteFlag(SettingsSection, QStringLiteral("Show RealAudio"), btnDestRA->Down());
        WriteFlag(SettingsSection, QStringLiteral("Show Cassette"), btnDestCass->Down());
        WriteFlag(SettingsSection, QStringLiteral("Show Compressed"), btnDestCompressed->Down());
        WriteFlag(SettingsSection, QStringLiteral("Auto Tile"), FAutoTile);
        WriteFlag(SettingsSection, QStringLiteral("Main StayOnTop"), FStayOnTop);
        WriteSoundChoice(platform::Platform::Get().Sound().Choice());
    }
    if (frmWave) frmWave->SaveSettings();
    if (frmCD) frmCD->SaveSettings();
    if (frmRA) frmRA->SaveSettings();
    if (frmCass) frmCass->SaveSettings();
    if (frmCompress) frmCompress->SaveSettings();
    if (frmJCard) frmJCard->SaveSettings();
    if (frmFiles) frmFiles->SaveSettings();
}

void TfrmMain::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        FixedWidth = std::max(2 * pnlSource->width() + 8, 370);
        const int xj = widgets::TextHeight(font(), QStringLiteral("Xj"));
        // The three outputs of old, and the compressed files' row below them.
        const int row = btnDestCompressed->y() - btnDestCass->y();
        FixedHeight = std::max(static_cast<int>(std::lround(xj * 5.6)) + pnlBottom->height() +
                                   3 * btnSrcCD->height(),
                               200) +
                      row;
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}

void TfrmMain::FormShow() {
    {
        TSettingsGroup store;
        if (ReadFlag(SettingsSection, QStringLiteral("Show CD"), false) && frmCD) frmCD->show();
        if (ReadFlag(SettingsSection, QStringLiteral("Show Wave"), false) && frmWave)
            frmWave->show();
        if (ReadFlag(SettingsSection, QStringLiteral("Show RealAudio"), false) && frmRA)
            frmRA->show();
        if (ReadFlag(SettingsSection, QStringLiteral("Show Cassette"), false) && frmCass)
            frmCass->show();
        if (ReadFlag(SettingsSection, QStringLiteral("Show Compressed"), false) && frmCompress)
            frmCompress->show();
        if (ReadFlag(SettingsSection, QStringLiteral("Show Files"), false) && frmFiles)
            frmFiles->show();
    }
    if (frmSplash && frmSplash->isVisible()) frmSplash->hide();
    LastPosition = pos();
    bvBottom->move(bvBottom->x(), pnlBottom->ClientHeight() - btnExit->height() - 7);
    UpdateControlPanel();
}

void TfrmMain::FormResize() {
    LayoutButtonRow(pnlBottom, 8);
}

bool TfrmMain::RunLetsEnd() {
    if (!dmData || !dmData->Running()) return true;
    const bool was = SuspendStayOnTop(this);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("A copy run is in progress (%1).\nGo on with it, or stop it and exit? "
                       "What it has recorded so far is kept.")
            .arg(dmData->Engine->ProgressText()),
        {QStringLiteral("&Go on"), QStringLiteral("&Stop and exit")}, 0);
    RestoreStayOnTop(this, was);
    return answer == 1;
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // The close box stays open during a run, while exit is disabled: the user says whether
    // the run is to be cut short. A run stopped so is aborted as the abort button would, so
    // its file is complete and no further track starts while the program ends.
    if (!RunLetsEnd()) {
        e->ignore();
        return;
    }
    if (dmData && dmData->Running()) ClickHandler(2);
    // An encoder still at work: the user may rather wait for it than have it stopped.
    if (dmData && !EncoderLetsEnd()) {
        e->ignore();
        return;
    }
    TProgramForm::closeEvent(e);
}

void TfrmMain::FormClose() {
    SaveAllSettings();
    SuspendStayOnTop(this);
    emit Closed();
}

void TfrmMain::ClickHandler(int tag) {
    switch (tag) {
    case 1:
    case 31:
        StartRun();
        break;
    case 2:
    case 32:
        AbortRun();
        break;
    case 3:
    case 33:
        close();
        break;
    case 4:
    case 21:
        ToggleToolWindow(frmCD);
        break;
    case 5:
    case 22:
        ToggleToolWindow(frmWave);
        break;
    case 6:
    case 23:
        ToggleToolWindow(frmRA);
        break;
    case 7:
    case 24:
        ToggleToolWindow(frmCass);
        break;
    case 8:
    case 25:
        ToggleToolWindow(frmCompress);
        break;
    case 9:
    case 29:
        ToggleToolWindow(frmFiles);
        break;
    case 11: {
        const bool wasOnTop = SuspendStayOnTop(this);
        {
            TfrmAbout about;
            about.ShowMainPage();
            about.ShowModal();
        }
        RestoreStayOnTop(this, wasOnTop);
        break;
    }
    case 12:
        platform::Platform::Get().Help().ShowContext(0);
        break;
    case 41:
        FAutoTile = !FAutoTile;
        break;
    case 42:
        dmData->SetDisableScreenSaver(!dmData->DisableScreenSaver());
        break;
    case 43:
        ToggleStayOnTop();
        break;
    case 44:
        dmData->Lookup->SetAutomatic(!dmData->Lookup->Automatic());
        break;
    case 45:
        dmData->SetFastCopy(!dmData->FastCopy());
        break;
    case 46: {
        const bool wasOnTop = SuspendStayOnTop(this);
        ChooseSoundOutput();
        RestoreStayOnTop(this, wasOnTop);
        break;
    }
    default:
        break;
    }
    UpdateControlPanel();
}

void TfrmMain::ToggleToolWindow(TProgramForm* window) {
    if (!window) return;
    if (window->isVisible()) {
        window->hide();
    } else {
        window->show();
        window->ApplyRunState();
    }
}

void TfrmMain::SourceChanged() {
    // The planner plans the tracks of the source a run would play.
    if (frmCass) frmCass->Rebuild();
    if (frmCompress) frmCompress->UpdateExample();
    UpdateControlPanel();
}

void TfrmMain::ToggleStayOnTop() {
    FStayOnTop = !FStayOnTop;
    platform::Platform::Get().TopmostWindows().SetTopmost(this, FStayOnTop);
}

void TfrmMain::UpdateControlPanel() {
    if (!frmCD || !frmWave || !frmRA || !frmCass || !frmCompress) return;
    btnSrcCD->SetDown(frmCD->isVisible());
    btnDestWave->SetDown(frmWave->isVisible());
    btnDestRA->SetDown(frmRA->isVisible());
    btnDestCass->SetDown(frmCass->isVisible());
    btnDestCompressed->SetDown(frmCompress->isVisible());
    mmViewDiscPlayer->setChecked(frmCD->isVisible());
    mmViewWave->setChecked(frmWave->isVisible());
    mmViewRA->setChecked(frmRA->isVisible());
    mmViewCass->setChecked(frmCass->isVisible());
    mmViewCompressed->setChecked(frmCompress->isVisible());
    btnSrcFiles->SetDown(frmFiles && frmFiles->isVisible());
    mmViewFiles->setChecked(frmFiles && frmFiles->isVisible());

    mmOptionsTile->setChecked(FAutoTile);
    mmOptionsScreenSaver->setChecked(dmData && dmData->DisableScreenSaver());
    mmOptionsStayOnTop->setChecked(FStayOnTop);
    mmOptionsMusicBrainz->setChecked(dmData && dmData->Lookup->Automatic());
    mmOptionsFastCopy->setChecked(dmData && dmData->FastCopy());

    const bool running = dmData && dmData->Running();
    cbDestWave->setEnabled(!running);
    cbDestRA->setEnabled(!running);
    cbDestCass->setEnabled(!running);
    cbDestCompressed->setEnabled(!running);
    cbSrcCD->setEnabled(!running);
    cbSrcFiles->setEnabled(!running);
    const bool output = cbDestWave->isChecked() || cbDestRA->isChecked() ||
                        cbDestCass->isChecked() || cbDestCompressed->isChecked();
    const bool source = cbSrcCD->isChecked() || cbSrcFiles->isChecked();
    btnStart->SetEnabled(source && output && !running);
    btnAbort->SetEnabled(running);
    btnExit->SetEnabled(!running);
    mmExecuteStart->setEnabled(btnStart->Enabled());
    mmExecuteAbort->setEnabled(btnAbort->Enabled());
    mmExecuteExit->setEnabled(btnExit->Enabled());
}

void TfrmMain::SetupView() {
    pnlProgress->hide();
    pnlProgress->SetAlign(widgets::alNone);
    pnlDest->show();
    pnlSource->show();
    widgets::Realign(Client());
}

void TfrmMain::ProgressView() {
    pnlDest->hide();
    pnlSource->hide();
    pnlProgress->show();
    pnlProgress->SetAlign(widgets::alClient);
    widgets::Realign(Client());
}
