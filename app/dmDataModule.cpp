#include "app/dmDataModule.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>

#include "app/DiscLookup.h"
#include "app/Email.h"
#include "app/Frame.h"
#include "app/Settings.h"
#include "app/dmMain.h"
#include "cassette/CassetteOutput.h"
#include "cassette/dmCass.h"
#include "cd/CatalogueLock.h"
#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "cd/dmCD.h"
#include "compressed/CompressedOutput.h"
#include "discinfo/AlbumData.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/RealAudioOutput.h"
#include "run/Engine.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"
#include "wave/WaveOutput.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

TdmData* dmData = nullptr;

namespace {
// The hand's finger tip in the cursor picture.
constexpr int HandHotX = 10;
constexpr int HandHotY = 1;
} // namespace

TdmData::TdmData() {
    dmData = this;
    setObjectName(QStringLiteral("dmData"));
    // The module's components first, in their order with their designed values, then its
    // own creation.
    Email = new TEmail(this);
    Email->setObjectName(QStringLiteral("Email"));
    CD = new TCompactDisc(this);
    CD->SetProgressInterval(1000);
    CD->OnTrackFinish = [this](QObject* sender) { CDTrackFinish(sender); };
    CD->OnProgress = [this](QObject* sender) { CDProgress(sender); };
    CD->OnDoorChange = [this](QObject* sender, TLastDoorAction a) { CDDoorChange(sender, a); };
    QDB = std::make_unique<cd::TQDB>();
    FRA = std::make_unique<TRAEncoder>();
    RA = FRA.get();
    RA->Codec().SetRealPlayer5(false);
    RA->Codec().SetIndex(0);
    RA->Codec().SetTarget(0);
    RA->Codec().SetFormat(0);
    RA->Output().SetPerfectPlay(false);
    RA->Output().SetSelectiveRecord(false);
    RA->Source().SetDelete(false);
    dlgOutput = new widgets::TBrowseFolder(this);
    dlgOutput->setObjectName(QStringLiteral("dlgOutput"));
    dlgOutput->SetTitle(QStringLiteral("Choose the output folder"));
    Wave = new TAudio(this);
    Wave->setObjectName(QStringLiteral("Wave"));
    Wave->Recorder()->SetBitsPerSample(TBPS::_16);
    Wave->Recorder()->SetChannels(TChannels::Stereo);
    Wave->Recorder()->SetSampleRate(44100);
    Wave->Recorder()->SetTrigLevel(0);
    Wave->Recorder()->SetTriggered(false);
    Lookup = new TDiscLookup(this);
    Lookup->setObjectName(QStringLiteral("Lookup"));
    Verifier = new verify::TCopyVerifier(platform::Platform::Get().Line(), this);
    Verifier->setObjectName(QStringLiteral("Verifier"));
    // A new run has said what it is about; the old one's answer keeps to its log.
    Verifier->OnVerified = [](const QString&) {
        if (frmMain) frmMain->RunVerified();
    };
    // The outputs in the order their checks are made and their work is stopped at the end.
    FEngine = std::make_unique<run::TEngine>(*CD, *Wave, Verifier);
    Engine = FEngine.get();
    RealAudioOut = Engine->Add(std::make_unique<realaudio::TRealAudioOutput>(*RA));
    CompressedOut = Engine->Add(std::make_unique<compressed::TCompressedOutput>());
    WaveOut = Engine->Add(std::make_unique<wave::TWaveOutput>());
    CassetteOut = Engine->Add(std::make_unique<cassette::TCassetteOutput>());
    Engine->OnEvent = [](const run::TEvent& e) {
        if (frmMain) frmMain->RunEvent(e);
    };

    widgets::SetCustomCursor(
        1, QCursor(QPixmap(QStringLiteral(":/pictures/crhand.png")), HandHotX, HandHotY));
    QDB->SetTempFolder(GetTempFolder());
    const QString catalogue = CatalogueFileName();
    FCatalogueLock = TCatalogueLock::Take(catalogue, TCatalogueLock::TFor::Windows);
    try {
        QDB->SetFileName(catalogue);
    } catch (const cd::EQDBError& e) {
        // The catalogue stays inactive for this run; the program goes on without it.
        platform::Platform::Get().Dialog().ErrorBox(e.Text());
    }
    TSettingsGroup store;
    FDisableScreenSaver = ReadFlag(SettingsSection, QStringLiteral("Disable Screensaver"), true);
    Lookup->SetAutomatic(ReadFlag(SettingsSection, QStringLiteral("MusicBrainz Lookup"), true));
    FReadOffset = ReadNumber(SettingsSection, QStringLiteral("Read Offset"), 0);
    FFastCopy = ReadFlag(SettingsSection, QStringLiteral("Fast Copy"), true);
}

TdmData::~TdmData() {
    // The catalogue's close below lets pending events in: a late database answer must not
    // reach a module half taken down.
    Verifier->OnVerified = nullptr;
    // A compressor still at work lets go of its files, and waves that nothing is to encode
    // any more are kept where the user finds them.
    Engine->OnEvent = nullptr;
    FEngine.reset();
    Engine = nullptr;
    WaveOut = nullptr;
    CompressedOut = nullptr;
    RealAudioOut = nullptr;
    CassetteOut = nullptr;
    try {
        QDB->SetFileName(QString());
    } catch (const cd::EQDBError&) {
        // Written through at every save point, so at most the last close's rewrite is lost.
    }
    FCatalogueLock.reset();
    {
        TSettingsGroup store;
        WriteFlag(SettingsSection, QStringLiteral("Disable Screensaver"), FDisableScreenSaver);
        WriteFlag(SettingsSection, QStringLiteral("MusicBrainz Lookup"), Lookup->Automatic());
        WriteNumber(SettingsSection, QStringLiteral("Read Offset"), FReadOffset);
        WriteFlag(SettingsSection, QStringLiteral("Fast Copy"), FFastCopy);
    }
    if (dmData == this) dmData = nullptr;
}

bool TdmData::Running() const {
    return Engine && Engine->Running();
}

void TdmData::BrowseOutputFolder(QLineEdit* edit) {
    const bool was = SuspendStayOnTop(frmMain);
    QString folder = edit->text();
    if (!folder.trimmed().isEmpty() && folder.endsWith(QLatin1Char('/')) &&
        folder != QLatin1String("/")) {
        folder.chop(1);
        edit->setText(folder);
    }
    if (QFileInfo(folder).isDir()) dlgOutput->SetDirectory(folder);
    // The chosen path is kept as it is: on a case-sensitive file system another case would
    // name another folder.
    if (dlgOutput->Execute()) edit->setText(dlgOutput->Directory());
    RestoreStayOnTop(frmMain, was);
}

bool TdmData::FromFiles() const {
    return frmMain && frmMain->cbSrcFiles->isChecked() && frmFiles;
}

bool TdmData::SourceReady() const {
    if (FromFiles()) return !frmFiles->RunRows().empty();
    const TCDStatus s = CD->Status();
    return s == csReady || s == csPlaying || s == csPaused;
}

QStringList TdmData::SourceNames() const {
    QStringList names;
    if (!FromFiles() && !(Engine && Engine->FromFiles())) return GridNames();
    if (!frmFiles) return names;
    for (const files::FileRow& row : frmFiles->RunRows())
        names << row.Name;
    return names;
}

std::vector<qint64> TdmData::SourceLengths() const {
    std::vector<qint64> lengths;
    if (FromFiles()) {
        for (const files::FileRow& row : frmFiles->RunRows())
            lengths.push_back(row.Ms());
    } else {
        for (const TTrackLength& l : CD->TrackLengths())
            lengths.push_back(l.Ms);
    }
    return lengths;
}

QStringList TdmData::GridNames() const {
    QStringList names;
    if (Engine && Engine->FromFiles()) return SourceNames();
    if (!frmCD) return names;
    for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
        names << frmCD->TrackName(row);
    return names;
}

void TdmData::CDTrackFinish(QObject*) {
    if (frmCD) frmCD->UpdateControls();
}

void TdmData::CDProgress(QObject*) {
    if (frmCD && frmCD->isVisible()) frmCD->ShowProgress();
}

void TdmData::CDDoorChange(QObject*, TLastDoorAction action) {
    const bool running = Running();
    const bool fromFiles = Engine && Engine->FromFiles();
    switch (action) {
    case daClosed:
    case daArrived:
        if (frmCD) frmCD->FillGrid();
        if (frmCass) frmCass->Rebuild(); // cassette output
        break;
    case daOpened:
    case daRemoved:
        Lookup->Cancel();
        if (frmCD) frmCD->StoreNamesInCatalogue();
        // A run from the files goes on whatever the CD drive does.
        if (running && !fromFiles) frmMain->ClickHandler(2);
        // The disc has gone, and its tracks with it; its names wait in the catalogue.
        if (frmCD && (!Running() || fromFiles)) frmCD->FillGrid();
        break;
    default:
        break;
    }
}

QString TdmData::CatalogueFileName() {
    const QString path = CataloguePath();
    // The user's data folder is made for it; a folder beside the program is there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString TdmData::DiscKey() const {
    const TCDStatus s = CD->Status();
    if (s != csReady && s != csPlaying && s != csPaused) return {};
    std::vector<TTrackLength> lengths = CD->TrackLengths();
    const int total = CD->TotalTracks();
    if (total >= 0 && size_t(total) < lengths.size()) lengths.resize(size_t(total));
    return DiscKeyOf(lengths);
}

void TdmData::SetGridKey(const QString& key) {
    FGridKey = key;
    FGridLoadFailed = false;
}

bool TdmData::HasDiscNames(const QString& key) {
    return !QDB->FileName().isEmpty() && QDB->ItemCount() > 0 &&
           QDB->Find(EncodeAnsi(key).left(255));
}

std::optional<QByteArray> TdmData::ReadCatalogueItem(const QString& key) {
    if (QDB->FileName().isEmpty() || QDB->ItemCount() == 0) return std::nullopt;
    if (!QDB->Find(EncodeAnsi(key).left(255))) return std::nullopt;
    QByteArray item;
    try {
        QBuffer buffer(&item);
        buffer.open(QIODevice::ReadWrite);
        QDB->GetItem(buffer);
    } catch (const cd::EQDBError&) {
        return std::nullopt;
    }
    return item;
}

void TdmData::WriteCatalogueItem(const QString& key, QByteArray item) {
    if (QDB->FileName().isEmpty()) return;
    try {
        QBuffer buffer(&item);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray k = EncodeAnsi(key).left(255);
        if (QDB->ItemCount() > 0 && QDB->Find(k))
            QDB->ChangeItem(buffer);
        else
            QDB->AddItem(buffer, k);
        // Written through now, so that a crash later loses none of it.
        QDB->Save();
    } catch (const cd::EQDBError&) {
        // A catalogue that cannot take the item leaves it where it came from.
    }
}

bool TdmData::LoadDiscNames(const QString& key, widgets::TSortGrid* grid) {
    const bool ok = [&] {
        const std::optional<QByteArray> item = ReadCatalogueItem(key);
        if (!item) return false;
        const QStringList lines = SplitNames(*item);
        const int total = CD->TotalTracks();
        const std::vector<TTrackLength>& lengths = CD->TrackLengths();
        grid->SetRowCount(total + 1);
        for (int i = 0; i < lines.size(); ++i) {
            if (i >= total) return false;
            grid->SetCells(0, i + 1, QString::number(i + 1) + QLatin1Char(' '));
            const QString length = size_t(i) < lengths.size() ? lengths[size_t(i)].Text : QString();
            grid->SetCells(1, i + 1, length + QLatin1Char(' '));
            grid->SetCells(2, i + 1, lines[i]);
        }
        return true;
    }();
    if (key == FGridKey) FGridLoadFailed = !ok;
    return ok;
}

void TdmData::SaveDiscNames(const QString& key, widgets::TSortGrid* grid) {
    if (key.isEmpty() || !grid) return;
    QStringList names;
    bool allEmpty = true;
    for (int row = 1; row < grid->RowCount(); ++row) {
        names << grid->Cells(2, row);
        allEmpty = allEmpty && names.back().isEmpty();
    }
    if (key == FGridKey && FGridLoadFailed && allEmpty) return;
    WriteCatalogueItem(key, NamesItem(names));
}

std::optional<discinfo::AlbumData> TdmData::LoadAlbumData(const QString& key) {
    if (key.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> item = ReadCatalogueItem(AlbumKeyOf(key));
    if (!item) return std::nullopt;
    return discinfo::ParseAlbumItem(*item);
}

void TdmData::SaveAlbumData(const QString& key, const discinfo::AlbumData& album) {
    if (key.isEmpty() || album.Empty()) return;
    WriteCatalogueItem(AlbumKeyOf(key), discinfo::AlbumItem(album));
}
