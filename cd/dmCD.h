#pragma once

#include "app/ToolForm.h"
#include "discinfo/AlbumData.h"

class QLabel;
class QLineEdit;
class QMouseEvent;
class QProgressBar;

namespace widgets {
struct TCellFormat;
class TBevel;
class TPanel;
class TRotateLabel;
class TSortGrid;
} // namespace widgets

// Where the names of the grid came from.
enum class TNamesFrom { Nothing, Catalogue, DiscText, MusicBrainz };

// The disc player: the tracks of the disc in the drive with their names, single tracks
// played, the drive opened and closed, the disc looked up again.
class TfrmCD : public TToolForm {
    Q_OBJECT
public:
    TfrmCD();
    ~TfrmCD() override;

    widgets::TPanel* pnlGauge = nullptr;
    widgets::TRotateLabel* lblTrack = nullptr;
    QProgressBar* barGauge = nullptr;
    widgets::TPanel* pnlCD = nullptr;
    // Row n is track n: column 0 its number and a blank, column 1 its length and a blank,
    // column 2 its name. Row 0 holds the headers.
    widgets::TSortGrid* gridCD = nullptr;
    // Row 0, above the tracks and shown only for a disc that has one: the hidden track
    // before track 1, its number 0, its length and its name, which a run copies it under
    // ("00 <name>") and which, cleared, leaves it out.
    widgets::TPanel* pnlHidden = nullptr;
    QLabel* lblHiddenNo = nullptr;
    QLabel* lblHiddenLength = nullptr;
    QLineEdit* edHidden = nullptr;
    widgets::TBevel* Bevel3 = nullptr;
    widgets::TBevel* Bevel4 = nullptr;
    widgets::TRotateLabel* lblClose = nullptr;
    widgets::TRotateLabel* lblClear = nullptr;
    widgets::TRotateLabel* lblPlay = nullptr;
    widgets::TRotateLabel* lblNext = nullptr;
    widgets::TRotateLabel* lblStop = nullptr;
    widgets::TRotateLabel* lblOpen = nullptr;
    widgets::TRotateLabel* lblLookUp = nullptr;
    TTransButton* btnClose = nullptr;

    // Rereads the disc and rebuilds the grid.
    void FillGrid();
    // Enabled states and looks of the grid and the command labels, and the gauge panel.
    void UpdateControls();
    void ApplyRunState() override { UpdateControls(); }
    // The device's progress: percent played, and the number of the track when it changed.
    void ShowProgress();
    // The name typed for a track; empty when none.
    QString TrackName(int track) const;
    // The disc's hidden track before track 1: its sectors (0 when it has none: silent or
    // absent), and its name, empty when the user left it out.
    qint64 HiddenTrackSectors() const { return FHiddenSectors; }
    QString HiddenTrackName() const;

    // The commands, by Tag; the controls' state is refreshed after each.
    void btnClick(int tag);

    // The disc catalogue's part: the names of a disc seen before, and keeping the names
    // typed for this one (and its album data). FillNamesFromCatalogue answers whether it
    // filled the grid.
    bool FillNamesFromCatalogue();
    void StoreNamesInCatalogue();

    // Names and album data from a source that knows the disc of `key` (its CD-Text, a
    // lookup). The names fill the grid only while it shows that disc, no copy run is on,
    // the catalogue gave it no names (it has no item for the disc, or one whose names are all
    // blank), no source has named it yet and the user has typed nothing since it was filled;
    // the album data is taken where the disc has none. With `replace` (the user has chosen
    // these names over the grid's) both replace what the grid has. Either is stored at the
    // next save point as typed names are. True when the names were taken; `from` tells
    // where they came from.
    bool FillFromSource(const QString& key, const discinfo::DiscInfo& info, TNamesFrom from,
                        bool replace = false);
    // A source's names for the disc of `key` would fill the grid now (without `replace`).
    bool TakesNamesFor(const QString& key) const;
    // Where the grid's names came from; typing over them changes nothing of it.
    TNamesFrom NamesFrom() const { return FNamesFrom; }
    // The album data of the disc in the grid: the catalogue's, or a source's.
    const discinfo::AlbumData& Album() const { return FAlbum; }
    // Edits the user has made to the names since the program started: a caller that keeps
    // the count knows later whether names were typed meanwhile.
    quint64 NameEdits() const { return FNameEdits; }

    void SaveSettings() override;

signals:
    // The names or album data of the grid changed: typed, filled for a disc, or taken from a
    // source.
    void NamesChanged();

protected:
    void TrackSize(QSize& minimum, QSize& maximum) override;
    void ClickHandler(int tag) override;
    void ShowWork() override;
    void FormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    widgets::TRotateLabel* CommandLabel(const char* name, const QString& caption, int tag);
    void CDMouseDown(widgets::TRotateLabel* label, QMouseEvent* e);
    void CDMouseUp(widgets::TRotateLabel* label, QMouseEvent* e);
    void CDMouseMove(QWidget* sender);
    void gridCDGetCellFormat(int col, int row, widgets::TCellFormat& format) const;
    // Every name of the grid is empty or blanks.
    bool NamesBlank() const;
    // Row n's number and length, as for a disc the catalogue does not know.
    void DefaultRow(int n);
    // Looks for the hidden track of the disc shown and fills row 0 with its name: the
    // catalogue's, else `title`'s (a source's name for it), else "Hidden track".
    void FillHiddenRow();
    void LayOutHiddenRow();

    discinfo::AlbumData FAlbum;
    // The album data came from a source and is not in the catalogue yet.
    bool FAlbumUnsaved = false;
    // The grid holds names that no source may replace: the catalogue's (or an item of its
    // that would not load), or a source's.
    bool FNamesKept = false;
    TNamesFrom FNamesFrom = TNamesFrom::Nothing;
    quint64 FNameEdits = 0;
    quint64 FEditsAtFill = 0;
    qint64 FHiddenSectors = 0;
    // The hidden track's name was typed, or came from the catalogue: no source replaces it.
    bool FHiddenKept = false;
};

extern TfrmCD* frmCD;
