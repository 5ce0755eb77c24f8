/*
 * Keeps the ordered list of audio files and shows it in a grid where names can be typed and rows
 * added, dragged and removed. Entries from dropped files, the dialogs or a stored playlist go
 * through AppendRows, which makes a row at once and asks the prober to measure its file;
 * TakeAnswers later puts the result into the row with the same Id. FRows is the list itself and
 * the grid is a view of it, with grid row n standing for FRows[n - 1]. A typed name can still be
 * waiting in the grid, so TakeEdits has to run before rows are reordered or FillGrid writes the
 * cells again. Changes made by the user end in Changed, which marks the list for the next
 * SaveSettings and lets the planner follow.
 */
#include "files/dmFiles.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "app/Frame.h"
#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/CompactDisc.h"
#include "compressed/dmCompress.h"
#include "files/FileProber.h"
#include "platform/Platform.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

using namespace Qt::Literals::StringLiterals;
using widgets::SysColor;
using widgets::SystemColor;

TfrmFiles* frmFiles = nullptr;

const QString TfrmFiles::RowsMimeType = u"application/x-corvelle-file-rows"_s;

namespace {

constexpr int HandCursor = 1;
constexpr int NameCol = 2;

QFont ArialPixels(int px) {
    QFont f(u"Arial"_s);
    f.setPixelSize(px);
    return f;
}

// Playlists are offered beside the audio types because AddFiles opens them and takes their
// entries. A file of another type, picked under the second filter, still becomes a row of its own.
const QString AudioFilter =
    u"Audio files and playlists (*.wav *.wave *.flac *.ogg *.oga *.opus *.mp3 *.aif *.aiff "
    "*.aifc *.au *.snd *.caf *.w64 *.rf64 *.m3u *.m3u8 *.pls);;All files (*)"_s;

} // namespace

TfrmFiles::TfrmFiles()
    : TToolForm({"frmFiles", u" Audio files"_s, 0, 800, u"Files Form"_s, QSize(420, 300),
                 "btnClose", 7, true}) {
    // The order of the steps matters here: the prober must exist before LoadPlaylist hands it
    // files, and the hide button before CreateControls, since CommandLabel centres the labels on
    // it.
    frmFiles = this;
    FProber = new files::TFileProber(this);
    connect(FProber, &files::TFileProber::Answered, this, &TfrmFiles::TakeAnswers);
    btnClose = HideButton();
    CreateControls();
    pnlBottom->resize(pnlBottom->width(), btnClose->height() + 11);
    int left = 8;
    for (widgets::TRotateLabel* label : {lblAdd, lblFolder, lblRemove, lblClear}) {
        label->move(left, label->y());
        left = label->x() + label->width() + 8;
    }
    QueryTrackSize();
    LoadSettings();
    // sendEvent delivers the event before it returns, so the panels have their sizes for the
    // loaded window size before the name column's width is worked out from the grid.
    QResizeEvent layout(size(), size());
    QCoreApplication::sendEvent(this, &layout);
    widgets::Realign(pnlFiles);
    gridFiles->SetColWidths(NameCol, gridFiles->ClientWidth() - 81);
    gridFiles->SetRowHeights(0, 18);
    // The compressed files window was made first: its example follows the list from now on.
    if (frmCompress)
        connect(this, &TfrmFiles::ListChanged, frmCompress, &TfrmCompress::UpdateExample);
    // Loading only fills FRows, and FillGrid then shows the rows and emits ListChanged. The
    // connection above has to be made before that for the example to get this first signal.
    LoadPlaylist();
    FillGrid();
}

TfrmFiles::~TfrmFiles() {
    // The global pointer is cleared only while it still points to this window, so that destroying
    // an older one would not hide a newer one.
    if (frmFiles == this) frmFiles = nullptr;
}

void TfrmFiles::CreateControls() {
    QWidget* client = Client();
    pnlFiles = new widgets::TPanel(client);
    pnlFiles->setObjectName(u"pnlFiles"_s);
    pnlFiles->SetBevelOuter(widgets::bvNone);
    pnlFiles->SetBorderWidth(8);
    pnlFiles->SetAlign(widgets::alClient);

    gridFiles = new widgets::TSortGrid(pnlFiles);
    gridFiles->setObjectName(u"gridFiles"_s);
    gridFiles->SetDefaultColWidth(40);
    gridFiles->SetDefaultRowHeight(20);
    gridFiles->SetColCount(3);
    // The number and length columns are fixed, which leaves the name column as the one that can be
    // edited.
    gridFiles->SetFixedCols(2);
    gridFiles->SetFixedRows(1);
    // A heading row and one body row are the least the grid ever has; FillGrid keeps to the same
    // minimum for an empty list.
    gridFiles->SetRowCount(2);
    gridFiles->SetColor(SystemColor(SysColor::InfoBk));
    gridFiles->setFont(ArialPixels(13));
    gridFiles->SetFontColor(SystemColor(SysColor::ActiveCaption));
    // Names are typed after a double click or F2, so that Delete removes rows.
    gridFiles->SetOptions(widgets::TGridOptions(widgets::goEditing) | widgets::goRangeSelect);
    // The order of the rows is the order of the tape: no header sorts it.
    gridFiles->SetSorting(false);
    gridFiles->SetScrollBars(widgets::ssVertical);
    gridFiles->OnGetCellFormat = [this](int col, int row, widgets::TGridDrawState,
                                        widgets::TCellFormat& format) {
        gridFilesGetCellFormat(col, row, format);
    };
    // Takes a typed name into its row. The range test drops text typed into the blank row of an
    // empty list, where row 1 is greater than RowCount() 0. Clearing NameFromFile keeps a later
    // answer from putting the name in the tags over the typed one.
    gridFiles->OnSetEditText = [this](int col, int row) {
        if (col != NameCol || row < 1 || row > RowCount()) return;
        FRows[size_t(row - 1)].Name = gridFiles->Cells(NameCol, row);
        FRows[size_t(row - 1)].NameFromFile = false;
        Changed(false);
        emit ListChanged();
    };
    widgets::SetAlign(gridFiles, widgets::alClient);
    gridFiles->installEventFilter(this);
    // Keys arrive at the grid itself, but mouse, tool tip and drop events arrive at its viewport,
    // so both are watched and eventFilter tells them apart by the watched object.
    gridFiles->viewport()->installEventFilter(this);
    gridFiles->viewport()->setAcceptDrops(true);
    gridFiles->viewport()->setMouseTracking(true);

    Bevel3 = new widgets::TBevel(pnlBottom);
    Bevel3->setObjectName(u"Bevel3"_s);
    Bevel3->SetShape(widgets::TBevel::bsTopLine);
    Bevel3->setGeometry(0, 0, pnlBottom->width(), 2);
    Bevel3->SetAlign(widgets::alTop);
    Bevel4 = new widgets::TBevel(pnlBottom);
    Bevel4->setObjectName(u"Bevel4"_s);
    Bevel4->SetShape(widgets::TBevel::bsBottomLine);
    Bevel4->setGeometry(0, pnlBottom->height() - 2, pnlBottom->width(), 2);
    Bevel4->SetAlign(widgets::alBottom);

    lblAdd = CommandLabel("lblAdd", u"&add files"_s, 1);
    lblFolder = CommandLabel("lblFolder", u"add &folder"_s, 2);
    lblRemove = CommandLabel("lblRemove", u"&remove"_s, 3);
    lblClear = CommandLabel("lblClear", u"c&lear"_s, 4);
    pnlBottom->setMouseTracking(true);
    pnlBottom->installEventFilter(this);
}

// Makes a label that works as a button. Its text style holds the pressed state: raised is idle,
// recessed is pressed, and UpdateControls sets none when it is disabled. The tag is the command
// number that btnClick switches on.
widgets::TRotateLabel* TfrmFiles::CommandLabel(const char* name, const QString& caption, int tag) {
    auto* label = new widgets::TRotateLabel(pnlBottom);
    label->setObjectName(QLatin1String(name));
    label->setFont(ArialPixels(13));
    label->SetTextStyle(widgets::tsRaised);
    label->SetFontColor(SystemColor(SysColor::BtnFace));
    // Lit under the pointer, as a chosen label is drawn.
    label->SetHotFontColor(SystemColor(SysColor::ActiveCaption));
    label->SetCaption(caption);
    label->SetTag(tag);
    label->move(0, btnClose->y() + (btnClose->height() - label->height()) / 2);
    label->OnMouseDown = [label](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton && label->isEnabled())
            label->SetTextStyle(widgets::tsRecessed);
    };
    label->OnMouseUp = [this, label](QMouseEvent* e) {
        // Only a label still recessed carries out its command. If a run starts between press and
        // release, UpdateControls has taken the recessed style away and the release does nothing.
        if (e->button() != Qt::LeftButton || !label->isEnabled() ||
            label->TextStyle() != widgets::tsRecessed)
            return;
        // Raised again before the command runs, since the command may keep a dialog open for a
        // long time and the label would look pressed all the while.
        label->SetTextStyle(widgets::tsRaised);
        btnClick(label->Tag());
    };
    label->OnMouseMove = [label](QMouseEvent*) {
        label->setCursor(label->TextStyle() == widgets::tsRaised ? widgets::CustomCursor(HandCursor)
                                                                 : QCursor(Qt::ArrowCursor));
    };
    return label;
}

void TfrmFiles::TrackSize(QSize& minimum, QSize&) {
    minimum = QSize(400, 200);
}

void TfrmFiles::FormResize() {
    TToolForm::FormResize();
    // A resize can come before CreateControls has made the grid.
    if (!gridFiles) return;
    widgets::Realign(pnlFiles);
    gridFiles->SetColWidths(NameCol, gridFiles->ClientWidth() - 76);
}

void TfrmFiles::ShowWork() {
    UpdateControls();
}

void TfrmFiles::LoadSettings() {
    TToolForm::LoadSettings();
    TSettingsGroup store;
    FFolder = ReadText(SettingsSection, u"Files Folder"_s, QString());
}

void TfrmFiles::SaveSettings() {
    TToolForm::SaveSettings();
    {
        TSettingsGroup store;
        WriteText(SettingsSection, u"Files Folder"_s, FFolder);
    }
    // A list nobody changed stays as it was found, and no start writes one unasked.
    if (!FChanged || !FKeepList) return;
    // Names still waiting in the grid are fetched first, as the entries below are built from FRows
    // alone.
    TakeEdits();
    std::vector<files::PlaylistEntry> entries;
    for (const TListRow& row : FRows) {
        // A row not measured yet keeps what its list said; its name from the file is no name
        // of its own, and the tags give it one at the next start.
        const qint64 seconds = row.Measuring    ? row.ListedSeconds
                               : row.Readable() ? row.Ms() / 1000
                                                : -1;
        const bool unnamed = row.Measuring && row.NameFromFile;
        // An empty name in the row means the user cleared it, so the entry is written as Blank. An
        // unnamed row still holds its file's name, so it is written with an empty name but not as
        // Blank, and AppendRows will take it as a file whose name is still to be found.
        entries.push_back({row.Path, unnamed ? QString() : row.Name, seconds, row.Name.isEmpty()});
    }
    const QString name = files::PlaylistFileName();
    QDir().mkpath(QFileInfo(name).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a write that fails
    // halfway leaves the earlier list whole.
    QSaveFile out(name);
    if (out.open(QIODevice::WriteOnly) && out.write(files::WritePlaylist(entries)) >= 0 &&
        out.commit()) {
        // Cleared only after the commit succeeded; after a failure the list still counts as
        // changed and the next save tries again.
        FChanged = false;
        return;
    }
    platform::Platform::Get().Dialog().Message(
        platform::MessageKind::Error,
        u"The list of audio files cannot be kept in %1: %2"_s.arg(name, out.errorString()));
}

void TfrmFiles::LoadPlaylist() {
    const QString name = files::PlaylistFileName();
    // With no playlist yet the list starts empty, and FKeepList stays true so that the first
    // change can create the file.
    if (!QFileInfo::exists(name)) return;
    QString why;
    const std::vector<files::PlaylistEntry> entries = files::ReadPlaylistFile(name, &why);
    if (!why.isEmpty()) {
        // Written back, a list read in part would lose the rest.
        FKeepList = false;
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            u"The list of audio files in %1 cannot be read: %2"_s.arg(name, why));
        return;
    }
    AppendRows(entries);
}

// Adds a row for each entry and hands the files to the prober in one batch. It neither fills the
// grid nor calls Changed: callers follow it with FillGrid, and loading the stored list this way
// does not mark it as changed.
void TfrmFiles::AppendRows(const std::vector<files::PlaylistEntry>& entries) {
    std::vector<files::TFileProber::Request> asked;
    asked.reserve(entries.size());
    FRows.reserve(FRows.size() + entries.size());
    for (const files::PlaylistEntry& entry : entries) {
        TListRow row;
        // Ids are counted up and never used again, so a late answer for a removed row cannot land
        // in a row added after it.
        row.Id = ++FLastId;
        // A stream's URL is kept as it stands, because QFileInfo would treat it as a relative path
        // and put the current folder before it.
        row.Path =
            files::IsStreamPath(entry.Path) ? entry.Path : QFileInfo(entry.Path).absoluteFilePath();
        row.Measuring = true;
        row.ListedSeconds = entry.Seconds;
        // A name the user cleared stays cleared: the file is still left out.
        row.NameFromFile = entry.Name.isEmpty() && !entry.Blank;
        row.Name = entry.Blank            ? QString()
                   : entry.Name.isEmpty() ? files::FileName(row.Path)
                                          : entry.Name;
        asked.push_back({row.Id, row.Path, entry.Name});
        FRows.push_back(std::move(row));
    }
    // Or-ed with the old value because files of an earlier batch may still be waiting, even when
    // this batch is empty.
    FAwaiting = FAwaiting || !asked.empty();
    FProber->Probe(std::move(asked));
}

int TfrmFiles::IndexOfId(quint64 id) {
    // Answers come in the order the rows were asked for, which is the rows' order unless
    // rows were moved or removed meanwhile.
    const size_t count = FRows.size();
    // The search starts where the last one ended and wraps round: with 5 rows and FAnswerAt 3 it
    // looks at 3, 4, 0, 1, 2. Answers in row order are thus found at the first look. The remainder
    // also brings a start beyond the end back into range after rows were removed, and an empty
    // list never reaches the division.
    for (size_t k = 0; k < count; ++k) {
        const size_t at = (FAnswerAt + k) % count;
        if (FRows[at].Id == id) {
            FAnswerAt = at + 1;
            return int(at);
        }
    }
    return -1;
}

void TfrmFiles::TakeAnswers() {
    for (files::TFileProber::Answer& answer : FProber->Take()) {
        const int index = IndexOfId(answer.Id);
        if (index < 0) continue; // removed meanwhile
        TListRow& row = FRows[size_t(index)];
        // A name typed meanwhile stays.
        const bool typed = gridFiles->Cells(NameCol, index + 1) != row.Name;
        const QString name =
            row.NameFromFile && !typed ? answer.Row.Name : gridFiles->Cells(NameCol, index + 1);
        // Only the FileRow part is replaced, so Id and ListedSeconds stay. The assignment
        // overwrites the name too, which is why the chosen one was copied out before and is put
        // back after it.
        static_cast<files::FileRow&>(row) = std::move(answer.Row);
        row.Name = name;
        row.Measuring = false;
        row.NameFromFile = false;
        ShowRow(index + 1);
    }
    // What follows runs once per wait, when the prober has nothing left to do. Until then each
    // answer only updates its own row.
    if (!FAwaiting || FProber->Busy()) return;
    // The list is whole: the tracks a run would play, and their lengths, are known.
    FAwaiting = false;
    gridFiles->viewport()->update();
    UpdateControls();
    emit ListChanged();
    if (dmData && dmData->FromFiles() && frmCass) frmCass->Rebuild();
}

bool TfrmFiles::Measuring() const {
    return FAwaiting;
}

void TfrmFiles::FinishMeasuring() {
    if (!FAwaiting) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FProber->Finish();
    QApplication::restoreOverrideCursor();
    // The answers are fetched here directly rather than when the prober's signal is handled, so
    // the caller finds the lengths in the rows on return.
    TakeAnswers();
}

std::vector<files::FileRow> TfrmFiles::Rows() const {
    // Copies just the FileRow part of each row; the fields that track the measuring stay inside
    // this window.
    return std::vector<files::FileRow>(FRows.begin(), FRows.end());
}

std::vector<files::FileRow> TfrmFiles::RunRows() const {
    std::vector<files::FileRow> rows;
    for (const TListRow& row : FRows)
        if (!row.Measuring && row.Readable() && row.Frames > 0) rows.push_back(row);
    return rows;
}

QString TfrmFiles::TrackName(int track) const {
    int n = 0;
    // The counter comes last in the condition, so only rows that pass the same tests as in RunRows
    // take a number: if row 2 cannot be read, track 2 is row 3. Track 0, or one past the last,
    // gives an empty name.
    for (const TListRow& row : FRows)
        if (!row.Measuring && row.Readable() && row.Frames > 0 && ++n == track) return row.Name;
    return {};
}

QString TfrmFiles::TrackPath(int track) const {
    int n = 0;
    for (const files::FileRow& row : FRows)
        if (row.Readable() && row.Frames > 0 && ++n == track) return row.Path;
    return {};
}

// Brings names from the grid into FRows by position, so it must run while both still have the same
// order, before rows are moved, added or erased and before FillGrid overwrites the cells.
void TfrmFiles::TakeEdits() {
    for (int row = 1; row <= RowCount() && row < gridFiles->RowCount(); ++row) {
        TListRow& listed = FRows[size_t(row - 1)];
        const QString name = gridFiles->Cells(NameCol, row);
        if (name == listed.Name) continue;
        listed.Name = name;
        listed.NameFromFile = false;
    }
}

void TfrmFiles::Changed(bool rows) {
    // Set whatever the source is: the list is saved even when the planner is not working from
    // files.
    FChanged = true;
    if (!dmData || !dmData->FromFiles() || !frmCass) return;
    // New numbers for the tracks make a new plan; a name typed only follows into it.
    if (rows)
        frmCass->Rebuild();
    else
        frmCass->Synchronise();
}

void TfrmFiles::ShowRow(int n) {
    const TListRow& row = FRows[size_t(n - 1)];
    gridFiles->SetCells(0, n, QString::number(n) + QLatin1Char(' '));
    gridFiles->SetCells(1, n,
                        !row.Measuring && row.Readable()
                            ? FormatTrackLength(row.Ms()) + QLatin1Char(' ')
                            : QString());
    gridFiles->SetCells(NameCol, n, row.Name);
}

void TfrmFiles::FillGrid() {
    // One row more than there are files, for the heading: 3 files give 4 rows, and none still
    // gives 2.
    gridFiles->SetRowCount(std::max(RowCount() + 1, 2));
    gridFiles->SetCells(0, 0, u"NO"_s);
    gridFiles->SetCells(1, 0, u"DUR"_s);
    gridFiles->SetCells(2, 0, u"NAME"_s);
    for (int n = 1; n <= RowCount(); ++n)
        ShowRow(n);
    // The one empty row of an empty list.
    for (int col = 0; RowCount() == 0 && col < gridFiles->ColCount(); ++col)
        gridFiles->SetCells(col, 1, QString());
    UpdateControls();
    emit ListChanged();
}

// Measuring is finished first so that every row has a result to compare with, and edits are taken
// before a refill could overwrite them. Files that changed are probed right here, so the call
// takes as long as the probing does.
bool TfrmFiles::Recheck() {
    FinishMeasuring();
    TakeEdits();
    bool changed = false;
    for (TListRow& row : FRows) {
        if (files::Unchanged(row)) continue;
        files::FileRow now = files::ProbeFile(row.Path, row.Name);
        // A name cleared on purpose stays cleared.
        now.Name = row.Name;
        // A file whose date alone changed is taken over quietly; only a new length, or a file gone
        // or come back, makes the caller's plan out of date.
        changed = changed || now.Readable() != row.Readable() || now.Frames != row.Frames;
        static_cast<files::FileRow&>(row) = std::move(now);
    }
    if (changed) FillGrid();
    return changed;
}

void TfrmFiles::ShowForThisStart(const std::vector<files::PlaylistEntry>& entries) {
    // Pending requests belong to rows about to go. Forgetting them before AppendRows keeps the new
    // batch from being dropped with them.
    FProber->Forget();
    FAwaiting = false;
    FRows.clear();
    AppendRows(entries);
    FillGrid();
    // From here on SaveSettings returns before it writes the list, even if the user edits these
    // rows.
    FKeepList = false;
    if (dmData && dmData->FromFiles() && frmCass) frmCass->Rebuild();
}

void TfrmFiles::AddFiles(const QStringList& paths) {
    std::vector<files::PlaylistEntry> entries;
    for (const QString& path : paths) {
        // A playlist's name with no file behind it is not opened but listed as an ordinary row.
        // Entries made from a bare path have no name, so their rows show the file's name until the
        // tags are read.
        if (!files::IsPlaylistFileName(path) || !QFileInfo(path).isFile()) {
            entries.push_back({path});
            continue;
        }
        QString why;
        const std::vector<files::PlaylistEntry> listed = files::ReadPlaylistFile(path, &why);
        if (!why.isEmpty())
            platform::Platform::Get().Dialog().Message(
                platform::MessageKind::Error,
                u"The playlist %1 cannot be read: %2"_s.arg(QDir::toNativeSeparators(path), why));
        // Entries that were read are added even if a message was shown for that playlist.
        entries.insert(entries.end(), listed.begin(), listed.end());
    }
    AddEntries(entries);
}

void TfrmFiles::AddEntries(const std::vector<files::PlaylistEntry>& entries) {
    if (entries.empty()) return;
    TakeEdits();
    AppendRows(entries);
    FillGrid();
    Changed(true);
}

void TfrmFiles::MoveRows(int first, int last, int before) {
    if (first < 1 || last < first || last > RowCount() || before < 1 || before > RowCount() + 1)
        return;
    // The rows already stand there: rows 2 to 3 moved before 2, 3 or 4 would not change the order,
    // so the list is not marked as changed.
    if (before >= first && before <= last + 1) return; // onto itself
    TakeEdits();
    auto begin = FRows.begin();
    // Rotating swaps two neighbouring blocks and keeps the order inside each. Of A B C D E, rows 4
    // to 5 moved before 2 give A D E B C; rows 2 to 3 moved before 6, the end, give A D E B C as
    // well.
    if (before < first)
        std::rotate(begin + (before - 1), begin + (first - 1), begin + last);
    else
        std::rotate(begin + (first - 1), begin + last, begin + (before - 1));
    FillGrid();
    Changed(true);
}

void TfrmFiles::RemoveRows(int first, int last) {
    // The range is clamped rather than refused, so a current row of -1 or the blank row of an
    // empty list ends in last < first and nothing is removed.
    first = std::max(first, 1);
    last = std::min(last, RowCount());
    if (last < first) return;
    TakeEdits();
    FRows.erase(FRows.begin() + (first - 1), FRows.begin() + last);
    // Nothing is left to measure: answers still to come have no row.
    if (FRows.empty()) {
        FProber->Forget();
        FAwaiting = false;
    }
    FillGrid();
    // Selects the row that moved up into the gap, or the new last row, so that pressing Delete
    // again goes on from there.
    gridFiles->SetRow(std::min(first, RowCount()));
    Changed(true);
}

int TfrmFiles::RowAt(const QPoint& point) const {
    // The view's rows are the grid's below its heading row.
    const QModelIndex index = gridFiles->indexAt(point);
    return index.isValid() ? index.row() + 1 : -1;
}

QString TfrmFiles::TipAt(const QPoint& point) const {
    const int row = RowAt(point);
    return row >= 1 && row <= RowCount() ? FRows[size_t(row - 1)].Problem : QString();
}

bool TfrmFiles::DropAt(const QMimeData* data, const QPoint& point) {
    if (!data || (dmData && dmData->Running())) return false;
    // Below the last row there is no index, so the drop goes to the end of the list.
    int before = RowAt(point);
    if (before < 1) before = RowCount() + 1;
    if (data->hasFormat(RowsMimeType)) {
        const QList<QByteArray> range = data->data(RowsMimeType).split(' ');
        if (range.size() != 2) return false;
        const int first = range[0].toInt(), last = range[1].toInt();
        // Onto a row below the dragged ones, they go after it.
        MoveRows(first, last, before > last ? std::min(before + 1, RowCount() + 1) : before);
        return true;
    }
    if (!data->hasUrls()) return false;
    QStringList local;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) local << url.toLocalFile();
    const QStringList paths = files::DroppedPaths(local);
    if (paths.isEmpty()) return false;
    const int had = RowCount();
    AddFiles(paths);
    // Dropped files are first added at the end, then moved as one block: with 5 rows, 2 files
    // dropped on row 2 become rows 6 and 7 and are moved before 2. Should a playlist add nothing,
    // last is less than first and MoveRows returns.
    if (before <= had) MoveRows(had + 1, RowCount(), before);
    return true;
}

void TfrmFiles::UpdateControls() {
    if (!gridFiles) return;
    const bool running = dmData && dmData->Running();
    const int row = gridFiles->Row();
    gridFiles->SetEnabled(!running);
    lblAdd->setEnabled(!running);
    lblFolder->setEnabled(!running);
    // The current row can be the blank one of an empty list, so it is checked against the number
    // of files too.
    lblRemove->setEnabled(!running && row >= 1 && row <= RowCount());
    lblClear->setEnabled(!running && RowCount() > 0);
    for (widgets::TRotateLabel* label : {lblAdd, lblFolder, lblRemove, lblClear}) {
        const bool enabled = label->isEnabled();
        label->SetTextStyle(enabled ? widgets::tsRaised : widgets::tsNone);
        label->SetFontColor(SystemColor(enabled ? SysColor::BtnFace : SysColor::BtnShadow));
        if (!enabled) label->setCursor(Qt::ArrowCursor);
    }
}

void TfrmFiles::ClickHandler(int tag) {
    btnClick(tag);
}

void TfrmFiles::btnClick(int tag) {
    platform::Dialogs& dialogs = platform::Platform::Get().Dialog();
    const bool running = dmData && dmData->Running();
    // During a run the tag is turned into 0, which no case takes, so the list stays as the run
    // knows it.
    switch (running ? 0 : tag) {
    case 1: {
        const bool was = SuspendStayOnTop(frmMain);
        const QStringList chosen = dialogs.OpenFiles(u"Add audio files"_s, FFolder, AudioFilter);
        RestoreStayOnTop(frmMain, was);
        // A cancelled dialog gives no files: the folder is kept, and AddFiles with nothing to add
        // changes nothing.
        if (!chosen.isEmpty()) FFolder = QFileInfo(chosen.front()).absolutePath();
        AddFiles(chosen);
        break;
    }
    case 2: {
        const bool was = SuspendStayOnTop(frmMain);
        const QString folder = dialogs.BrowseFolder(u"Add a folder of audio files"_s, FFolder);
        RestoreStayOnTop(frmMain, was);
        if (folder.isEmpty()) break;
        FFolder = folder;
        const QStringList found = files::AudioFilesOf(folder);
        if (found.isEmpty())
            dialogs.Message(platform::MessageKind::Information,
                            u"The folder %1 holds no audio files."_s.arg(folder));
        AddFiles(found);
        break;
    }
    case 3: {
        const int row = gridFiles->Row();
        RemoveRows(row, row);
        break;
    }
    case 4:
        if (RowCount() > 0) RemoveRows(1, RowCount());
        break;
    default:
        break;
    }
    // Tests the tag itself, so hiding the window works during a run too. The base class is named
    // because ClickHandler is overridden to call this method, and a plain call would go round for
    // ever.
    if (tag == 7) TToolForm::ClickHandler(tag);
    UpdateControls();
}

bool TfrmFiles::eventFilter(QObject* watched, QEvent* event) {
    QWidget* viewport = gridFiles ? gridFiles->viewport() : nullptr;
    if (watched == gridFiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // While a name is typed its editor has the keys, and Delete deletes characters.
        if (!(dmData && dmData->Running())) {
            const int row = gridFiles->Row();
            RemoveRows(row, row);
        }
        // Taken even during a run, when nothing is removed, so that the grid never acts on the key
        // itself.
        return true;
    }
    if (watched == viewport) {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = TipAt(help->pos());
            if (!tip.isEmpty())
                QToolTip::showText(help->globalPos(), tip, viewport);
            else
                QToolTip::hideText();
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Remembers where a drag could begin; another button or a press outside the rows gives
            // -1, and then the move below starts none. The press itself still goes on to the grid,
            // which needs it to choose the cell.
            FPressRow = mouse->button() == Qt::LeftButton ? RowAt(mouse->pos()) : -1;
            FPressAt = mouse->pos();
            // The number and the length are fixed cells, which the grid never makes current:
            // a click there chooses the row all the same, so that remove takes the row clicked.
            const QModelIndex cell = gridFiles->indexAt(mouse->pos());
            if (FPressRow >= 1 && FPressRow <= RowCount() && cell.column() < NameCol &&
                !(dmData && dmData->Running())) {
                gridFiles->setFocus(Qt::MouseFocusReason);
                gridFiles->SetRow(FPressRow);
                UpdateControls();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag starts only after the pointer has moved the system's drag distance, so that a
            // slightly shaky click does not move a row.
            if (!(mouse->buttons() & Qt::LeftButton) || FPressRow < 1 || FPressRow > RowCount() ||
                (mouse->pos() - FPressAt).manhattanLength() < QApplication::startDragDistance() ||
                (dmData && dmData->Running()))
                break;
            auto* data = new QMimeData;
            data->setData(RowsMimeType,
                          QByteArray::number(FPressRow) + ' ' + QByteArray::number(FPressRow));
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            // Reset before exec, which handles events until the drop is over; moves that arrive
            // meanwhile, or after it, must not start a second drag from the same press.
            FPressRow = -1;
            drag->exec(Qt::MoveAction);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events are both derived from QDropEvent, so one cast serves for the
            // two.
            auto* drag = static_cast<QDropEvent*>(event);
            const QMimeData* data = drag->mimeData();
            const bool takes = !(dmData && dmData->Running()) &&
                               (data->hasFormat(RowsMimeType) || data->hasUrls());
            if (takes) {
                // Rows of the grid are moved, while files from elsewhere are copied, so the file
                // manager has no reason to remove its originals.
                drag->setDropAction(data->hasFormat(RowsMimeType) ? Qt::MoveAction
                                                                  : Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (DropAt(drop->mimeData(), drop->position().toPoint()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    return TToolForm::eventFilter(watched, event);
}

void TfrmFiles::gridFilesGetCellFormat(int col, int row, widgets::TCellFormat& format) const {
    // The heading and the blank row of an empty list have no entry in FRows, so the range is
    // tested before the row is looked up.
    const bool unreadable = row >= 1 && row <= RowCount() && !FRows[size_t(row - 1)].Readable();
    if (row == 0) {
        format.Alignment = Qt::AlignHCenter;
        format.FontColor = SystemColor(SysColor::BtnShadow);
        format.FontSize = 8;
        format.Background = SystemColor(col < NameCol ? SysColor::BtnFace : SysColor::InfoBk);
    } else if (col < NameCol) {
        format.Alignment = Qt::AlignRight;
        format.FontColor = SystemColor(unreadable ? SysColor::BtnShadow : SysColor::WindowText);
        format.FontSize = 8;
        format.Background = SystemColor(SysColor::BtnFace);
    } else {
        format.Alignment = Qt::AlignLeft;
        format.FontColor = SystemColor(unreadable ? SysColor::BtnShadow : SysColor::ActiveCaption);
        format.FontSize = 10;
        // The current row is told apart by its background alone, so an unreadable file keeps its
        // grey text when it is chosen.
        format.Background =
            SystemColor(row == gridFiles->Row() ? SysColor::Window : SysColor::InfoBk);
    }
}
