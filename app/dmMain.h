#pragma once

#include "app/ProgramForm.h"

class QAction;
class QCheckBox;

namespace run {
struct TEvent;
}
class QMenu;
class QMenuBar;
class TAudioCDEvents;
class TStreamer;
class TTransButton;

namespace widgets {
class TBevel;
class TPanel;
class TRotateLabel;
} // namespace widgets

// The control panel: the main window. It chooses the source and the outputs, opens and
// hides the tool windows, starts and aborts a copy run, and holds the program's options.
// Closing it ends the program.
class TfrmMain : public TProgramForm {
    Q_OBJECT
public:
    TfrmMain();
    ~TfrmMain() override;

    bool StayOnTop() const { return FStayOnTop; }
    bool AutoTile() const { return FAutoTile; }

    // Brings the window buttons, menu checks and enabled states in line with the tool
    // windows and the copy run.
    void UpdateControlPanel();
    void ToggleToolWindow(TProgramForm* window);
    void ToggleStayOnTop();
    // The source was ticked or unticked.
    void SourceChanged();
    void SetupView();
    void ProgressView();

    // The copy run: start makes the plan of the windows and has the engine run it; abort
    // stops it as the user asked.
    void StartRun();
    void AbortRun();
    // What the panel shows of the engine's events: the progress view's labels, the marquee,
    // the boxes, and its prompts answered.
    void RunEvent(const run::TEvent& e);
    // The AccurateRip answer of the last run is in its log.
    void RunVerified();
    // The last run's word on the marquee: what it made and how it was checked, after `head`
    // ("encoding complete") when there is one; in the window's text colour, red for a fault.
    void ShowRunSummary(const QString& head = {});
    // May the program end? An encoder still at work is waited for or stopped, as the user
    // answers; while waited for, the program ends by itself when it is done.
    bool EncoderLetsEnd();

    // The one click handler of the buttons and menu items, by Tag.
    void ClickHandler(int tag);

    QMenuBar* mm;
    QMenu *mmExecute, *mmView, *mmOptions, *mmHelp;
    QAction *mmExecuteStart, *mmExecuteAbort, *mmExecuteExit;
    QAction *mmViewDiscPlayer, *mmViewWave, *mmViewRA, *mmViewCass, *mmViewCompressed;
    QAction* mmViewFiles;
    QAction *mmOptionsTile, *mmOptionsScreenSaver, *mmOptionsStayOnTop, *mmOptionsMusicBrainz;
    QAction* mmOptionsFastCopy;
    QAction* mmOptionsSound;
    QAction *mmHelpContent, *mmHelpBreak01, *mmHelpAbout;

    widgets::TPanel *pnlSource, *pnlDest, *pnlProgress, *pnlBottom;
    widgets::TRotateLabel *RotateLabel1, *RotateLabel2, *RotateLabel3;
    TTransButton *btnSrcCD, *btnSrcFiles;
    QCheckBox *cbSrcCD, *cbSrcFiles;
    TTransButton *btnDestWave, *btnDestRA, *btnDestCass;
    QCheckBox *cbDestWave, *cbDestRA, *cbDestCass;
    // The compressed files output, a row below the other three.
    TTransButton* btnDestCompressed;
    QCheckBox* cbDestCompressed;
    widgets::TRotateLabel *Label3, *Label6;
    widgets::TRotateLabel *lblRecordingTrack, *lblRecordingStats, *lblEncodingTrack,
        *lblEncodingStats;
    widgets::TRotateLabel* lblProgress;
    // Shown once a capture of the run has lost frames.
    widgets::TRotateLabel* lblFramesLost;
    // A fast run's speed and time left, where frames lost would be told.
    widgets::TRotateLabel* lblSpeed;
    TTransButton *btnStart, *btnAbort, *btnExit;
    TStreamer* Streamer;
    widgets::TBevel *bvBottom, *Bevel2;
    TAudioCDEvents* AudioCDEvents1;

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void closeEvent(QCloseEvent* e) override;
    void FormShow() override;
    void FormClose() override;
    void FormResize() override;

private:
    // May the program end while a run is in progress? The user is asked; a run that ended
    // meanwhile asks nothing.
    bool RunLetsEnd();
    void CreateControls();
    void CreateMenus();
    void LoadPanelSettings();
    void SaveAllSettings();

    // Shortens a label of the progress panel until it fits.
    void FitCaption(widgets::TRotateLabel* label);
    void ShowEncodeError(const QString& message);
    bool CompressLetsEnd();
    // The compressed files: no further file is taken up; false while the one at work is still
    // to be finished, after which the program ends by itself.
    bool StopCompressing();
    // The marquee after a run's encoders: the compressed files' word.
    void ShowCompressedWord();

    bool FStayOnTop = false;
    bool FAutoTile = true;
    // The last run's word as the marquee last showed it, and what came before it.
    QString FSummaryShown, FSummaryHead;
    // The first failure to start the encoder in this run, not yet shown in a box, and whether
    // the marquee has told of one in this run.
    QString FEncodeError;
    bool FEncodeErrorTold = false;
    // The user chose to wait for the encoders before the program ends.
    bool FEndWhenEncoded = false;
    // What the marquee said of the last compressed file that could not be made.
    QString FLastFailure;
};

extern TfrmMain* frmMain;
