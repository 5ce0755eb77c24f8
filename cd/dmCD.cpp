#include "cd/dmCD.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <algorithm>

#include "app/DiscLookup.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "cd/CompactDisc.h"
#include "cd/DiscNames.h"
#include "cuesheet/HiddenTrack.h"
#include "platform/Platform.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

using widgets::SysColor;
using widgets::SystemColor;

TfrmCD* frmCD = nullptr;

namespace {

constexpr int HandCursor = 1;
constexpr int NameCol = 2;

// The catalogue keeps the hidden track's name in an item of its own beside the disc's, as
// "Name=<name>"; a blank name leaves the track out.
QString HiddenKeyOf(const QString& discKey) {
    return discKey.isEmpty() ? QString() : discKey + QStringLiteral(" hidden track");
}

std::optional<QString> HiddenNameOf(const QByteArray& item) {
    for (const QByteArray& line : item.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.toLower().startsWith("name=")) return DecodeAnsi(text.mid(5));
    }
    return std::nullopt;
}

QFont ArialPixels(int px) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

// The error of a device command reaches the user as the application's error box; it must
// never leave the Qt event handler that ran the command.
template <class F> void Guarded(F&& command) {
    try {
        command();
    } catch (const EMCIDeviceError& e) {
        platform::Platform::Get().Dialog().ErrorBox(e.Text());
    }
}

} // namespace

TfrmCD::TfrmCD()
    : TToolForm({"frmCD", QStringLiteral(" Disc Player"), 0, 300, QStringLiteral("CD Form"),
                 QSize(420, 300), "btnClose", 7, true}) {
    frmCD = this;
    btnClose = HideButton();
    CreateControls();

    // btnClose already sits 8 pixels from the right; the bottom panel fits around it.
    pnlBottom->resize(pnlBottom->width(), btnClose->height() + 11);
    int left = 8;
    for (widgets::TRotateLabel* label :
         {lblClose, lblClear, lblPlay, lblNext, lblStop, lblOpen, lblLookUp}) {
        label->move(left, label->y());
        left = label->x() + label->width() + 8;
    }
    pnlGauge->resize(pnlGauge->width(), lblTrack->height());
    lblTrack->SetCaption(QString());
    // Its smallest size first, so that its place is kept on a screen at the size it will have.
    QueryTrackSize();
    LoadSettings();

    // Lay the hidden window out as its first showing will, so that the grid has the width
    // of the window's size.
    QResizeEvent layout(size(), size());
    QCoreApplication::sendEvent(this, &layout);
    widgets::Realign(pnlCD);
    gridCD->SetColWidths(NameCol, gridCD->ClientWidth() - 81);
    gridCD->SetRowHeights(0, 18);
    FillGrid();
}

TfrmCD::~TfrmCD() {
    if (frmCD == this) frmCD = nullptr;
}

void TfrmCD::CreateControls() {
    QWidget* client = Client();

    pnlGauge = new widgets::TPanel(client);
    pnlGauge->setObjectName(QStringLiteral("pnlGauge"));
    pnlGauge->SetBevelOuter(widgets::bvNone);
    pnlGauge->setGeometry(0, 0, ClientWidth(), 30);
    pnlGauge->SetAlign(widgets::alTop);

    lblTrack = new widgets::TRotateLabel(pnlGauge);
    lblTrack->setObjectName(QStringLiteral("lblTrack"));
    lblTrack->setFont(ArialPixels(24));
    lblTrack->SetTextStyle(widgets::tsRecessed);
    lblTrack->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTrack->SetTransparent(true);
    lblTrack->SetFontColor(SystemColor(SysColor::BtnFace));
    // As high as its font with any number; as wide as the room left of the gauge.
    lblTrack->SetCaption(QStringLiteral("0"));
    lblTrack->SetAutoSize(false);
    lblTrack->setGeometry(0, 0, 40, lblTrack->sizeHint().height());

    barGauge = new QProgressBar(pnlGauge);
    barGauge->setObjectName(QStringLiteral("barGauge"));
    barGauge->setRange(0, 100);
    barGauge->setValue(0);
    barGauge->setTextVisible(false);
    barGauge->setGeometry(46, (lblTrack->height() - 16) / 2, ClientWidth() - 46 - 8, 16);

    pnlCD = new widgets::TPanel(client);
    pnlCD->setObjectName(QStringLiteral("pnlCD"));
    pnlCD->SetBevelOuter(widgets::bvNone);
    pnlCD->SetBorderWidth(8);
    pnlCD->SetAlign(widgets::alClient);

    pnlHidden = new widgets::TPanel(pnlCD);
    pnlHidden->setObjectName(QStringLiteral("pnlHidden"));
    pnlHidden->SetBevelOuter(widgets::bvNone);
    pnlHidden->setGeometry(0, 0, 300, 22);
    pnlHidden->SetAlign(widgets::alTop);
    auto cell = [this](const char* name) {
        auto* label = new QLabel(pnlHidden);
        label->setObjectName(QLatin1String(name));
        label->setFont(ArialPixels(11));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setAutoFillBackground(true);
        QPalette colours = label->palette();
        colours.setColor(QPalette::Window, SystemColor(SysColor::BtnFace));
        colours.setColor(QPalette::WindowText, SystemColor(SysColor::WindowText));
        label->setPalette(colours);
        return label;
    };
    lblHiddenNo = cell("lblHiddenNo");
    lblHiddenNo->setText(QStringLiteral("0 "));
    lblHiddenLength = cell("lblHiddenLength");
    edHidden = new QLineEdit(pnlHidden);
    edHidden->setObjectName(QStringLiteral("edHidden"));
    edHidden->setFrame(false);
    edHidden->setFont(ArialPixels(13));
    QPalette field = edHidden->palette();
    field.setColor(QPalette::Base, SystemColor(SysColor::InfoBk));
    field.setColor(QPalette::Text, SystemColor(SysColor::ActiveCaption));
    edHidden->setPalette(field);
    edHidden->setToolTip(QStringLiteral("The hidden track before track 1; clear its name to "
                                        "leave it out"));
    connect(edHidden, &QLineEdit::textEdited, this, [this] {
        FHiddenKept = true;
        ++FNameEdits;
        emit NamesChanged();
    });
    pnlHidden->hide();

    gridCD = new widgets::TSortGrid(pnlCD);
    gridCD->setObjectName(QStringLiteral("gridCD"));
    gridCD->SetDefaultColWidth(40);
    gridCD->SetDefaultRowHeight(20);
    gridCD->SetColCount(3);
    gridCD->SetFixedCols(2);
    gridCD->SetFixedRows(1);
    gridCD->SetRowCount(2);
    gridCD->SetColor(SystemColor(SysColor::InfoBk));
    gridCD->setFont(ArialPixels(13));
    gridCD->SetFontColor(SystemColor(SysColor::ActiveCaption));
    gridCD->SetOptions(widgets::TGridOptions(widgets::goEditing) | widgets::goAlwaysShowEditor |
                       widgets::goRangeSelect);
    gridCD->SetSorting(true);
    gridCD->SetCaseSensitive(false);
    gridCD->SetScrollBars(widgets::ssVertical);
    gridCD->OnGetCellFormat = [this](int col, int row, widgets::TGridDrawState,
                                     widgets::TCellFormat& format) {
        gridCDGetCellFormat(col, row, format);
    };
    gridCD->OnSetEditText = [this](int col, int) {
        if (col != NameCol) return;
        ++FNameEdits;
        emit NamesChanged();
    };
    widgets::SetAlign(gridCD, widgets::alClient);

    Bevel3 = new widgets::TBevel(pnlBottom);
    Bevel3->setObjectName(QStringLiteral("Bevel3"));
    Bevel3->SetShape(widgets::TBevel::bsTopLine);
    Bevel3->setGeometry(0, 0, pnlBottom->width(), 2);
    Bevel3->SetAlign(widgets::alTop);
    Bevel4 = new widgets::TBevel(pnlBottom);
    Bevel4->setObjectName(QStringLiteral("Bevel4"));
    Bevel4->SetShape(widgets::TBevel::bsBottomLine);
    Bevel4->setGeometry(0, pnlBottom->height() - 2, pnlBottom->width(), 2);
    Bevel4->SetAlign(widgets::alBottom);

    lblClose = CommandLabel("lblClose", QStringLiteral("&close"), 1);
    lblClear = CommandLabel("lblClear", QStringLiteral("c&lear"), 2);
    lblPlay = CommandLabel("lblPlay", QStringLiteral("&play"), 3);
    lblNext = CommandLabel("lblNext", QStringLiteral("&next"), 4);
    lblStop = CommandLabel("lblStop", QStringLiteral("&stop"), 5);
    lblOpen = CommandLabel("lblOpen", QStringLiteral("&open"), 6);
    lblLookUp = CommandLabel("lblLookUp", QStringLiteral("look &up"), 8);

    // The cursor follows the mouse over the panels and the grid as well as the labels.
    for (QWidget* w : {static_cast<QWidget*>(pnlGauge), static_cast<QWidget*>(pnlCD),
                       static_cast<QWidget*>(pnlBottom), gridCD->viewport()}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

widgets::TRotateLabel* TfrmCD::CommandLabel(const char* name, const QString& caption, int tag) {
    auto* label = new widgets::TRotateLabel(pnlBottom);
    label->setObjectName(QLatin1String(name));
    label->setFont(ArialPixels(13));
    label->SetTextStyle(widgets::tsRaised);
    label->SetFontColor(SystemColor(SysColor::BtnFace));
    // Lit under the pointer, as a chosen label is drawn.
    label->SetHotFontColor(SystemColor(SysColor::ActiveCaption));
    label->SetCaption(caption);
    label->SetTag(tag);
    // Level with the caption of the hide button.
    label->move(0, btnClose->y() + (btnClose->height() - label->height()) / 2);
    label->OnMouseDown = [this, label](QMouseEvent* e) { CDMouseDown(label, e); };
    label->OnMouseUp = [this, label](QMouseEvent* e) { CDMouseUp(label, e); };
    label->OnMouseMove = [this, label](QMouseEvent*) { CDMouseMove(label); };
    return label;
}

void TfrmCD::TrackSize(QSize& minimum, QSize&) {
    minimum = QSize(400, 285);
}

void TfrmCD::FormResize() {
    TToolForm::FormResize();
    if (!gridCD) return;
    // The panels' own re-alignment waits while the window is hidden.
    widgets::Realign(pnlCD);
    gridCD->SetColWidths(NameCol, gridCD->ClientWidth() - 76);
    barGauge->resize(pnlGauge->ClientWidth() - 8 - barGauge->x(), barGauge->height());
    LayOutHiddenRow();
}

// The row's cells stand where the grid's columns do.
void TfrmCD::LayOutHiddenRow() {
    if (!pnlHidden) return;
    const int height = pnlHidden->height() - 2;
    const int number = gridCD->ColWidths(0);
    const int length = gridCD->ColWidths(1);
    lblHiddenNo->setGeometry(1, 0, number, height);
    lblHiddenLength->setGeometry(1 + number + 1, 0, length, height);
    const int name = lblHiddenLength->geometry().right() + 2;
    edHidden->setGeometry(name, 0, std::max(0, pnlHidden->width() - name - 1), height);
}

QString TfrmCD::HiddenTrackName() const {
    return FHiddenSectors > 0 ? edHidden->text() : QString();
}

void TfrmCD::FillHiddenRow() {
    FHiddenSectors = 0;
    FHiddenKept = false;
    platform::DiscToc toc;
    TCompactDisc* cd = dmData ? dmData->CD : nullptr;
    platform::CDAudioDevice* device = cd ? cd->Device() : nullptr;
    if (device && cd->TableOfContents(toc))
        FHiddenSectors = std::max<qint64>(cuesheet::FindHiddenTrack(*device, toc), 0);
    const bool shown = FHiddenSectors > 0;
    if (shown) {
        lblHiddenLength->setText(FormatTrackLength(FHiddenSectors * 1000 / 75) + QLatin1Char(' '));
        const std::optional<QByteArray> item = dmData->ReadDiscItem(HiddenKeyOf(dmData->GridKey()));
        const std::optional<QString> stored = item ? HiddenNameOf(*item) : std::nullopt;
        FHiddenKept = stored.has_value();
        edHidden->setText(stored.value_or(cuesheet::HiddenTrackTitle()));
    } else {
        edHidden->clear();
    }
    if (shown != pnlHidden->isVisible()) {
        pnlHidden->setVisible(shown);
        widgets::Realign(pnlCD);
        LayOutHiddenRow();
    }
}

void TfrmCD::ShowWork() {
    UpdateControls();
}

void TfrmCD::SaveSettings() {
    StoreNamesInCatalogue();
    TToolForm::SaveSettings();
}

bool TfrmCD::FillNamesFromCatalogue() {
    const QString key = dmData->DiscKey();
    dmData->SetGridKey(key);
    const bool known = dmData->HasDiscNames(key);
    const bool loaded = known && dmData->LoadDiscNames(key, gridCD);
    // An item that would not load is kept as it is, as names the user gave.
    FNamesKept = known && (!loaded || !NamesBlank());
    FNamesFrom = loaded && !NamesBlank() ? TNamesFrom::Catalogue : TNamesFrom::Nothing;
    FEditsAtFill = FNameEdits;
    FAlbum = dmData->LoadAlbumData(key).value_or(discinfo::AlbumData());
    FAlbumUnsaved = false;
    return loaded;
}

void TfrmCD::StoreNamesInCatalogue() {
    if (!dmData) return;
    // The grid's names belong to the disc it was filled for, which may have left already.
    const QString key = dmData->GridKey().isEmpty() ? dmData->DiscKey() : dmData->GridKey();
    dmData->SaveDiscNames(key, gridCD);
    // The hidden track's name only once it is the user's, so that a name a source gives
    // later may still come.
    if (FHiddenSectors > 0 && FHiddenKept && !key.isEmpty())
        dmData->WriteDiscItem(HiddenKeyOf(key), "Name=" + EncodeAnsi(edHidden->text()) + "\r\n");
    if (FAlbumUnsaved && !key.isEmpty()) {
        dmData->SaveAlbumData(key, FAlbum);
        FAlbumUnsaved = false;
    }
}

bool TfrmCD::NamesBlank() const {
    for (int row = 1; row < gridCD->RowCount(); ++row)
        if (!TrackName(row).trimmed().isEmpty()) return false;
    return true;
}

void TfrmCD::DefaultRow(int n) {
    const std::vector<TTrackLength>& lengths = dmData->CD->TrackLengths();
    gridCD->SetCells(0, n, QString::number(n) + QLatin1Char(' '));
    const QString length = size_t(n) <= lengths.size() ? lengths[size_t(n - 1)].Text : QString();
    gridCD->SetCells(1, n, length + QLatin1Char(' '));
}

bool TfrmCD::TakesNamesFor(const QString& key) const {
    return dmData && !dmData->Running() && !key.isEmpty() && key == dmData->GridKey() &&
           !FNamesKept && FNameEdits == FEditsAtFill && NamesBlank();
}

bool TfrmCD::FillFromSource(const QString& key, const discinfo::DiscInfo& info, TNamesFrom from,
                            bool replace) {
    if (!dmData || dmData->Running() || key.isEmpty() || key != dmData->GridKey()) return false;
    const int rows = gridCD->RowCount() - 1;
    if (!info.Album.Empty() && (replace || FAlbum.Empty())) {
        FAlbum = info.Album;
        while (FAlbum.TrackArtists.size() > rows)
            FAlbum.TrackArtists.removeLast();
        FAlbumUnsaved = true;
    }
    if (FHiddenSectors > 0 && !info.HiddenTitle.isEmpty() && (replace || !FHiddenKept)) {
        edHidden->setText(info.HiddenTitle);
        FHiddenKept = replace;
    }
    const bool named = std::any_of(info.Titles.begin(), info.Titles.end(),
                                   [](const QString& t) { return !t.trimmed().isEmpty(); });
    if (!named || !(replace || TakesNamesFor(key))) {
        emit NamesChanged();
        return false;
    }
    for (int n = 1; n <= rows; ++n) {
        // A catalogue item of fewer lines than tracks left the rows below it empty.
        DefaultRow(n);
        gridCD->SetCells(NameCol, n, info.Titles.value(n - 1));
    }
    FNamesKept = true;
    FNamesFrom = from;
    gridCD->Resort();
    emit NamesChanged();
    return true;
}

void TfrmCD::FillGrid() {
    TCompactDisc* cd = dmData ? dmData->CD : nullptr;
    if (!cd) return;
    Guarded([&] {
        cd->Refresh();
        const int total = cd->TotalTracks();
        gridCD->SetRowCount(total > 0 ? total + 1 : 2);
        for (int row = 0; row < gridCD->RowCount(); ++row)
            for (int col = 0; col < gridCD->ColCount(); ++col)
                gridCD->SetCells(col, row, QString());
        gridCD->SetCells(0, 0, QStringLiteral("NO"));
        gridCD->SetCells(1, 0, QStringLiteral("DUR"));
        gridCD->SetCells(2, 0, QStringLiteral("NAME"));
        if (!FillNamesFromCatalogue()) {
            for (int n = 1; n <= total; ++n) {
                DefaultRow(n);
                gridCD->SetCells(NameCol, n, QString());
            }
        }
        FillHiddenRow();
        // Next to the catalogue, the disc's own text names it.
        platform::CDText text;
        if (total > 0 && cd->Text(text) && !text.Empty())
            FillFromSource(dmData->GridKey(), discinfo::FromCDText(text, total),
                           TNamesFrom::DiscText);
        // A sort the user chose holds for the new contents too.
        gridCD->Resort();
    });
    // Last, MusicBrainz, in the background: the grid is ready to be typed in meanwhile.
    if (dmData->Lookup) dmData->Lookup->DiscShown();
    UpdateControls();
    emit NamesChanged();
}

void TfrmCD::UpdateControls() {
    if (!gridCD || !dmData || !dmData->CD) return;
    TCompactDisc* cd = dmData->CD;
    const bool running = dmData->Running();
    const TCDStatus status = cd->Status();
    const bool door = cd->DoorOpen();
    const bool playing = status == csPlaying || status == csPaused;

    gridCD->SetEnabled(!running);
    edHidden->setEnabled(!running);
    lblClose->setEnabled(door);
    lblClear->setEnabled(!running && status == csReady);
    lblPlay->setEnabled(!running && (status == csReady || status == csPaused));
    lblNext->setEnabled(!running && status == csPlaying);
    lblStop->setEnabled(!running && playing);
    lblOpen->setEnabled(!running && !door);
    lblLookUp->setEnabled(!running && (status == csReady || playing));

    for (widgets::TRotateLabel* label :
         {lblClose, lblClear, lblPlay, lblNext, lblStop, lblOpen, lblLookUp}) {
        const bool enabled = label->isEnabled();
        label->SetTextStyle(enabled ? widgets::tsRaised : widgets::tsNone);
        label->SetFontColor(SystemColor(enabled ? SysColor::BtnFace : SysColor::BtnShadow));
    }
    // The label that stands for the device's state, clickable whatever its rule says.
    widgets::TRotateLabel* state = nullptr;
    if (status == csDoorOpen) state = lblOpen;
    if (status == csReady) state = lblStop;
    if (playing) state = lblPlay;
    if (state) {
        state->SetTextStyle(widgets::tsRecessed);
        state->setEnabled(true);
        state->SetFontColor(SystemColor(SysColor::ActiveCaption));
    }
    // The hand belongs to raised labels only; a label that changed style drops it now.
    for (widgets::TRotateLabel* label :
         {lblClose, lblClear, lblPlay, lblNext, lblStop, lblOpen, lblLookUp})
        if (label->TextStyle() != widgets::tsRaised) label->setCursor(Qt::ArrowCursor);

    // A copy run started while the panel is hidden runs with it hidden.
    if (playing && !running && pnlGauge->isHidden())
        pnlGauge->show();
    else if (!playing)
        pnlGauge->hide();
}

void TfrmCD::ShowProgress() {
    if (!dmData || !dmData->CD) return;
    TCompactDisc* cd = dmData->CD;
    barGauge->setValue(cd->PositionPC());
    if (cd->CurrentTrack() != lblTrack->Tag()) {
        lblTrack->SetTag(cd->CurrentTrack());
        lblTrack->SetCaption(QString::number(cd->CurrentTrack()));
    }
}

QString TfrmCD::TrackName(int track) const {
    return gridCD->Cells(NameCol, track);
}

void TfrmCD::ClickHandler(int tag) {
    btnClick(tag);
}

void TfrmCD::btnClick(int tag) {
    TCompactDisc* cd = dmData ? dmData->CD : nullptr;
    if (cd) {
        Guarded([&] {
            switch (tag) {
            case 1:
                cd->CloseDoor();
                break;
            case 2:
                FillGrid();
                break;
            case 3: {
                const int row = gridCD->Row();
                cd->Play(row > 0 ? row : 1);
                break;
            }
            case 4:
                cd->Play(cd->CurrentTrack() >= cd->TotalTracks() ? 1 : cd->CurrentTrack() + 1);
                break;
            case 5:
                cd->Stop();
                break;
            case 6:
                StoreNamesInCatalogue();
                cd->OpenDoor();
                break;
            case 8:
                if (dmData->Lookup) dmData->Lookup->LookUpAgain();
                break;
            default:
                break;
            }
        });
    }
    if (tag == 7) TToolForm::ClickHandler(tag);
    UpdateControls();
}

void TfrmCD::CDMouseDown(widgets::TRotateLabel* label, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (label->isEnabled() && label->TextStyle() != widgets::tsRecessed)
        label->SetTextStyle(widgets::tsRecessed);
}

void TfrmCD::CDMouseUp(widgets::TRotateLabel* label, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (!label->isEnabled() || label->TextStyle() != widgets::tsRecessed) return;
    // A copy run plays the disc itself: only closing the door may come between.
    if (dmData && dmData->Running() && label != lblClose) return;
    // The pressed look ends first, so that the refresh after the command has the last word
    // on the label's look (a highlighted label stays recessed).
    label->SetTextStyle(widgets::tsRaised);
    btnClick(label->Tag());
}

void TfrmCD::CDMouseMove(QWidget* sender) {
    const QCursor* screen = QApplication::overrideCursor();
    if (screen && screen->shape() == Qt::WaitCursor) return;
    auto* label = qobject_cast<widgets::TRotateLabel*>(sender);
    if (label && label->TextStyle() == widgets::tsRaised)
        sender->setCursor(widgets::CustomCursor(HandCursor));
    else
        sender->setCursor(Qt::ArrowCursor);
}

bool TfrmCD::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->isWidgetType())
        CDMouseMove(static_cast<QWidget*>(watched));
    return TToolForm::eventFilter(watched, event);
}

void TfrmCD::gridCDGetCellFormat(int col, int row, widgets::TCellFormat& format) const {
    if (row == 0) {
        format.Alignment = Qt::AlignHCenter;
        format.FontColor = SystemColor(SysColor::BtnShadow);
        format.FontSize = 8;
        format.Background = SystemColor(col < NameCol ? SysColor::BtnFace : SysColor::InfoBk);
    } else if (col < NameCol) {
        format.Alignment = Qt::AlignRight;
        format.FontColor = SystemColor(SysColor::WindowText);
        format.FontSize = 8;
        format.Background = SystemColor(SysColor::BtnFace);
    } else {
        format.Alignment = Qt::AlignLeft;
        format.FontColor = SystemColor(SysColor::ActiveCaption);
        format.FontSize = 10;
        format.Background = SystemColor(row == gridCD->Row() ? SysColor::Window : SysColor::InfoBk);
    }
}
