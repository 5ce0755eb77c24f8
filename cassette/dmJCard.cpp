#include "cassette/dmJCard.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinter>

#include "app/Frame.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "wave/dmWave.h"
#include "widgets/MarsCaption.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"

TfrmJCard* frmJCard = nullptr;

namespace {

constexpr int HandCursor = 1;
constexpr int Edge = 8;
constexpr int TitleHeight = 22;

QFont Arial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

// The picture as the PNG it is kept as, read back: what the window shows is what a saved
// picture would show.
QPixmap AsPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QPixmap pixmap;
    pixmap.loadFromData(bytes, "PNG");
    return pixmap;
}

} // namespace

TfrmJCard::TfrmJCard()
    : TToolForm({"frmJCard", QStringLiteral(" J-card"), 0, 610, QStringLiteral("JCard Form"),
                 QSize(cassette::JCardWidthPt * PreviewDpi / 72 + 2 * Edge + 8,
                       cassette::JCardHeightPt * PreviewDpi / 72 + TitleHeight + 3 * Edge + 64),
                 "btnHide", 1, false}) {
    frmJCard = this;
    btnHide = HideButton();
    CaptionBar()->SetInactiveBeginColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    setFont(Arial(11));

    edTitle = new QLineEdit(Client());
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setFont(Arial(13));
    edTitle->setPlaceholderText(QStringLiteral("title of the tape"));
    connect(edTitle, &QLineEdit::textEdited, this, [this] {
        FTitleTyped = true;
        Refresh();
    });
    imgCard = new QLabel(Client());
    imgCard->setObjectName(QStringLiteral("imgCard"));
    imgCard->setAlignment(Qt::AlignCenter);

    auto command = [this](const char* name, const QString& caption, std::function<void()> click) {
        auto* label = new widgets::TRotateLabel(pnlBottom);
        label->setObjectName(QLatin1String(name));
        label->SetEscapement(0);
        label->setFont(Arial(13));
        label->SetAutoSize(true);
        label->SetCaption(caption);
        label->SetTextStyle(widgets::tsRaised);
        label->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnFace));
        // Lit under the pointer, as a chosen label is drawn.
        label->SetHotFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
        label->setCursor(widgets::CustomCursor(HandCursor));
        label->OnClick = std::move(click);
        return label;
    };
    lblSave = command("lblSave", QStringLiteral("save PDF"), [this] { SaveClick(); });
    lblPrint = command("lblPrint", QStringLiteral("print"), [this] { PrintClick(); });
    LoadSettings();
    Refresh();
}

TfrmJCard::~TfrmJCard() {
    if (frmJCard == this) frmJCard = nullptr;
}

void TfrmJCard::FormResize() {
    TToolForm::FormResize();
    if (!lblPrint) return;
    widgets::Realign(Client());
    edTitle->setGeometry(Edge, Edge, Client()->width() - 2 * Edge, TitleHeight);
    const int top = edTitle->geometry().bottom() + Edge;
    imgCard->setGeometry(Edge, top, Client()->width() - 2 * Edge,
                         std::max(0, pnlBottom->y() - top));
    lblSave->move(8, 10);
    lblPrint->move(lblSave->x() + lblSave->width() + 8, 10);
}

cassette::TJCard TfrmJCard::Card() const {
    const QString title = FTitleTyped ? edTitle->text().trimmed() : FAlbum;
    if (!frmCass) return cassette::MakeJCard({}, {}, title, cassette::DefaultSideMinutes);
    return cassette::MakeJCard(frmCass->Plan(), TfrmCass::Lengths(), title, frmCass->SideLength());
}

void TfrmJCard::Refresh() {
    FPreview = cassette::RenderJCard(Card(), PreviewDpi);
    imgCard->setPixmap(AsPng(FPreview));
}

void TfrmJCard::ShowCard() {
    FAlbum = TfrmCass::AlbumTitle();
    if (!FTitleTyped) edTitle->setText(FAlbum);
    Refresh();
    show();
}

void TfrmJCard::PlanChanged() {
    if (isVisible()) Refresh();
}

bool TfrmJCard::SaveTo(const QString& path) {
    return cassette::WriteJCardPdf(Card(), path);
}

void TfrmJCard::SaveClick() {
    const bool was = SuspendStayOnTop(frmMain);
    platform::Dialogs& dialogs = platform::Platform::Get().Dialog();
    // Beside the wave files, where the rest of the disc goes.
    const QString folder = frmWave ? frmWave->OutputFolder() : QDir::homePath();
    const QString path = dialogs.SaveFile(QStringLiteral("Save the J-card"),
                                          QDir(folder).filePath(QStringLiteral("J-card.pdf")),
                                          QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty() && !SaveTo(path))
        dialogs.Message(platform::MessageKind::Error,
                        QStringLiteral("The J-card could not be written to\n%1.").arg(path));
    RestoreStayOnTop(frmMain, was);
}

void TfrmJCard::PrintClick() {
    const bool was = SuspendStayOnTop(frmMain);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("J-card"));
    platform::Dialogs& dialogs = platform::Platform::Get().Dialog();
    if (dialogs.Print(printer) && !cassette::PrintJCard(Card(), printer))
        dialogs.Message(platform::MessageKind::Error,
                        QStringLiteral("The J-card could not be printed."));
    RestoreStayOnTop(frmMain, was);
}
