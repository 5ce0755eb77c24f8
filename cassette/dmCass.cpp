/*
 * Runs the cassette planner window: three lists (side 1, side 2 and the tracks left over) drawn
 * from one plan, with labels for the tape's length, spacing, loudness, tone and side files. A
 * change goes to the plan or a setting first, then Distribute() shares the tracks out again and
 * ShowPlan() redraws the lists. ShowPlan() also calls FollowPlan(), which gives the measurer its
 * source and tracks; its signals come back to ShowGains(), and to StartPendingRender() when a
 * render waits for the measures. While a run is on, ApplyRunState() disables the controls, holds
 * the measurer and stops the tone.
 */
#include "cassette/dmCass.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/Frame.h"
#include "app/PlanOfWindows.h"
#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/BestFit.h"
#include "cassette/LevelMeasurer.h"
#include "cassette/RenderJob.h"
#include "cassette/Tone.h"
#include "cassette/TrackSource.h"
#include "cassette/dmJCard.h"
#include "cd/CompactDisc.h"
#include "cd/dmCD.h"
#include "files/AudioDecoder.h"
#include "files/dmFiles.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/SectorSource.h"
#include "widgets/GrabBar.h"
#include "widgets/MarsCaption.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

TfrmCass* frmCass = nullptr;

namespace {

constexpr int HandCursor = 1;
constexpr int MarkWidth = 24;
constexpr int ItemHeight = 16;
// A side shorter than this many rows is no place a user chose to keep: a stored height
// below it comes from a window that was never laid out, or is too cramped to use.
constexpr int LeastRows = 3;
// The bottom panel holds five rows: the tape lengths, the time free on each side under
// them, the commands, the tape's sound, and its sides as files; the hide button stays at the
// right of the first.
constexpr int BottomHeight = 96;
constexpr int LengthRowY = 8;
constexpr int FreeRowY = 27;
constexpr int CommandRowY = 43;
constexpr int SoundRowY = 59;
constexpr int SidesRowY = 75;

// A stored panel height, or -1 (a third of the lists' area) when it is absent or too small.
int StoredHeight(int height) {
    // The limit is 3 rows of 16 pixels: a stored 40 gives -1, a stored 48 is kept.
    return height >= LeastRows * ItemHeight ? height : -1;
}

QFont Arial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

// A list item with its gain at the right, its name cut short before it.
class TGainDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row is drawn in two parts, the base delegate painting the name in a narrowed rectangle
    // and the gain following at the right edge. An item without a gain is painted whole by the
    // base delegate.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString gain = index.data(TCassList::GainRole).toString();
        if (gain.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int width = option.fontMetrics.horizontalAdvance(gain) + 6;
        const bool selected = option.state & QStyle::State_Selected;
        // The base delegate gets the narrowed rectangle below, so the highlight behind the gain
        // has to be filled here, and before the name, or it would cover it.
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        QStyleOptionViewItem name(option);
        name.rect.setRight(option.rect.right() - width);
        QStyledItemDelegate::paint(painter, name, index);
        // The base delegate shares this painter, so the pen set for the gain is put back before
        // the next row is drawn.
        painter->save();
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                          gain);
        painter->restore();
    }
};

// The list a drag of the planner left, or -1 when the drag is not one of ours.
int DragSource(const QMimeData* data) {
    if (!data || !data->hasFormat(TCassList::MimeType)) return -1;
    bool ok = false;
    const int index = QString::fromLatin1(data->data(TCassList::MimeType)).toInt(&ok);
    // The range matters as much as the number: List() takes any index other than 0 and 1 as the
    // third list, so a stray value would act on that one.
    return ok && index >= 0 && index <= 2 ? index : -1;
}

} // namespace

const QString TCassList::MimeType = QStringLiteral("application/x-corvelle-cassette-track");

TCassList::TCassList(TfrmCass* owner, int index, QWidget* parent)
    : QListWidget(parent), FOwner(owner), FIndex(index) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setFont(Arial(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, widgets::SystemColor(widgets::SysColor::InfoBk));
    pal.setColor(QPalette::Text, widgets::SystemColor(widgets::SysColor::ActiveCaption));
    setPalette(pal);
    // The list is the delegate's parent and deletes it; a view does not take ownership of its
    // delegate by itself.
    setItemDelegate(new TGainDelegate(this));
}

// Just the number of the source list travels with the drag. Which item is meant is read from that
// list's selection when DropItem() runs.
void TCassList::startDrag(Qt::DropActions) {
    if (!currentItem()) return;
    auto* data = new QMimeData;
    data->setData(MimeType, QByteArray::number(FIndex));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The drop itself moves the item in the plan: the source list is never cleared here.
    drag->exec(Qt::MoveAction);
}

void TCassList::dragEnterEvent(QDragEnterEvent* event) {
    if (DragSource(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCassList::dragMoveEvent(QDragMoveEvent* event) {
    if (DragSource(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, so Qt adds no item of its own. The lists change when the owner
// redraws them from the plan.
void TCassList::dropEvent(QDropEvent* event) {
    const int source = DragSource(event->mimeData());
    if (source < 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FOwner->DropItem(source, FIndex, event->position().toPoint());
}

// The order counts: LoadSettings() writes to the labels, so they are made before it, and
// Synchronise() and Distribute() need the length, fit and spacing it reads. The measurer and the
// render job are made before the first ShowPlan() can ask for gains.
TfrmCass::TfrmCass()
    : TToolForm({"frmCass", QStringLiteral(" Cassette"), 0, 600, QStringLiteral("Cassette Form"),
                 QSize(380, 400), "btnHide", 1, false}) {
    frmCass = this;
    btnHide = HideButton();
    CaptionBar()->SetInactiveBeginColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    setFont(Arial(11));

    pnlLists = new widgets::TPanel(Client());
    pnlLists->setObjectName(QStringLiteral("pnlLists"));
    pnlLists->SetBevelOuter(widgets::bvLowered);
    pnlLists->SetAlign(widgets::alClient);

    // Makes one list with its mark and hands both back through the reference parameters, so that
    // the members are set before LayoutLists() uses them. The index is the list's place in
    // FPlan.Lists.
    auto side = [this](const char* name, const char* markName, const QString& mark, int index,
                       widgets::TRotateLabel*& label, TCassList*& list) {
        auto* panel = new widgets::TPanel(pnlLists);
        panel->setObjectName(QLatin1String(name));
        panel->SetBevelOuter(widgets::bvNone);
        label = new widgets::TRotateLabel(panel);
        label->setObjectName(QLatin1String(markName));
        label->SetEscapement(0);
        label->SetTextStyle(widgets::tsRecessed);
        label->setFont(Arial(20));
        label->SetCaption(mark);
        label->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(0, 0, MarkWidth, 40);
        list = new TCassList(this, index, panel);
        list->setObjectName(QStringLiteral("listSide%1").arg(index + 1));
        return panel;
    };
    pnlSide1 = side("pnlSide1", "lblMark1", QStringLiteral("1"), 0, lblMark1, listSide1);
    pnlSide2 = side("pnlSide2", "lblMark2", QStringLiteral("2"), 1, lblMark2, listSide2);
    pnlSide3 = side("pnlSide3", "lblMark3", QStringLiteral("+"), 2, lblMark3, listSide3);
    GrabBar1 = new widgets::TGrabBar(pnlLists);
    GrabBar1->setObjectName(QStringLiteral("GrabBar1"));
    GrabBar1->Join(pnlSide1, pnlSide2);
    GrabBar2 = new widgets::TGrabBar(pnlLists);
    GrabBar2->setObjectName(QStringLiteral("GrabBar2"));
    GrabBar2->Join(pnlSide2, pnlSide3);
    GrabBar1->OnMoved = [this] { BarMoved(); };
    GrabBar2->OnMoved = [this] { BarMoved(); };

    // Makes any clickable label of the bottom panel. Its click goes to LengthClick() at first; the
    // helpers for the other rows replace that. The tag is the minutes of one side, so C90 carries
    // 45.
    auto length = [this](const char* name, const QString& caption, int tag, int y = LengthRowY) {
        auto* label = new widgets::TRotateLabel(pnlBottom);
        label->setObjectName(QLatin1String(name));
        label->SetEscapement(0);
        label->setFont(Arial(13));
        label->SetAutoSize(true);
        label->SetCaption(caption);
        label->SetTag(tag);
        // Lit under the pointer, as a chosen label is drawn.
        label->SetHotFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
        label->move(8, y);
        label->OnClick = [this, label] { LengthClick(label); };
        label->installEventFilter(this);
        return label;
    };
    lbl60 = length("lbl60", QStringLiteral("C60"), 30);
    lbl90 = length("lbl90", QStringLiteral("C90"), 45);
    lbl120 = length("lbl120", QStringLiteral("C120"), 60);
    // Its tag of 0 is a placeholder: MarkChosen() puts the side length in force there, and
    // LengthClick() opens the prompt for this label without reading the tag.
    lblSpecial = length("lblSpecial", QStringLiteral("special"), 0);
    lblFree = new widgets::TRotateLabel(pnlBottom);
    lblFree->setObjectName(QStringLiteral("lblFree"));
    lblFree->SetEscapement(0);
    lblFree->setFont(Arial(11));
    lblFree->SetAutoSize(true);
    lblFree->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    lblFree->move(10, FreeRowY);
    auto command = [&](const char* name, const QString& caption, std::function<void()> click) {
        widgets::TRotateLabel* label = length(name, caption, 0, CommandRowY);
        label->OnClick = std::move(click);
        return label;
    };
    lblOrder = command("lblOrder", QStringLiteral("list order"),
                       [this] { FitClick(cassette::TFit::Order); });
    lblBest =
        command("lblBest", QStringLiteral("best fit"), [this] { FitClick(cassette::TFit::Best); });
    // The caption stays empty until ShowSpacing() writes the seconds into it, at the end of
    // LoadSettings().
    lblGap = command("lblGap", QString(), [this] { SpacingClick(true); });
    lblLeader = command("lblLeader", QString(), [this] { SpacingClick(false); });
    lblJCard = command("lblJCard", QStringLiteral("J-card"), [this] { JCardClick(); });
    auto row = [&](int y, const char* name, std::function<void()> click) {
        widgets::TRotateLabel* label = length(name, QString(), 0, y);
        label->OnClick = std::move(click);
        return label;
    };
    lblLevel = row(SoundRowY, "lblLevel", [this] { LevelClick(); });
    lblTarget = row(SoundRowY, "lblTarget", [this] { TargetClick(); });
    lblTone = row(SoundRowY, "lblTone", [this] { PlayTone(!TonePlaying()); });
    lblLeaderTone = row(SoundRowY, "lblLeaderTone", [this] { LeaderToneClick(); });
    lblRender = row(SidesRowY, "lblRender", [this] { RenderClick(); });
    lblSaveSides = row(SidesRowY, "lblSaveSides", [this] { SaveSidesClick(); });
    lblSaveSides->SetCaption(QStringLiteral("side files with the run"));
    lblGains = new widgets::TRotateLabel(pnlBottom);
    lblGains->setObjectName(QStringLiteral("lblGains"));
    lblGains->SetEscapement(0);
    lblGains->setFont(Arial(11));
    lblGains->SetAutoSize(true);
    lblGains->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    for (widgets::TRotateLabel* l :
         {lblGap, lblLeader, lblJCard, lblLevel, lblTarget, lblTone, lblLeaderTone, lblRender}) {
        l->SetTextStyle(widgets::tsRaised);
        l->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnFace));
    }

    // Both signals of progress lead to ShowGains(), which works the gains out anew from what is
    // known so far, so it does not matter which track was finished.
    FMeasurer = std::make_unique<cassette::TLevelMeasurer>();
    connect(FMeasurer.get(), &cassette::TLevelMeasurer::Measured, this, [this] { ShowGains(); });
    connect(FMeasurer.get(), &cassette::TLevelMeasurer::Progressed, this, [this] { ShowGains(); });
    connect(FMeasurer.get(), &cassette::TLevelMeasurer::AllMeasured, this,
            [this] { StartPendingRender(); });
    FRender = std::make_unique<cassette::TRenderJob>();
    connect(FRender.get(), &cassette::TRenderJob::Progressed, this, [this](double fraction) {
        // The fraction is cut, not rounded: 0.999 shows as 99%. The caption's width may change
        // with it, so the row is laid out again.
        lblRender->SetCaption(QStringLiteral("stop sides %1%").arg(int(fraction * 100)));
        FormResize();
    });
    connect(FRender.get(), &cassette::TRenderJob::Finished, this,
            [this](const cassette::TRenderResult& result) { RenderEnded(result); });
    pnlBottom->setGeometry(0, Client()->height() - BottomHeight, Client()->width(), BottomHeight);
    installEventFilter(this);
    Client()->installEventFilter(this);
    pnlBottom->installEventFilter(this);
    // With mouse tracking a widget gets moves while no button is down. eventFilter() needs them to
    // put the arrow back once the pointer leaves a label.
    for (QWidget* w : {static_cast<QWidget*>(this), Client(), static_cast<QWidget*>(pnlBottom)})
        w->setMouseTracking(true);

    // Its smallest size first, so that its place is kept on a screen at the size it will have.
    QueryTrackSize();
    LoadSettings();
    Synchronise();
    Distribute();
}

TfrmCass::~TfrmCass() {
    // The tone and a render stop before the lists they read go.
    FTone.reset();
    FRender.reset();
    FMeasurer.reset();
    // Cleared just when it still points here, so that a window made later keeps its own pointer.
    if (frmCass == this) frmCass = nullptr;
}

// Reads the stored choices, passing each number through its check or a default, and then shows
// them. It lays nothing out in the plan; the constructor calls Distribute() for that.
void TfrmCass::LoadSettings() {
    TSettingsGroup store;
    ReadWindowPlace(SettingsSection, FPlaceName, *this);
    FSideLength = cassette::ValidSideMinutes(
        ReadNumber(SettingsSection, QStringLiteral("Cassette Side"), cassette::DefaultSideMinutes));
    FHeight2 = StoredHeight(ReadNumber(SettingsSection, QStringLiteral("Cassette 2"), -1));
    FHeight1 = StoredHeight(ReadNumber(SettingsSection, QStringLiteral("Cassette 1"), -1));
    // A stored side of 45 belongs to the C90 label and gives false; one of 37 has no label of its
    // own and gives true. SpecialClick() reads this to tell an unchanged answer.
    FSpecialInForce = LabelForLength() == lblSpecial;
    FFit = cassette::FitFromName(
        ReadText(SettingsSection, QStringLiteral("Cassette Fit"), cassette::FitName(FFit)));
    FGap = cassette::ValidGap(
        ReadNumber(SettingsSection, QStringLiteral("Cassette Gap"), cassette::DefaultGap));
    FLeader = cassette::ValidLeader(
        ReadNumber(SettingsSection, QStringLiteral("Cassette Leader"), cassette::DefaultLeader));
    FLevelMode =
        cassette::LevelModeFromName(ReadText(SettingsSection, QStringLiteral("Cassette Loudness"),
                                             cassette::LevelModeName(cassette::DefaultLevelMode)))
            .value_or(cassette::DefaultLevelMode);
    FTarget = cassette::ValidTarget(
        ReadNumber(SettingsSection, QStringLiteral("Cassette Target"), cassette::DefaultTarget));
    // Read after the leader, since FLeader is its upper limit: a stored tone of 10 with a leader
    // of 5 becomes 5.
    FToneSeconds = cassette::ValidToneSeconds(
        ReadNumber(SettingsSection, QStringLiteral("Cassette Tone"), 0), FLeader);
    FSaveSides = ReadFlag(SettingsSection, QStringLiteral("Save Sides As Waves"), false);
    ShowSpacing();
    MarkFit();
    ShowSound();
}

void TfrmCass::SaveSettings() {
    TToolForm::SaveSettings();
    TSettingsGroup store;
    WriteNumber(SettingsSection, QStringLiteral("Cassette Side"), FSideLength);
    WriteText(SettingsSection, QStringLiteral("Cassette Fit"), cassette::FitName(FFit));
    WriteNumber(SettingsSection, QStringLiteral("Cassette Gap"), FGap);
    WriteNumber(SettingsSection, QStringLiteral("Cassette Leader"), FLeader);
    WriteText(SettingsSection, QStringLiteral("Cassette Loudness"),
              cassette::LevelModeName(FLevelMode));
    WriteNumber(SettingsSection, QStringLiteral("Cassette Target"), FTarget);
    WriteNumber(SettingsSection, QStringLiteral("Cassette Tone"), FToneSeconds);
    WriteFlag(SettingsSection, QStringLiteral("Save Sides As Waves"), FSaveSides);
    // The panels of a window that was never laid out still have their first heights, which
    // say nothing of where the bars were: what is stored stays.
    if (!FLaidOut) return;
    // The heights on screen are stored, so thirds that were never dragged come back as fixed
    // heights at the next start. LayoutLists() fits them to the window then.
    WriteNumber(SettingsSection, QStringLiteral("Cassette 1"), pnlSide1->height());
    WriteNumber(SettingsSection, QStringLiteral("Cassette 2"), pnlSide2->height());
}

void TfrmCass::TrackSize(QSize& minimum, QSize&) {
    minimum = QSize(350, 350);
}

void TfrmCass::ShowWork() {
    ApplyRunState();
}

void TfrmCass::FormResize() {
    TToolForm::FormResize();
    // Calls can come before the constructor has made the length labels. lblSpecial is the last of
    // the four, so it stands for them all.
    if (!lblSpecial) return;
    widgets::Realign(Client());
    lbl90->move(lbl60->x() + lbl60->width() + 8, lbl60->y());
    lbl120->move(lbl90->x() + lbl90->width() + 8, lbl60->y());
    lblSpecial->move(lbl120->x() + lbl120->width() + 8, lbl60->y());
    // Places a row from x = 8, each label 8 pixels after the one before, or 16 after the label
    // `wider`, which parts two groups. A first label 40 wide puts the second at 56, or at 64 when
    // the first is `wider`.
    auto lay = [](std::initializer_list<widgets::TRotateLabel*> row, int y,
                  widgets::TRotateLabel* wider) {
        widgets::TRotateLabel* before = nullptr;
        for (widgets::TRotateLabel* l : row) {
            l->move(before ? before->x() + before->width() + (before == wider ? 16 : 8) : 8, y);
            before = l;
        }
    };
    lay({lblOrder, lblBest, lblGap, lblLeader, lblJCard}, CommandRowY, lblBest);
    if (lblLevel) {
        lay({lblLevel, lblTarget, lblTone, lblLeaderTone}, SoundRowY, lblTarget);
        lay({lblRender, lblSaveSides, lblGains}, SidesRowY, lblSaveSides);
    }
    LayoutLists();
}

// Shares the height between the three lists. The first two take their kept heights, or a third of
// the room when that is -1, and are then limited so that the lists below keep their least height;
// the third gets what is left. A room of 300 with nothing kept starts with 100 and 100. The kept
// values themselves are not changed, so a window made small and then large again gets its old
// division back.
void TfrmCass::LayoutLists() {
    const QRect inner = pnlLists->ClientRect();
    const int bars = 2 * widgets::TGrabBar::Thickness;
    const int room = std::max(0, inner.height() - bars);
    const int least = widgets::TGrabBar::MinPanelHeight;
    int h1 = FHeight1 >= 0 ? FHeight1 : room / 3;
    int h2 = FHeight2 >= 0 ? FHeight2 : room / 3;
    // The inner min and max keep the lower bound no higher than the upper one in a very low
    // window, as std::clamp requires. There the first list takes the room and the others shrink
    // towards 0.
    h1 = std::clamp(h1, std::min(least, room), std::max(std::min(least, room), room - 2 * least));
    h2 = std::clamp(h2, std::min(least, room - h1),
                    std::max(std::min(least, room - h1), room - h1 - least));
    int y = inner.top();
    pnlSide1->setGeometry(inner.left(), y, inner.width(), h1);
    y += h1;
    GrabBar1->setGeometry(inner.left(), y, inner.width(), widgets::TGrabBar::Thickness);
    y += widgets::TGrabBar::Thickness;
    pnlSide2->setGeometry(inner.left(), y, inner.width(), h2);
    y += h2;
    GrabBar2->setGeometry(inner.left(), y, inner.width(), widgets::TGrabBar::Thickness);
    y += widgets::TGrabBar::Thickness;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The max
    // turns a negative height in a low window into 0.
    pnlSide3->setGeometry(inner.left(), y, inner.width(), std::max(0, inner.bottom() + 1 - y));
    for (TCassList* list : {listSide1, listSide2, listSide3}) {
        QWidget* panel = list->parentWidget();
        list->setGeometry(MarkWidth, 0, std::max(0, panel->width() - MarkWidth), panel->height());
    }
    // A layout made before the window is shown does not count, for its size may not be the user's.
    // SaveSettings() stores the list heights once this is set.
    if (isVisible()) FLaidOut = true;
}

// The bar has already resized its panels. Their heights become the wanted ones, and the new layout
// brings them back within the limits.
void TfrmCass::BarMoved() {
    FHeight1 = pnlSide1->height();
    FHeight2 = pnlSide2->height();
    LayoutLists();
}

TCassList* TfrmCass::List(int index) const {
    return index == 0 ? listSide1 : index == 1 ? listSide2 : listSide3;
}

// Redraws the lists from FPlan, which holds the truth; the widgets are just a view of it. The
// current row is kept by its number, not by its track, so after a move another track may be
// current. All earlier item pointers are dead after this.
void TfrmCass::ShowPlan() {
    for (int i = 0; i < 3; ++i) {
        TCassList* list = List(i);
        const int row = list->currentRow();
        list->clear();
        for (const cassette::TPlanItem& item : FPlan.Lists[i]) {
            auto* entry = new QListWidgetItem(item.Text, list);
            // ShowGains() finds the item's gain by this track number, since the row says nothing
            // about the track.
            entry->setData(Qt::UserRole, item.Track);
            entry->setSizeHint(QSize(0, ItemHeight));
        }
        if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    }
    if (frmJCard) frmJCard->PlanChanged();
    // Comes before ShowGains(): it brings the source key and the albums up to date, and Gains()
    // works from both.
    FollowPlan();
    ShowGains();
}

// Matches the plan to the source's present tracks and redraws when that changed something. It does
// not share the tracks out over the sides; a caller that wants this calls Distribute() after it.
void TfrmCass::Synchronise() {
    if (!frmCD || !dmData) return;
    // The tracks of the source a run would play: the disc's, or the audio files'.
    if (cassette::Synchronise(FPlan, dmData->SourceReady(), dmData->SourceNames())) ShowPlan();
}

std::vector<qint64> TfrmCass::Lengths() {
    return dmData ? dmData->SourceLengths() : std::vector<qint64>();
}

QString TfrmCass::AlbumTitle() {
    // Files have no album of their own; the disc in the drive is not theirs.
    if (!frmCD || (frmMain && frmMain->cbSrcFiles->isChecked())) return {};
    const discinfo::AlbumData& album = frmCD->Album();
    // Artist and title are joined by a dash when both are known. With one of them, that one stands
    // alone, and with neither the result is empty.
    if (!album.Artist.isEmpty() && !album.Title.isEmpty())
        return album.Artist + QStringLiteral(" \u2013 ") + album.Title;
    return album.Title.isEmpty() ? album.Artist : album.Title;
}

// Lays the tracks out again by the fit, side length and spacing in force, then shows the lists,
// their hints and the time left free. When there is no result, the hints and the free time also
// keep their last values.
void TfrmCass::Distribute() {
    if (!dmData) return;
    const std::vector<qint64> lengths = Lengths();
    // Without the lengths of every listed track (the disc is gone) the plan stays as it is.
    const auto result = FFit == cassette::TFit::Best
                            ? cassette::BestFit(FPlan, lengths, FSideLength, Spacing())
                            : cassette::Distribute(FPlan, lengths, FSideLength, Spacing());
    if (!result) return;
    ShowPlan();
    const QStringList hints = result->Hints();
    for (int i = 0; i < 3; ++i)
        List(i)->setToolTip(hints[i]);
    lblFree->SetCaption(result->FreeText());
}

// Starts the plan afresh, dropping the user's order. The lists are emptied on screen too before
// Synchronise() fills the plan from the source.
void TfrmCass::Rebuild() {
    for (cassette::TPlanList& list : FPlan.Lists)
        list.clear();
    ShowPlan();
    Synchronise();
    Distribute();
}

// Moves the selected item of one list to the place under the pointer in another, or in the same
// one. Both row numbers are taken before the plan changes, because ShowPlan() deletes the items
// they come from.
void TfrmCass::DropItem(int source, int target, const QPoint& p) {
    TCassList* from = List(source);
    TCassList* to = List(target);
    // The dragged item is the source list's selected one; no selection, no drop.
    const QList<QListWidgetItem*> selected = from->selectedItems();
    if (selected.isEmpty()) return;
    const int sourceIndex = from->row(selected.first());
    QListWidgetItem* under = to->itemAt(p);
    // -1 means that the drop fell on no item, such as the empty space below the last row.
    const int targetIndex = under ? to->row(under) : -1;
    // The user's word on the order: a best-fit plan becomes one in the dragged lists' order.
    if (FFit == cassette::TFit::Best) {
        FFit = cassette::TFit::Order;
        MarkFit();
    }
    if (cassette::Drop(FPlan, source, sourceIndex, target, targetIndex)) {
        Distribute();
    } else {
        // A refused move leaves the times as they were, so drawing the lists again is enough and
        // nothing is shared out anew.
        ShowPlan();
    }
    // Each drag starts from a fresh selection.
    for (int i = 0; i < 3; ++i)
        List(i)->clearSelection();
}

// Brings the controls in line with the state of the run, whether it began or ended, so it may be
// called at any time. The J-card label is left out and stays usable during a run.
void TfrmCass::ApplyRunState() {
    const bool idle = !(dmData && dmData->Running());
    // A copy reads the source: the measure waits for it, and the tone gives way to the run.
    if (FMeasurer) FMeasurer->Hold(!idle);
    if (!idle) PlayTone(false);
    for (widgets::TRotateLabel* l :
         {lblLevel, lblTarget, lblTone, lblLeaderTone, lblRender, lblSaveSides})
        if (l) l->setEnabled(idle);
    for (QWidget* w : {static_cast<QWidget*>(listSide1), static_cast<QWidget*>(listSide2),
                       static_cast<QWidget*>(listSide3), static_cast<QWidget*>(lbl60),
                       static_cast<QWidget*>(lbl90), static_cast<QWidget*>(lbl120),
                       static_cast<QWidget*>(lblSpecial), static_cast<QWidget*>(lblOrder),
                       static_cast<QWidget*>(lblBest), static_cast<QWidget*>(lblGap),
                       static_cast<QWidget*>(lblLeader)})
        w->setEnabled(idle);
    // Done last, so that the length labels get their marks again after being enabled or disabled.
    MarkChosen(LabelForLength());
}

// Works on the minutes of one side, not of the whole cassette: 45 gives the C90 label, and 50
// falls to the special one.
widgets::TRotateLabel* TfrmCass::LabelForLength() const {
    switch (FSideLength) {
    case 30:
        return lbl60;
    case 45:
        return lbl90;
    case 60:
        return lbl120;
    default:
        return lblSpecial;
    }
}

void TfrmCass::MarkChosen(widgets::TRotateLabel* label) {
    if (label == lblSpecial) {
        // The tag holds one side and the caption the whole cassette, so a side of 50 reads
        // "Special C100".
        lblSpecial->SetTag(FSideLength);
        lblSpecial->SetCaption(QStringLiteral("Special C%1").arg(2 * FSideLength));
    }
    FSpecialInForce = label == lblSpecial;
    for (widgets::TRotateLabel* l : {lbl60, lbl90, lbl120, lblSpecial}) {
        const bool chosen = l == label;
        l->SetTextStyle(chosen ? widgets::tsRecessed : widgets::tsRaised);
        l->SetFontColor(widgets::SystemColor(chosen ? widgets::SysColor::ActiveCaption
                                                    : widgets::SysColor::BtnFace));
    }
    // The special label's caption may have changed its width, so the rows are laid out again.
    FormResize();
}

// Takes the length from the label's tag, marks it and lays the plan out again. The special label
// opens its prompt instead, even when it is already chosen, so that another length can be typed.
void TfrmCass::LengthClick(widgets::TRotateLabel* label) {
    if (dmData && dmData->Running()) return;
    if (label == lblSpecial) {
        SpecialClick();
        return;
    }
    if (LabelForLength() == label && label->TextStyle() == widgets::tsRecessed) return;
    FSideLength = label->Tag();
    // A standard length is now in force, so the number of the earlier special cassette goes from
    // the caption. MarkChosen() does not touch it for a standard label.
    lblSpecial->SetCaption(QStringLiteral("Special"));
    MarkChosen(label);
    Distribute();
}

// Asks for the total length and sorts the answer: a standard total acts like a click on its label,
// any other becomes the special length. A cancelled prompt or an answer that is no length changes
// nothing.
void TfrmCass::SpecialClick() {
    // The main window's staying on top is suspended while the prompt is open. It is restored
    // straight after, before the returns below, so that a cancelled prompt restores it too.
    const bool was = SuspendStayOnTop(frmMain);
    // The prompt speaks of the whole cassette while FSideLength is one side: 45 is offered as 90.
    // The same string brings the answer back.
    QString answer = QString::number(2 * FSideLength);
    const bool ok = platform::Platform::Get().Dialog().InputQuery(
        QStringLiteral("Cassette Length"),
        QStringLiteral("Enter the total length of your cassette\n"
                       "(60, 90 or 120, or another such as 46, 54, 64, 74, 100 or 110\n"
                       "for a C46, C54, C64, C74, C100 or C110)"),
        answer);
    RestoreStayOnTop(frmMain, was);
    if (!ok) return;
    const std::optional<int> side = cassette::SideFromTotalAnswer(answer);
    if (!side) return;
    const int total = answer.trimmed().toInt();
    if (total == 60 || total == 90 || total == 120) {
        // As a click on the standard label: nothing when it is already chosen.
        LengthClick(total == 60 ? lbl60 : total == 90 ? lbl90 : lbl120);
        return;
    }
    // The same special length again leaves the plan alone. FSpecialInForce is part of the test, so
    // the length counts as unchanged just when the special label was the one marked.
    if (FSpecialInForce && FSideLength == *side) return;
    FSideLength = *side;
    MarkChosen(lblSpecial);
    Distribute();
}

void TfrmCass::MarkFit() {
    for (widgets::TRotateLabel* l : {lblOrder, lblBest}) {
        // Both comparisons give a bool, and a label is chosen when they agree: lblBest when the
        // fit is Best, lblOrder when it is not.
        const bool chosen = (l == lblBest) == (FFit == cassette::TFit::Best);
        l->SetTextStyle(chosen ? widgets::tsRecessed : widgets::tsRaised);
        l->SetFontColor(widgets::SystemColor(chosen ? widgets::SysColor::ActiveCaption
                                                    : widgets::SysColor::BtnFace));
    }
}

// A click on the fit in force does nothing. A drag may have turned best fit into list order
// before, so lblBest can then be clicked to fit the plan again.
void TfrmCass::FitClick(cassette::TFit fit) {
    if ((dmData && dmData->Running()) || fit == FFit) return;
    FFit = fit;
    MarkFit();
    Distribute();
}

void TfrmCass::ShowSpacing() {
    lblGap->SetCaption(QStringLiteral("gap %1 s").arg(FGap));
    lblLeader->SetCaption(QStringLiteral("leader %1 s").arg(FLeader));
    // The numbers change the width of the captions, so the labels after them have to move.
    if (lblSpecial) FormResize();
}

// Serves both prompts: true asks for the gap between tracks, false for the leader of each side. An
// answer that is out of range, or equal to the present value, leaves everything as it is.
void TfrmCass::SpacingClick(bool gap) {
    if (dmData && dmData->Running()) return;
    const bool was = SuspendStayOnTop(frmMain);
    QString answer = QString::number(gap ? FGap : FLeader);
    const bool ok = platform::Platform::Get().Dialog().InputQuery(
        gap ? QStringLiteral("Cassette Gap") : QStringLiteral("Cassette Leader"),
        gap ? QStringLiteral("Enter the silence between two tracks in seconds (0 to %1)")
                  .arg(cassette::MaxGap)
            : QStringLiteral("Enter the silence at the start of each side in seconds (0 to %1)")
                  .arg(cassette::MaxLeader),
        answer);
    RestoreStayOnTop(frmMain, was);
    if (!ok) return;
    const std::optional<int> seconds =
        cassette::SecondsFromAnswer(answer, gap ? cassette::MaxGap : cassette::MaxLeader);
    if (!seconds || *seconds == (gap ? FGap : FLeader)) return;
    (gap ? FGap : FLeader) = *seconds;
    // The tone is part of the leader.
    FToneSeconds = cassette::ValidToneSeconds(FToneSeconds, FLeader);
    // Shortening the leader may have shortened the tone as well: a tone of 6 under a new leader of
    // 4 becomes 4. So both rows of captions are refreshed before the plan is laid out with the new
    // spacing.
    ShowSpacing();
    ShowSound();
    Distribute();
}

void TfrmCass::JCardClick() {
    if (!frmJCard) return;
    frmJCard->ShowCard();
}

// The source may have changed while another window was in front, so the plan is checked when this
// one becomes active.
void TfrmCass::changeEvent(QEvent* event) {
    TToolForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Synchronise();
}

// Sets the hand over the clickable labels and the arrow elsewhere. The event still goes on to the
// base class, so the widget handles the move as usual.
bool TfrmCass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        // While the application shows the wait cursor, no widget's cursor is changed.
        const QCursor* screen = QApplication::overrideCursor();
        if (!(screen && screen->shape() == Qt::WaitCursor)) {
            auto* w = static_cast<QWidget*>(watched);
            const bool label = w == lbl60 || w == lbl90 || w == lbl120 || w == lblSpecial ||
                               w == lblOrder || w == lblBest || w == lblGap || w == lblLeader ||
                               w == lblJCard || w == lblLevel || w == lblTarget || w == lblTone ||
                               w == lblLeaderTone || w == lblRender || w == lblSaveSides;
            w->setCursor(label ? widgets::CustomCursor(HandCursor) : QCursor(Qt::ArrowCursor));
        }
    }
    return TToolForm::eventFilter(watched, event);
}

// --- the tape's sound ---

std::unique_ptr<cassette::TTrackSource> TfrmCass::OpenTrackSource(QString* key) {
    // Emptied first, so that every return without a source leaves the key empty. Gains() and
    // ShowGains() take an empty key to mean that nothing can be measured.
    if (key) key->clear();
    if (!dmData) return nullptr;
    if (dmData->FromFiles()) {
        const std::vector<files::FileRow> rows = frmFiles->RunRows();
        if (rows.empty()) return nullptr;
        if (key) {
            *key = QStringLiteral("files");
            // Path, size and time of change together name a file's content, so an edited file
            // gives a new key and is not taken for the one measured before.
            for (const files::FileRow& row : rows)
                *key += QStringLiteral("\n%1|%2|%3")
                            .arg(row.Path)
                            .arg(row.Bytes)
                            .arg(row.Modified.toMSecsSinceEpoch());
        }
        return cassette::ImageTrackSource(files::MakeFilesImage(rows));
    }
    platform::DiscToc toc;
    if (!dmData->CD || !dmData->CD->TableOfContents(toc) || toc.Starts.empty()) return nullptr;
    std::unique_ptr<platform::SectorSource> reader =
        platform::Platform::Get().CD().OpenSectorReader();
    if (!reader) return nullptr;
    if (key) {
        *key = QStringLiteral("disc");
        // Starts of 0 and 15000 with a lead-out of 30000 give "disc 0 15000 30000". Another disc
        // with other track positions gives another key.
        for (qint64 start : toc.Starts)
            *key += QStringLiteral(" %1").arg(start);
        *key += QStringLiteral(" %1").arg(toc.LeadOut);
    }
    return cassette::DiscTrackSource(std::move(reader), toc);
}

// Gives the measurer the source and the tracks that the plan needs now. The key decides what is
// kept: the same key leaves the albums alone, a new one builds them again. ShowPlan() calls this
// at each redraw, so the work for an unchanged source is kept small.
void TfrmCass::FollowPlan() {
    if (!FMeasurer) return;
    if (FLevelMode == cassette::TLevelMode::Off) {
        // With level off no measure is needed. The source and its key stay with the measurer, so
        // turning the level on again finds them.
        FMeasurer->Want({});
        return;
    }
    QString key;
    std::unique_ptr<cassette::TTrackSource> source = OpenTrackSource(&key);
    // Two empty keys also match: there was no source and there still is none, so nothing is set.
    if (key == FMeasurer->SourceKey()) {
        if (source) FMeasurer->SetSource(std::move(source), key);
    } else {
        // The album keys belong to the old source's track numbers and would group the new tracks
        // wrongly.
        FAlbums.clear();
        const int tracks = source ? source->Tracks() : 0;
        if (dmData && dmData->FromFiles()) {
            // Files are one album where their album tags agree.
            const std::vector<files::FileRow> rows = frmFiles->RunRows();
            for (size_t i = 0; i < rows.size(); ++i) {
                // This opens each file on the calling thread, one reason for doing it under a new
                // key and not at each redraw.
                const files::FileTags tags = files::ReadFileTags(rows[i].Path);
                // Rows count from 0 and tracks from 1, so row 0 is track 1.
                FAlbums[int(i) + 1] = cassette::AlbumKey(tags.Album, tags.AlbumArtist);
            }
        } else {
            // A disc is one album.
            for (int track = 1; track <= tracks; ++track)
                FAlbums[track] = QStringLiteral("disc");
        }
        FMeasurer->SetSource(std::move(source), key);
    }
    // Follows the source in both branches, for the track numbers have a meaning just within it. A
    // move between the lists changes them even when the source stays.
    FMeasurer->Want(cassette::TapeTracks(FPlan));
}

// For changes that leave the lists themselves as they are, such as a new level mode, so ShowPlan()
// is not needed.
void TfrmCass::MeasureLevels() {
    FollowPlan();
    ShowGains();
}

// Works the gains out anew at each call and stores none, so they follow a change of plan, mode,
// target or measure at once. A source that cannot be measured is treated as level off: each track
// gets 0 dB and none is missing, so a render need not wait.
std::map<int, cassette::TTrackGain> TfrmCass::Gains() const {
    static const std::map<int, cassette::TTrackLoudness> none;
    // A source that cannot be read apart from its plays cannot be measured: its tracks play as
    // they are.
    const bool measurable = FMeasurer && !FMeasurer->SourceKey().isEmpty();
    return cassette::TapeGains(FPlan, measurable ? FMeasurer->Known() : none, FAlbums,
                               measurable ? FLevelMode : cassette::TLevelMode::Off, FTarget);
}

bool TfrmCass::GainsKnown() const {
    // TapeGains() leaves out a track whose gain is not known yet, so the counts agree once all are
    // known. On a tape with 12 tracks of one disc in album mode, 11 measured tracks still give no
    // gain, and 0 is not 12. An empty tape counts as known.
    return Gains().size() == cassette::TapeTracks(FPlan).size();
}

// Writes each gain beside its track, with a tip that explains it, and the state of the measuring
// into lblGains. It may be called at any time, since it reads the present state and keeps nothing
// from the last call.
void TfrmCass::ShowGains() {
    if (!lblGains) return;
    const bool measurable = FMeasurer && !FMeasurer->SourceKey().isEmpty();
    const bool off = FLevelMode == cassette::TLevelMode::Off || !measurable;
    const std::map<int, cassette::TTrackGain> gains = Gains();
    for (int i = 0; i < 3; ++i) {
        TCassList* list = List(i);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const int track = item->data(Qt::UserRole).toInt();
            const auto gain = gains.find(track);
            QString text, tip;
            // The third list holds the tracks that are not on the tape, so its items show no gain.
            if (!off && i < 2 && gain != gains.end()) {
                const cassette::TTrackLoudness* loudness = FMeasurer->Loudness(track);
                text = cassette::GainText(gain->second.Db);
                // Tested before the gain: a failed measure comes with 0 dB, and showing that
                // number would pass for a measured result.
                if (loudness && !loudness->Failure.isEmpty()) {
                    text = QStringLiteral("?");
                    tip = QStringLiteral("Not measured: %1").arg(loudness->Failure);
                } else if (gain->second.Held) {
                    text += QStringLiteral(" peak");
                    tip = QStringLiteral("Played at %1, held so that its peak stays below "
                                         "-1 dBTP")
                              .arg(cassette::GainText(gain->second.Db));
                } else {
                    tip = QStringLiteral("Played at %1").arg(cassette::GainText(gain->second.Db));
                }
            }
            // An empty value is stored too, to wipe the gain of an earlier call. TGainDelegate
            // then paints the plain row.
            item->setData(TCassList::GainRole, text.isEmpty() ? QVariant() : QVariant(text));
            item->setData(Qt::ToolTipRole, tip.isEmpty() ? QVariant() : QVariant(tip));
        }
    }
    // Stays empty when the level is off, the tape is empty or all gains are known, which clears
    // the text of a finished measure.
    QString state;
    if (FLevelMode != cassette::TLevelMode::Off && !measurable &&
        !cassette::TapeTracks(FPlan).empty())
        state = QStringLiteral("not measured: played as they are");
    else if (!off && !GainsKnown())
        state = QStringLiteral("measuring %1%").arg(int(FMeasurer->Progress() * 100));
    // Progress can be reported often, so the rows are laid out again just when the text really
    // changes.
    if (state != lblGains->Caption()) {
        lblGains->SetCaption(state);
        FormResize();
    }
}

void TfrmCass::ShowSound() {
    // PlayTone() and others may lead here before the sound row is made.
    if (!lblLevel) return;
    lblLevel->SetCaption(QStringLiteral("level %1").arg(cassette::LevelModeName(FLevelMode)));
    lblTarget->SetCaption(QStringLiteral("target %1 LUFS").arg(FTarget));
    lblTone->SetCaption(TonePlaying() ? QStringLiteral("stop tone") : QStringLiteral("tone"));
    lblLeaderTone->SetCaption(QStringLiteral("leader tone %1 s").arg(FToneSeconds));
    // During a render this caption shows its progress and is left to the render's own code. Once
    // Rendering() is false, this line brings back the normal text.
    if (!Rendering()) lblRender->SetCaption(QStringLiteral("render sides"));
    lblSaveSides->SetTextStyle(FSaveSides ? widgets::tsRecessed : widgets::tsRaised);
    lblSaveSides->SetFontColor(widgets::SystemColor(FSaveSides ? widgets::SysColor::ActiveCaption
                                                               : widgets::SysColor::BtnFace));
    FormResize();
}

// Each click goes one step round: off, track, album and off again. The measures are asked for
// after the change, because FollowPlan() wants no tracks while the mode is off.
void TfrmCass::LevelClick() {
    if (dmData && dmData->Running()) return;
    switch (FLevelMode) {
    case cassette::TLevelMode::Off:
        FLevelMode = cassette::TLevelMode::Track;
        break;
    case cassette::TLevelMode::Track:
        FLevelMode = cassette::TLevelMode::Album;
        break;
    case cassette::TLevelMode::Album:
        FLevelMode = cassette::TLevelMode::Off;
        break;
    }
    ShowSound();
    MeasureLevels();
}

void TfrmCass::TargetClick() {
    if (dmData && dmData->Running()) return;
    const bool was = SuspendStayOnTop(frmMain);
    QString answer = QString::number(FTarget);
    const bool ok = platform::Platform::Get().Dialog().InputQuery(
        QStringLiteral("Cassette Target"),
        QStringLiteral("Enter the loudness of the tape in LUFS (%1 to %2)")
            .arg(cassette::MinTarget)
            .arg(cassette::MaxTarget),
        answer);
    RestoreStayOnTop(frmMain, was);
    if (!ok) return;
    const std::optional<int> target = cassette::TargetFromAnswer(answer);
    if (!target || *target == FTarget) return;
    FTarget = *target;
    // A tone that plays takes the new level.
    if (TonePlaying()) PlayTone(true);
    ShowSound();
    // A new target needs no new measure: Gains() sets the loudness already known against it, so
    // showing the gains again is enough.
    ShowGains();
}

// The upper limit is the leader itself, since the tone takes up its beginning.
void TfrmCass::LeaderToneClick() {
    if (dmData && dmData->Running()) return;
    const bool was = SuspendStayOnTop(frmMain);
    QString answer = QString::number(FToneSeconds);
    const bool ok = platform::Platform::Get().Dialog().InputQuery(
        QStringLiteral("Cassette Tone"),
        QStringLiteral("Enter the seconds of tone at the start of each side's leader (0 to %1)")
            .arg(FLeader),
        answer);
    RestoreStayOnTop(frmMain, was);
    if (!ok) return;
    const std::optional<int> seconds = cassette::SecondsFromAnswer(answer, FLeader);
    if (!seconds) return;
    FToneSeconds = *seconds;
    // The plan is not laid out again: the tone lies within the leader, so the sides stay as long
    // as they were.
    ShowSound();
}

// Also false after the output has failed, as the player clears its flag when its thread ends. So
// the player may exist and not be playing.
bool TfrmCass::TonePlaying() const {
    return FTone && FTone->Playing();
}

void TfrmCass::PlayTone(bool on) {
    if (on) {
        if (dmData && dmData->Running()) return;
        // The sound output as it is now: a device plugged in since is found.
        platform::SoundDevices& sound = platform::Platform::Get().Sound();
        sound.List();
        // The new player is made before the old one goes. The assignment destroys the old one, and
        // its destructor stops its tone and waits for its thread, all before Play() below starts
        // the new tone.
        FTone = std::make_unique<cassette::TTonePlayer>(sound.CreateOutput());
        // Without a number of frames the tone goes on until it is stopped.
        FTone->Play(FTarget);
    } else if (FTone) {
        FTone->Stop();
    }
    // Refreshes the caption, which offers "stop tone" while the tone plays.
    if (lblTone) ShowSound();
}

// A render that waits for its measures counts as well, so a second one cannot be asked for and a
// click on the label calls it off.
bool TfrmCass::Rendering() const {
    return (FRender && FRender->Running()) || FRenderWaits;
}

void TfrmCass::RenderClick() {
    if (Rendering()) {
        // Both forms of render end here: clearing the flag drops one that still waits for the
        // measures, and Stop() ends one that runs.
        FRenderWaits = false;
        FRender->Stop();
        ShowSound();
        return;
    }
    const bool was = SuspendStayOnTop(frmMain);
    const QString folder = platform::Platform::Get().Dialog().BrowseFolder(
        QStringLiteral("Folder for Side A.wav and Side B.wav"), FilesFolderOfWindows());
    RestoreStayOnTop(frmMain, was);
    if (folder.isEmpty()) return;
    RenderSides(folder);
}

// Returns true when the render runs or waits for its measures, false when one is already under
// way, the tape is empty or the start failed. With all gains known it starts within this call;
// otherwise StartPendingRender() starts it on the measurer's signal.
bool TfrmCass::RenderSides(const QString& folder) {
    if (Rendering()) return false;
    if (cassette::TapeTracks(FPlan).empty()) return false;
    FRenderFolder = folder;
    // Set before MeasureLevels(), so that the end of the measuring finds the waiting render
    // however soon it comes.
    FRenderWaits = true;
    MeasureLevels();
    if (!GainsKnown()) {
        lblRender->SetCaption(QStringLiteral("stop sides (measuring)"));
        // The measurer may still be held from a run, and a held one would leave the render
        // waiting.
        FMeasurer->Hold(false);
        FormResize();
        return true;
    }
    StartPendingRender();
    return FRender->Running();
}

// Called when everything is measured, whether or not a render was asked for, and from
// RenderSides() directly. So it updates the gains in any case, and goes on just when a render
// waits and its gains are complete.
void TfrmCass::StartPendingRender() {
    ShowGains();
    if (!FRenderWaits || !GainsKnown()) return;
    // Cleared before the source is opened, so that after a failure Rendering() is false and
    // ShowSound() brings the caption "render sides" back.
    FRenderWaits = false;
    // The render gets a source of its own, because the measurer keeps the one it was given and a
    // source serves one thread at a time.
    std::unique_ptr<cassette::TTrackSource> source = OpenTrackSource();
    if (!source) {
        ShowSound();
        return;
    }
    const cassette::TTapeSound sound{Spacing(), FToneSeconds, FTarget};
    // The plan, gains and settings are handed over as they stand at the start, and the ownership
    // of the source goes with them.
    FRender->Start(FPlan, std::move(source), Gains(), sound, FRenderFolder);
    lblRender->SetCaption(QStringLiteral("stop sides 0%"));
    FormResize();
}

void TfrmCass::RenderEnded(const cassette::TRenderResult& result) {
    ShowSound();
    // The stop was asked for, so no message follows. An error or a finished pair of sides is
    // reported below.
    if (result.Stopped) return;
    const bool was = SuspendStayOnTop(frmMain);
    platform::Dialogs& dialogs = platform::Platform::Get().Dialog();
    if (!result.Error.isEmpty())
        dialogs.Message(platform::MessageKind::Error,
                        QStringLiteral("The sides could not be written: %1").arg(result.Error));
    else
        dialogs.Message(platform::MessageKind::Information,
                        QStringLiteral("The sides are written:\n%1").arg(result.Files.join(u'\n')));
    RestoreStayOnTop(frmMain, was);
}

void TfrmCass::SaveSidesClick() {
    if (dmData && dmData->Running()) return;
    // Changes just the flag and its mark; SaveSettings() stores it with the other choices.
    FSaveSides = !FSaveSides;
    ShowSound();
}
