#include "compressed/dmCompress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <algorithm>

#include "app/Frame.h"
#include "app/OutputForm.h"
#include "app/Settings.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "compressed/CompressJobs.h"
#include "compressed/Job.h"
#include "discinfo/AlbumData.h"
#include "files/dmFiles.h"
#include "run/CopyRun.h"
#include "run/WorkFolders.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

using compressed::TFormat;

TfrmCompress* frmCompress = nullptr;

namespace {

using namespace outputform;
constexpr int kLeft = outputform::Left;
constexpr int kPanelWidth = outputform::PanelWidth;

// The constant rates offered for MP3; other valid rates come from a stored setting only.
constexpr int kMp3Rates[] = {320, 256, 224, 192, 160, 128, 112, 96};
constexpr int kOpusRates[] = {256, 192, 160, 128, 96, 64, 48, 32};

} // namespace

std::vector<std::pair<TFormat, QString>> FormatChoices() {
    return {{TFormat::Flac, QStringLiteral("FLAC (lossless)")},
            {TFormat::Opus, QStringLiteral("Opus")},
            {TFormat::Vorbis, QStringLiteral("Ogg Vorbis")},
            {TFormat::Mp3, QStringLiteral("MP3")}};
}

QString QualityText(TFormat format, int quality) {
    const bool standard = quality == compressed::DefaultQuality(format);
    const QString mark = standard ? QStringLiteral(" (default)") : QString();
    switch (format) {
    case TFormat::Flac:
        if (quality == 0) return QStringLiteral("level 0 (fastest)");
        if (quality == 8) return QStringLiteral("level 8 (smallest)");
        return QStringLiteral("level %1").arg(quality) + mark;
    case TFormat::Opus:
        return QStringLiteral("%1 kb/s").arg(quality) + mark;
    case TFormat::Vorbis:
        return QStringLiteral("quality %1").arg(quality) + mark;
    case TFormat::Mp3:
        if (quality <= 9) return QStringLiteral("VBR V%1").arg(quality) + mark;
        return QStringLiteral("CBR %1 kb/s").arg(quality) + mark;
    }
    return QString::number(quality);
}

std::vector<std::pair<QString, int>> QualityChoices(TFormat format) {
    std::vector<int> values;
    switch (format) {
    case TFormat::Flac:
        for (int level = 0; level <= 8; ++level)
            values.push_back(level);
        break;
    case TFormat::Opus:
        values.assign(std::begin(kOpusRates), std::end(kOpusRates));
        break;
    case TFormat::Vorbis:
        for (int q = 10; q >= 0; --q)
            values.push_back(q);
        break;
    case TFormat::Mp3:
        for (int v = 0; v <= 9; ++v)
            values.push_back(v);
        values.insert(values.end(), std::begin(kMp3Rates), std::end(kMp3Rates));
        break;
    }
    std::vector<std::pair<QString, int>> choices;
    for (int q : values)
        choices.emplace_back(QualityText(format, q), q);
    return choices;
}

TfrmCompress::TfrmCompress()
    : TToolForm({"frmCompress", QStringLiteral(" Compressed files"), -99, 700,
                 QStringLiteral("Compressed Form"), QSize(340, 320), "btnHide", 3, true}) {
    frmCompress = this;
    btnHide = HideButton();
    const int boxWidth = kPanelWidth - 16 - kLeft;
    const int half = (boxWidth - 8) / 2;

    // The format panel.
    pnlFormat = SectionPanel(Client(), "pnlFormat");
    lblFormatPanel = PanelHeading(pnlFormat, "lblFormatPanel", QStringLiteral("Format"));
    lblFormat = SmallLabel(pnlFormat, "lblFormat", QStringLiteral("Codec"));
    lblFormat->move(kLeft, 10);
    lblQuality = SmallLabel(pnlFormat, "lblQuality", QStringLiteral("Quality"));
    lblQuality->move(kLeft + boxWidth - half, 10);
    const int listsTop = lblFormat->geometry().bottom() + 1 + 2;
    cbFormat = Combo(pnlFormat, "cbFormat", false);
    cbFormat->setGeometry(kLeft, listsTop, half, 24);
    for (const auto& [format, name] : FormatChoices())
        cbFormat->addItem(name, int(format));
    cbQuality = Combo(pnlFormat, "cbQuality", false);
    cbQuality->setGeometry(kLeft + boxWidth - half, listsTop, half, 24);
    chkReplayGain = new QCheckBox(QStringLiteral("ReplayGain (track and album gain)"), pnlFormat);
    chkReplayGain->setObjectName(QStringLiteral("chkReplayGain"));
    chkReplayGain->setFont(Arial(8));
    chkReplayGain->adjustSize();
    chkReplayGain->move(kLeft, cbFormat->geometry().bottom() + 1 + 8);
    // Beside ReplayGain, so that the window keeps its size.
    chkImageCopy = new QCheckBox(QStringLiteral("image copy"), pnlFormat);
    chkImageCopy->setObjectName(QStringLiteral("chkImageCopy"));
    chkImageCopy->setFont(Arial(8));
    chkImageCopy->setToolTip(QStringLiteral(
        "An image copy: the disc in one FLAC file, with its CUE sheet inside and beside it"));
    chkImageCopy->adjustSize();
    chkImageCopy->move(kLeft + boxWidth - chkImageCopy->width(), chkReplayGain->y());
    pnlFormat->resize(kPanelWidth, chkReplayGain->geometry().bottom() + 1 + 16);

    // The output panel.
    pnlOutput = SectionPanel(Client(), "pnlOutput");
    pnlOutput->move(0, pnlFormat->height());
    lblOutputPanel = PanelHeading(pnlOutput, "lblOutputPanel", QStringLiteral("Output"));
    lblOutput = SmallLabel(pnlOutput, "lblOutput", QStringLiteral("Output folder"));
    lblOutput->move(kLeft, 10);
    pnlOutputBox = new widgets::TPanel(pnlOutput);
    pnlOutputBox->setObjectName(QStringLiteral("pnlOutputBox"));
    pnlOutputBox->SetBevelOuter(widgets::bvLowered);
    pnlOutputBox->SetColor(widgets::SystemColor(widgets::SysColor::InfoBk));
    pnlOutputBox->setGeometry(kLeft, lblOutput->geometry().bottom() + 1 + 2, boxWidth, 26);
    edOutput = new QLineEdit(pnlOutputBox);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    edOutput->setFrame(false);
    FieldColours(edOutput);
    btnOutput = new QPushButton(QStringLiteral("..."), pnlOutputBox);
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setGeometry(pnlOutputBox->width() - 4 - 20, 2, 20, pnlOutputBox->height() - 4);
    FitFieldEdit(edOutput, btnOutput, 0);
    lblPattern = SmallLabel(pnlOutput, "lblPattern", QStringLiteral("File names"));
    lblPattern->move(kLeft, pnlOutputBox->geometry().bottom() + 1 + 6);
    edPattern = new QLineEdit(pnlOutput);
    edPattern->setObjectName(QStringLiteral("edPattern"));
    FieldColours(edPattern);
    edPattern->setGeometry(kLeft, lblPattern->geometry().bottom() + 1 + 2, boxWidth, 24);
    edPattern->setToolTip(QStringLiteral("{title} {artist} {album} {albumartist} {year} {track} "
                                         "{track:02} {tracktotal} {disc}; / makes a folder"));
    lblExample = SmallLabel(pnlOutput, "lblExample", QString());
    lblExample->setGeometry(kLeft, edPattern->geometry().bottom() + 1 + 4, boxWidth,
                            QFontMetrics(lblExample->font()).height());
    pnlOutput->resize(kPanelWidth, lblExample->geometry().bottom() + 1 + 16);

    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating) FormatChange();
    });
    connect(cbQuality, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating) QualityChange();
    });
    connect(edOutput, &QLineEdit::textChanged, this, [this] { UpdateExample(); });
    connect(btnOutput, &QPushButton::clicked, this,
            [this] { dmData->BrowseOutputFolder(edOutput); });
    connect(edPattern, &QLineEdit::textChanged, this, [this] { UpdateExample(); });
    if (frmCD) connect(frmCD, &TfrmCD::NamesChanged, this, [this] { UpdateExample(); });

    // Its fixed size first, so that a first start centres the window at that size.
    QueryTrackSize();
    LoadSettings();
    // What a killed program left half-made in the stored folder, down to the folders of the
    // pattern (or of the default one, which it may have had), is swept away off this thread.
    const QString folder = OutputFolder();
    // So do the waves a killed run was making for the encoder.
    if (QDir::isAbsolutePath(folder)) SweepStaleWorkFolders(folder);
    if (QDir::isAbsolutePath(folder))
        FSweep = std::make_unique<compressed::TPartialSweep>(
            folder, int(std::max(Pattern().count(u'/'), compressed::DefaultPattern().count(u'/'))));
}

bool TfrmCompress::Sweeping() const {
    return FSweep && !FSweep->Done();
}

TfrmCompress::~TfrmCompress() {
    if (frmCompress == this) frmCompress = nullptr;
}

void TfrmCompress::LoadSettings() {
    {
        TSettingsGroup store;
        ReadWindowPlace(SettingsSection, FPlaceName, *this);
        FFormatName = ReadText(SettingsSection, QStringLiteral("Compressed Format"),
                               compressed::FormatName(TFormat::Flac));
        TFormat format;
        FFormat = compressed::FormatFromName(FFormatName.trimmed().toLower(), format)
                      ? std::optional<TFormat>(format)
                      : std::nullopt;
        // A quality that is not valid for the format is kept as stored: the list then shows
        // none, and a run asks for one.
        FQuality = ReadNumber(SettingsSection, QStringLiteral("Compressed Quality"),
                              FFormat ? compressed::DefaultQuality(*FFormat) : 0);
        edOutput->setText(
            ReadText(SettingsSection, QStringLiteral("Compressed Output"), DefaultOutputFolder()));
        edPattern->setText(ReadText(SettingsSection, QStringLiteral("Compressed Pattern"),
                                    compressed::DefaultPattern()));
        chkReplayGain->setChecked(ReadFlag(SettingsSection, QStringLiteral("ReplayGain"), true));
        chkImageCopy->setChecked(
            ReadFlag(SettingsSection, QStringLiteral("Compressed Image Copy"), false));
    }
    ShowValues();
}

void TfrmCompress::SaveSettings() {
    TSettingsGroup store;
    WriteWindowPlace(SettingsSection, FPlaceName, *this);
    WriteText(SettingsSection, QStringLiteral("Compressed Format"),
              FFormat ? compressed::FormatName(*FFormat) : FFormatName);
    WriteNumber(SettingsSection, QStringLiteral("Compressed Quality"), FQuality);
    WriteText(SettingsSection, QStringLiteral("Compressed Output"), edOutput->text());
    WriteText(SettingsSection, QStringLiteral("Compressed Pattern"), edPattern->text());
    WriteFlag(SettingsSection, QStringLiteral("ReplayGain"), chkReplayGain->isChecked());
    WriteFlag(SettingsSection, QStringLiteral("Compressed Image Copy"), chkImageCopy->isChecked());
}

void TfrmCompress::ShowValues() {
    FUpdating = true;
    cbFormat->setCurrentIndex(FFormat ? cbFormat->findData(int(*FFormat)) : -1);
    FUpdating = false;
    FillQualities();
    UpdateExample();
    ApplyRunState();
}

void TfrmCompress::FillQualities() {
    FUpdating = true;
    cbQuality->clear();
    if (FFormat) {
        std::vector<std::pair<QString, int>> choices = QualityChoices(*FFormat);
        // A valid quality that the list does not offer (set by hand in the settings file)
        // is shown as it is.
        const bool offered = std::any_of(choices.begin(), choices.end(),
                                         [this](const auto& c) { return c.second == FQuality; });
        if (!offered && compressed::ValidQuality(*FFormat, FQuality))
            choices.emplace_back(QualityText(*FFormat, FQuality), FQuality);
        for (const auto& [text, value] : choices)
            cbQuality->addItem(text, value);
        cbQuality->setCurrentIndex(cbQuality->findData(FQuality));
    }
    FUpdating = false;
}

void TfrmCompress::FormatChange() {
    const int index = cbFormat->currentIndex();
    if (index < 0) return;
    if (FFormat) {
        auto kept = std::find_if(FChosen.begin(), FChosen.end(),
                                 [this](const auto& c) { return c.first == *FFormat; });
        if (kept != FChosen.end())
            kept->second = FQuality;
        else
            FChosen.emplace_back(*FFormat, FQuality);
    }
    FFormat = TFormat(cbFormat->itemData(index).toInt());
    const auto kept = std::find_if(FChosen.begin(), FChosen.end(),
                                   [this](const auto& c) { return c.first == *FFormat; });
    FQuality = kept != FChosen.end() ? kept->second : compressed::DefaultQuality(*FFormat);
    FillQualities();
    UpdateExample();
    ApplyRunState();
}

void TfrmCompress::QualityChange() {
    const int index = cbQuality->currentIndex();
    if (index >= 0) FQuality = cbQuality->itemData(index).toInt();
}

QString TfrmCompress::OutputFolder() const {
    return edOutput->text();
}

QString TfrmCompress::Pattern() const {
    return edPattern->text();
}

bool TfrmCompress::ReplayGain() const {
    return chkReplayGain->isChecked();
}

bool TfrmCompress::ImageCopy() const {
    return chkImageCopy->isChecked() && FFormat == TFormat::Flac;
}

bool TfrmCompress::Usable() const {
    return FFormat && compressed::ValidQuality(*FFormat, FQuality);
}

QString TfrmCompress::ExamplePath() const {
    if (!dmData || !frmCD) return {};
    // The first track of the ticked source: the first named file carries no disc's album.
    const bool fromFiles = dmData->FromFiles();
    QStringList names;
    bool ready = true;
    int total = 0;
    if (fromFiles) {
        names = dmData->SourceNames();
        total = int(names.size());
    } else {
        const TCDStatus s = dmData->CD->Status();
        ready = s == csReady || s == csPlaying || s == csPaused;
        total = ready ? dmData->CD->TotalTracks() : 0;
        for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
            names << frmCD->TrackName(row);
    }
    const std::vector<int> tracks = WantedTracks(ready, names, total);
    const int first = tracks.empty() ? 1 : tracks.front();
    // The files a run makes are numbered among themselves.
    const compressed::TTags tags =
        fromFiles && frmFiles ? FileTrackTags(1, int(tracks.size()), names.value(first - 1),
                                              frmFiles->TrackPath(first))
                              : TrackTags(first, frmCD->TrackName(first), frmCD->Album(), total);
    QSet<QString> used;
    return CompressedTarget(Pattern(), tags, FFormat.value_or(TFormat::Flac), OutputFolder(), used);
}

void TfrmCompress::UpdateExample() {
    if (!lblExample) return;
    const QString path = ExamplePath();
    const QString folder = QDir::cleanPath(OutputFolder());
    // Below the folder is what the pattern makes; the whole path is in the tooltip.
    QString shown = path;
    if (!folder.isEmpty() && shown.startsWith(folder + QLatin1Char('/')))
        shown = shown.mid(folder.size() + 1);
    lblExample->setText(QFontMetrics(lblExample->font())
                            .elidedText(QStringLiteral("first track: ") + shown, Qt::ElideMiddle,
                                        lblExample->width()));
    lblExample->setToolTip(path);
}

void TfrmCompress::ShowWork() {
    UpdateExample();
    ApplyRunState();
}

void TfrmCompress::ApplyRunState() {
    const bool idle = !(dmData && dmData->Running());
    for (QWidget* w : {static_cast<QWidget*>(cbFormat), static_cast<QWidget*>(cbQuality),
                       static_cast<QWidget*>(chkReplayGain), static_cast<QWidget*>(edOutput),
                       static_cast<QWidget*>(btnOutput), static_cast<QWidget*>(edPattern)})
        w->setEnabled(idle);
    // One file of the disc is made in FLAC only; the choice stays as it was for the others.
    chkImageCopy->setEnabled(idle && FFormat == TFormat::Flac);
}

void TfrmCompress::TrackSize(QSize& minimum, QSize& maximum) {
    if (FixedWidth == 0 || FixedHeight == 0) {
        // From the controls as laid out, as the RealAudio window does: the boxes end 16
        // pixels short of the panel's edge.
        const int panel = pnlOutputBox->x() + pnlOutputBox->width() + 16;
        FixedWidth = panel + 8;
        FixedHeight = pnlFormat->height() + pnlOutput->height() + pnlBottom->height() + 27;
    }
    minimum = maximum = QSize(FixedWidth, FixedHeight);
}
