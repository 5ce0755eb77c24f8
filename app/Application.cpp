#include "app/Application.h"

#include <QApplication>
#include <exception>

#include "about/dmSplash.h"
#include "app/Frame.h"
#include "app/Settings.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"
#include "widgets/Screen.h"

TApplication* Application = nullptr;

namespace {
constexpr qint64 StartSplashMs = 2400;
constexpr qint64 ExitSplashMs = 1200;
} // namespace

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    Finish();
    if (Application == this) Application = nullptr;
}

void TApplication::Note(const QString& what) {
    Trace.push_back({what, platform::Platform::Get().Time().NowMs()});
}

template <class T> void TApplication::Create(const char* name) {
    FComponents.push_back(std::make_unique<T>());
    Note(QLatin1String(name));
}

bool TApplication::Start() {
    Finish();
    Trace.clear();
    FTerminated = false;
    FFinished = false;
    // What one start reads once or registers is made anew by the next.
    widgets::ClearCustomCursors();
    ResetSettingsErrorReport();
    QApplication::setQuitOnLastWindowClosed(false);
    // A save that a kill cut short leaves its temporary file beside the settings; the
    // compressed files window sweeps its own folder, the catalogue its working files.
    platform::Platform::Get().Hive().SweepLeftovers(SettingsKeyPath);

    const platform::TimeScale& time = platform::Platform::Get().Time();
    try {
        frmSplash = new TfrmSplash;
        frmSplash->show();
        Note(QStringLiteral("splash shown"));
        time.WaitProcessingEvents(time.NowMs(), StartSplashMs);

        FTitle = QStringLiteral("Corvelle");
        FHelpFile = QStringLiteral("Corvelle.hlp");
        QApplication::setApplicationDisplayName(FTitle);

        Create<TfrmMain>("frmMain");
        Create<TdmData>("dmData");
        Create<TfrmCD>("frmCD");
        Create<TfrmWave>("frmWave");
        Create<TfrmRA>("frmRA");
        Create<TfrmCass>("frmCass");
        Create<TfrmCompress>("frmCompress");
        Create<TfrmJCard>("frmJCard");
        Create<TfrmFiles>("frmFiles");
        // A window seen for the first time opens beside the control panel, not on it.
        PlaceNewWindows({frmCD, frmWave, frmRA, frmCass, frmCompress, frmJCard, frmFiles});

        connect(frmMain, &TfrmMain::Closed, this, [this] {
            FTerminated = true;
            emit Terminate();
        });
        frmMain->show();
        Note(QStringLiteral("frmMain shown"));
    } catch (const std::exception& e) {
        platform::Platform::Get().Dialog().ErrorBox(QString::fromLocal8Bit(e.what()));
        Finish();
        return false;
    }
    return true;
}

void TApplication::ExitPart() {
    if (!frmSplash) return;
    const platform::TimeScale& time = platform::Platform::Get().Time();
    frmSplash->show();
    Note(QStringLiteral("exit splash shown"));
    time.WaitProcessingEvents(time.NowMs(), ExitSplashMs);
    frmSplash->close();
    delete frmSplash;
    Note(QStringLiteral("exit splash closed"));
}

void TApplication::Finish() {
    if (FFinished) return;
    FFinished = true;
    ExitPart();
    // Destroyed last to first, as the application object always has.
    while (!FComponents.empty())
        FComponents.pop_back();
    Note(QStringLiteral("ended"));
}
