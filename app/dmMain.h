#pragma once

#include "app/ProgramForm.h"

class QAction;
class QCheckBox;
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

    // The copy run: start checks and prepares it and records the first track; abort stops
    // everything at once; finish puts the panel back when the run is over.
    void StartRun();
    void AbortRun();
    void FinishRun();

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

    bool FStayOnTop = false;
    bool FAutoTile = true;
};

extern TfrmMain* frmMain;
