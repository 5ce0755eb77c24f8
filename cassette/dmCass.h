#pragma once

#include <QListWidget>
#include <map>
#include <memory>

#include "app/ToolForm.h"
#include "cassette/CassPlan.h"
#include "cassette/TapeLevel.h"

namespace cassette {
class TLevelMeasurer;
class TRenderJob;
class TTonePlayer;
class TTrackSource;
struct TRenderResult;
} // namespace cassette

namespace widgets {
class TGrabBar;
class TPanel;
class TRotateLabel;
} // namespace widgets

class TfrmCass;

// One of the planner's three lists: each item carries its track number (Qt::UserRole), and
// an item dragged from any of the three may be dropped on it. A track on the tape shows the
// gain it is played with at the right (GainRole), once it is known.
class TCassList : public QListWidget {
    Q_OBJECT
public:
    TCassList(TfrmCass* owner, int index, QWidget* parent);
    int Index() const { return FIndex; }
    // What a drag of the planner carries: the number of the list it left.
    static const QString MimeType;
    // The gain shown for the item: "+3.2 dB", with " peak" where the ceiling held it.
    static constexpr int GainRole = Qt::UserRole + 1;

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TfrmCass* FOwner;
    const int FIndex;
};

// The cassette planner: the chosen tracks spread over the two sides of a tape.
class TfrmCass : public TToolForm {
    Q_OBJECT
public:
    TfrmCass();
    ~TfrmCass() override;

    void SaveSettings() override;
    void ApplyRunState() override;

    // The lists brought in line with the disc player's names; no distribution.
    void Synchronise();
    // Side 1 and side 2 filled anew from the three lists.
    void Distribute();
    // After a door change: the plan made again from the disc player's grid.
    void Rebuild();
    // A drop on list target at point p (viewport coordinates) of the selected item of list
    // source.
    void DropItem(int source, int target, const QPoint& p);

    int SideLength() const { return FSideLength; }
    const cassette::TPlan& Plan() const { return FPlan; }
    cassette::TFit Fit() const { return FFit; }
    cassette::TTapeSpacing Spacing() const { return {FGap, FLeader}; }
    // The track lengths of the disc, lengths[n - 1] for track n.
    static std::vector<qint64> Lengths();
    // The title the J-card gets unless the user types another: the disc's album.
    static QString AlbumTitle();

    // The tape's sound as the planner sets it: level, target, the leader's tone, and whether
    // a run writes each side as a wave file too.
    cassette::TLevelMode LevelMode() const { return FLevelMode; }
    int Target() const { return FTarget; }
    int ToneSeconds() const { return FToneSeconds; }
    bool SaveSides() const { return FSaveSides; }
    // The gains of the tracks on the tape; a track whose gain is not known yet is missing.
    std::map<int, cassette::TTrackGain> Gains() const;
    // Every track on the tape has its gain: always, with the level off.
    bool GainsKnown() const;
    // The background measure of the tracks, whose AllMeasured says when GainsKnown() has come
    // true and Progressed how far it is.
    cassette::TLevelMeasurer& Measurer() { return *FMeasurer; }
    // The source is looked at again (a run's start): a new disc or list of files is measured
    // afresh.
    void MeasureLevels();
    // A reader of the source's tracks apart from its plays: the disc in the drive, or the audio
    // files; nothing when there is none.
    static std::unique_ptr<cassette::TTrackSource> OpenTrackSource(QString* key = nullptr);
    // The tone, through the chosen sound output, until it is stopped.
    void PlayTone(bool on);
    bool TonePlaying() const;
    // Renders the two sides into `folder` once the gains are known; false when a render is
    // under way or there is no source.
    bool RenderSides(const QString& folder);
    bool Rendering() const;

    widgets::TPanel *pnlLists = nullptr, *pnlSide1 = nullptr, *pnlSide2 = nullptr,
                    *pnlSide3 = nullptr;
    widgets::TRotateLabel *lblMark1 = nullptr, *lblMark2 = nullptr, *lblMark3 = nullptr;
    widgets::TGrabBar *GrabBar1 = nullptr, *GrabBar2 = nullptr;
    TCassList *listSide1 = nullptr, *listSide2 = nullptr, *listSide3 = nullptr;
    widgets::TRotateLabel *lbl60 = nullptr, *lbl90 = nullptr, *lbl120 = nullptr,
                          *lblSpecial = nullptr;
    // The time left on each side, beside the length labels.
    widgets::TRotateLabel* lblFree = nullptr;
    // Second row: how the sides are filled, the silences, and the J-card.
    widgets::TRotateLabel *lblOrder = nullptr, *lblBest = nullptr, *lblGap = nullptr,
                          *lblLeader = nullptr, *lblJCard = nullptr;
    // Third row: the level, its target, the tone and the leader's tone; fourth: the sides
    // rendered as wave files, the run's side files, and how far the gains are measured.
    widgets::TRotateLabel *lblLevel = nullptr, *lblTarget = nullptr, *lblTone = nullptr,
                          *lblLeaderTone = nullptr;
    widgets::TRotateLabel *lblRender = nullptr, *lblSaveSides = nullptr, *lblGains = nullptr;
    TTransButton* btnHide = nullptr;

protected:
    void LoadSettings() override;
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ShowWork() override;
    void FormResize() override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCassList* List(int index) const;
    // The plan shown in the three lists, keeping each list's selected row.
    void ShowPlan();
    void LayoutLists();
    void BarMoved();
    void LengthClick(widgets::TRotateLabel* label);
    void SpecialClick();
    // Marks a label chosen and the others not; the special label's caption follows.
    void MarkChosen(widgets::TRotateLabel* label);
    widgets::TRotateLabel* LabelForLength() const;
    void FitClick(cassette::TFit fit);
    void MarkFit();
    // Asks for the gap or the leader in seconds; a change places the tracks again.
    void SpacingClick(bool gap);
    void ShowSpacing();
    void JCardClick();
    void LevelClick();
    void TargetClick();
    void LeaderToneClick();
    void RenderClick();
    void SaveSidesClick();
    void ShowSound();
    // The gains shown beside the tracks on the tape, and how far they are measured.
    void ShowGains();
    // The measure follows the plan: its source, the tracks on the tape.
    void FollowPlan();
    void RenderEnded(const cassette::TRenderResult& result);
    void StartPendingRender();

    cassette::TPlan FPlan;
    int FSideLength = cassette::DefaultSideMinutes;
    bool FSpecialInForce = false;
    cassette::TFit FFit = cassette::TFit::Order;
    int FGap = cassette::DefaultGap;
    int FLeader = cassette::DefaultLeader;
    // Heights of the side 1 and side 2 panels, the places of the two bars; -1 until known.
    int FHeight1 = -1, FHeight2 = -1;
    // The lists were laid out in a window on the screen, so their heights are real.
    bool FLaidOut = false;

    cassette::TLevelMode FLevelMode = cassette::DefaultLevelMode;
    int FTarget = cassette::DefaultTarget;
    int FToneSeconds = 0;
    bool FSaveSides = false;
    cassette::TAlbums FAlbums;
    std::unique_ptr<cassette::TLevelMeasurer> FMeasurer;
    std::unique_ptr<cassette::TTonePlayer> FTone;
    std::unique_ptr<cassette::TRenderJob> FRender;
    QString FRenderFolder; // the folder of a render waiting for the gains
    bool FRenderWaits = false;
};

extern TfrmCass* frmCass;
