#pragma once

#include <QListWidget>

#include "app/ToolForm.h"
#include "cassette/CassPlan.h"

namespace widgets {
class TGrabBar;
class TPanel;
class TRotateLabel;
} // namespace widgets

class TfrmCass;

// One of the planner's three lists: each item carries its track number (Qt::UserRole), and
// an item dragged from any of the three may be dropped on it.
class TCassList : public QListWidget {
    Q_OBJECT
public:
    TCassList(TfrmCass* owner, int index, QWidget* parent);
    int Index() const { return FIndex; }
    // What a drag of the planner carries: the number of the list it left.
    static const QString MimeType;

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
};

extern TfrmCass* frmCass;
