#include "about/dmAbout.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QScreen>

#include "app/Email.h"
#include "app/Frame.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "platform/Platform.h"
#include "widgets/HTMemo.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"

TfrmAbout* frmAbout = nullptr;

const QString TfrmAbout::MakerUrl = QStringLiteral("https://velmora.example.org/");
const QString TfrmAbout::MakerMail = QStringLiteral("info@velmora.example.org");
const QString TfrmAbout::RealUrl = QStringLiteral("https://real.example.com/");
const QString TfrmAbout::PellowUrl = QStringLiteral("https://pellow.example.net/qdb/");
const QString TfrmAbout::VarnetMail = QStringLiteral("tomas@varnet.example.net");

namespace {

// The maker's name as the pages style it: a mix of sizes and colours in bold italic,
// every switch undone at its end.
const QString MakerName = QStringLiteral("~+2biclNavy~Vel~-2clPurple~mora~i~~bclWindowText~");
const QString BackToMain = QStringLiteral("~-2~~^Back:[BACK TO PREVIOUS PAGE]~");
const QString BackToAcknowledge = QStringLiteral("~-2~~^Acknowledge:[BACK TO PREVIOUS PAGE]~");

// An address as a link when it can be followed, and as plain text when it cannot.
QString LinkOrText(bool followable, const QString& link, const QString& address,
                   const QString& after = {}) {
    const QString shown = widgets::EscapeHTText(address);
    return (followable ? QStringLiteral("~^%1:%2~").arg(link, shown) : shown) + after;
}

// The address as the pages show it, without its scheme.
QString ShownAddress(const QString& url) {
    QString text = url;
    text.remove(QStringLiteral("https://"));
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

bool MailAvailable() {
    return dmData && dmData->Email->MAPIavail();
}

} // namespace

QString AboutBuildTime(const QDateTime& time) {
    const int hour = time.time().hour();
    return QStringLiteral("%1:%2%3")
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QLatin1String("am") : QLatin1String("pm"));
}

QString AboutBuildDate(const QDateTime& time) {
    return QLocale::c().toString(time.date(), QStringLiteral("dddd d MMMM yyyy"));
}

TfrmAbout::TfrmAbout(const QString& programFile)
    : widgets::TForm(widgets::bsDialog),
      FProgramFile(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile) {
    frmAbout = this;
    setObjectName(QStringLiteral("frmAbout"));
    SetCaption(QStringLiteral(" About"));
    SetClientSize(315, 298);
    widgets::AutoAlign(Client());

    pnlBottom = new widgets::TPanel(Client());
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->SetBevelOuter(widgets::bvNone);
    pnlBottom->setGeometry(0, 298 - 36, 315, 36);
    pnlBottom->SetAlign(widgets::alBottom);
    widgets::AutoAlign(pnlBottom);
    Bevel1 = new widgets::TBevel(pnlBottom);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->SetShape(widgets::TBevel::bsTopLine);
    Bevel1->SetStyle(widgets::TBevel::bsRaised);
    Bevel1->setGeometry(0, 0, 315, 2);
    Bevel1->SetAlign(widgets::alTop);
    Bevel2 = new widgets::TBevel(pnlBottom);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->SetShape(widgets::TBevel::bsBottomLine);
    Bevel2->SetStyle(widgets::TBevel::bsRaised);
    Bevel2->setGeometry(0, 34, 315, 2);
    Bevel2->SetAlign(widgets::alBottom);

    btnClose = new TTransButton(pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->resize(100, 25);
    btnClose->SetLayout(blBitmapLeft);
    btnClose->SetOptions(TButtonOptions(boMonoDisplay) | boShowBevel);
    btnClose->SetBitmap(QImage(QStringLiteral(":/pictures/btn_close.png")));
    btnClose->SetCaption(QStringLiteral(" &c l o s e"));
    btnClose->move(315 - btnClose->width() - 8, (36 - btnClose->height()) / 2);
    btnClose->OnClick = [this] { close(); };

    pnlAbout = new widgets::TPanel(Client());
    pnlAbout->setObjectName(QStringLiteral("pnlAbout"));
    pnlAbout->SetBevelOuter(widgets::bvNone);
    pnlAbout->SetBevelInner(widgets::bvLowered);
    pnlAbout->SetBorderWidth(8);
    pnlAbout->SetAlign(widgets::alClient);
    widgets::AutoAlign(pnlAbout);

    memAbout = new widgets::THTMemo(pnlAbout);
    memAbout->setObjectName(QStringLiteral("memAbout"));
    memAbout->SetColor(widgets::SystemColor(widgets::SysColor::Window));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    memAbout->setFont(font);
    memAbout->SetLinkColor(Qt::blue);
    memAbout->SetCentered(true);
    memAbout->OnLinkClick = [this](const QString& link) { memAboutLinkClick(link); };
    widgets::SetAlign(memAbout, widgets::alClient);
    widgets::Realign(Client());
}

TfrmAbout::~TfrmAbout() {
    if (frmAbout == this) frmAbout = nullptr;
}

void TfrmAbout::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

void TfrmAbout::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &widgets::TForm::Hidden, &loop, &QEventLoop::quit);
    show();
    if (isVisible()) loop.exec();
}

void TfrmAbout::ShowMainPage() {
    const QDateTime built = QFileInfo(FProgramFile).lastModified();
    memAbout->SetLines({
        QStringLiteral("~gCVLOGO~"),
        QStringLiteral("~i~version 2.91~i~"),
        QStringLiteral(" "),
        QStringLiteral("~bclBtnShadow~Corvelle~bclWindowText~ is a product of ~^Velmora:Velmora~"),
        QStringLiteral("Put together in the Velmora workshop at ") + AboutBuildTime(built),
        QStringLiteral("on ") + AboutBuildDate(built),
        QStringLiteral("~r~"),
        QStringLiteral("~-2~~^Acknowledge:[FURTHER INFORMATION]~"),
    });
}

void TfrmAbout::ShowMakerPage() {
    const bool web = HasHtmlViewer();
    const bool mail = MailAvailable();
    memAbout->SetLines({
        QStringLiteral("~gCVLOGO~"),
        MakerName + QStringLiteral(" ~clRed~make small, careful programs"),
        QStringLiteral("~clRed~for people who love their music.~clWindowText~"),
        QStringLiteral("~+4~ ~-4~To find out about our other products"),
        QStringLiteral("or to check for later versions of this"),
        QStringLiteral("software, visit ") +
            LinkOrText(web, QStringLiteral("VelmoraURL"), ShownAddress(MakerUrl)),
        QStringLiteral("or mail us at ") +
            LinkOrText(mail, QStringLiteral("VelmoraMail"), MakerMail, QStringLiteral(".")),
        QStringLiteral("~r~"),
        BackToMain,
    });
}

void TfrmAbout::ShowAcknowledgePage() {
    memAbout->SetLines({
        QStringLiteral("~gCVLOGO~"),
        QStringLiteral(" "),
        QStringLiteral("In developing ~bclBtnShadow~Corvelle~bclWindowText~ ") + MakerName,
        QStringLiteral("gratefully acknowledges the use of"),
        QStringLiteral("~+4~ ~-4~RealAudio encoders by ~^Real:Real Networks~"),
        QStringLiteral("~^CDEvents:Tomas Varnet's~ CD Events components"),
        QStringLiteral("and the QDB database suite by ~^QDB:Ilse Pellow~"),
        QStringLiteral("~r~"),
        BackToMain,
    });
}

void TfrmAbout::ShowCDEventsPage() {
    const bool mail = MailAvailable();
    memAbout->SetLines({
        QStringLiteral(" "),
        QStringLiteral("~gCDLOGO~"),
        QStringLiteral(" "),
        QStringLiteral("Tomas Varnet has gathered a number of"),
        QStringLiteral("useful CD control functions in a suite"),
        QStringLiteral("of developer components."),
        QStringLiteral("~+4~ ~-4~For more information contact"),
        LinkOrText(mail, QStringLiteral("VarnetMail"), VarnetMail, QStringLiteral(".")),
        QStringLiteral("~r~"),
        BackToAcknowledge,
    });
}

void TfrmAbout::ShowQDBPage() {
    const bool web = HasHtmlViewer();
    memAbout->SetLines({
        QStringLiteral(" "),
        QStringLiteral("~gQDLOGO~"),
        QStringLiteral(" "),
        QStringLiteral("QDB is a sophisticated and robust"),
        QStringLiteral("\"engineless\" database created by"),
        QStringLiteral("Ilse Pellow"),
        QStringLiteral("~+4~ ~-4~For more information visit"),
        LinkOrText(web, QStringLiteral("PellowURL"), ShownAddress(PellowUrl), QStringLiteral(".")),
        QStringLiteral("~r~"),
        BackToAcknowledge,
    });
}

void TfrmAbout::ShowRealPage() {
    const bool web = HasHtmlViewer();
    memAbout->SetLines({
        QStringLiteral(" "),
        QStringLiteral("~gRALOGO~"),
        QStringLiteral("~-2i~In ") + MakerName + QStringLiteral("'s opinion, RealAudio is the"),
        QStringLiteral("~bclRed~hottest~bclWindowText~ audio format on the planet!~+2i~"),
        QStringLiteral(
            "~+4~ ~-4~To produce RealAudio files with ~bclBtnShadow~Corvelle~bclWindowText~"),
        QStringLiteral("you must download and install one of the"),
        QStringLiteral("RealAudio encoders from ") +
            LinkOrText(web, QStringLiteral("RealURL"), ShownAddress(RealUrl)),
        QStringLiteral("~+4~ ~-6~The RealAudio products and formats are"),
        QStringLiteral("the property of Real Networks Limited."),
        QStringLiteral("~r~"),
        QStringLiteral("~^Acknowledge:[BACK TO PREVIOUS PAGE]~"),
    });
}

void TfrmAbout::OpenUrl(const QString& url) {
    platform::Platform::Get().System().OpenUrl(url);
}

void TfrmAbout::SendMail(const QString& address) {
    if (!dmData) return;
    dmData->Email->Recipients().clear();
    dmData->Email->Recipients() << address;
    dmData->Email->Send();
}

void TfrmAbout::memAboutLinkClick(const QString& link) {
    if (link == QLatin1String("Velmora"))
        ShowMakerPage();
    else if (link == QLatin1String("VelmoraMail"))
        SendMail(MakerMail);
    else if (link == QLatin1String("VelmoraURL"))
        OpenUrl(MakerUrl);
    else if (link == QLatin1String("Acknowledge"))
        ShowAcknowledgePage();
    else if (link == QLatin1String("Back"))
        ShowMainPage();
    else if (link == QLatin1String("Real"))
        ShowRealPage();
    else if (link == QLatin1String("RealURL"))
        OpenUrl(RealUrl);
    else if (link == QLatin1String("CDEvents"))
        ShowCDEventsPage();
    else if (link == QLatin1String("QDB"))
        ShowQDBPage();
    else if (link == QLatin1String("PellowURL"))
        OpenUrl(PellowUrl);
    else if (link == QLatin1String("VarnetMail"))
        SendMail(VarnetMail);
}
