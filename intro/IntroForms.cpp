/*
 * Builds the four windows of an intro: a main one with a banner, scrolling text and music, two
 * text viewers and a page of instructions. TIntro creates and owns all four, and each constructor
 * puts its window into a global pointer. The main window's buttons only bring up windows that
 * exist already, so the texts are read once, when the viewers are made. Failures to read or play
 * go through ShowError, and the windows are built all the same.
 */
#include "intro/IntroForms.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "intro/ScrollText.h"

// These pointers own nothing; TIntro holds the windows.
TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;

// A variable, so another way of reporting can be put in its place. It is called without a test and
// must therefore never be left empty.
std::function<void(const QString&)> ShowError = [](const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Norlund Intro"), message);
};

// Finds a file whose name differs only in case, which matters where the file system tells the two
// apart: "file_id.diz" also finds "FILE_ID.DIZ". An exact match wins. With no match the name comes
// back as asked for, so that opening it fails and the message can show it.
QString CurrentFolderFile(const QString& name) {
    const QDir here = QDir::current();
    if (!here.exists(name)) {
        for (const QString& entry : here.entryList(QDir::Files | QDir::Hidden))
            if (entry.compare(name, Qt::CaseInsensitive) == 0) return QStringLiteral("./") + entry;
    }
    return QStringLiteral("./") + name;
}

// Without that font installed, the system's fixed-width font keeps columns of text aligned.
QFont OcrFont(int points) {
    const QString family = QStringLiteral("OCR A Extended");
    QFont f = QFontDatabase::families().contains(family)
                  ? QFont(family)
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(points);
    return f;
}

namespace {

// Only returns the palette; the caller has to set it. The background shows only on a widget that
// fills itself, which is why TForm1 and TForm4 turn on setAutoFillBackground.
QPalette Colours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    return pal;
}

QLabel* Label(QWidget* parent, const QString& text, const QColor& colour, const QFont& font,
              QPoint at) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setPalette(Colours(label, Qt::black, colour));
    label->move(at);
    // Measured after the font is set, or the size would be that of the default font.
    label->adjustSize();
    return label;
}

// Reads a text file whole, as lines; the error box names the file when it cannot be read.
QString LoadText(const QString& name) {
    const QString path = CurrentFolderFile(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The empty text returned leaves the viewer open but blank.
        ShowError(QStringLiteral("Cannot open file %1").arg(path));
        return {};
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Has to be a QString and not auto: decode() returns an object that converts only when
    // assigned, and hasError() below knows nothing before that. A lone byte 0xE9, for instance, is
    // an error in UTF-8 and becomes é as Latin-1.
    const QString text = utf8.decode(bytes);
    // The release files may come in the old DOS code page: take bytes as Latin-1 then.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The pictures of the intro, drawn here rather than shipped.
QPixmap Banner() {
    // The same size as Image1 in TForm1, so that nothing is cut off.
    QPixmap pm(300, 100);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 0);
    g.setColorAt(0, QColor(0, 128, 128));
    g.setColorAt(1, QColor(128, 128, 0));
    p.setPen(QPen(QBrush(g), 3));
    // Inset by 4 because the pen is 3 wide and reaches 1.5 beyond the line; the frame would
    // otherwise be clipped at the edge.
    p.drawRoundedRect(QRectF(4, 4, 292, 92), 12, 12);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRect(0, 0, 300, 100), Qt::AlignCenter, QStringLiteral("NORLUND"));
    return pm;
}

QPixmap Disc() {
    QPixmap pm(180, 189);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Starts and ends in the same colour, so no seam shows where the circle closes.
    QConicalGradient g(90, 94, 0);
    g.setColorAt(0, QColor(0, 128, 128));
    g.setColorAt(0.5, QColor(128, 128, 0));
    g.setColorAt(1, QColor(0, 128, 128));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(90, 94), 84, 84);
    // The hole is painted in the background's black, not cut out.
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(90, 94), 14, 14);
    return pm;
}

// Showing alone would leave a window that is already open behind the others.
void Bring(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

// With wrapping, lines follow the window's width and the scroll bars are hidden; without it, lines
// keep their length and both bars are always there. The layout makes the text fill the form at any
// size.
QPlainTextEdit* Viewer(QWidget* form, bool wrap) {
    auto* memo = new QPlainTextEdit(form);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setFont(OcrFont(8));
    memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const Qt::ScrollBarPolicy bars = wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    memo->setHorizontalScrollBarPolicy(bars);
    memo->setVerticalScrollBarPolicy(bars);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    return memo;
}

} // namespace

TForm2::TForm2() {
    Form2 = this;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("NFO Viewer"));
    resize(435, 300);
    // Not wrapped, so that the file's own line breaks and columns stay as they are.
    Memo1 = Viewer(this, false);
    Memo1->setPlainText(LoadText(QStringLiteral("Norlund.nfo")));
    ++Loads;
}

TForm3::TForm3() {
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("File_ID.Diz Viewer"));
    resize(437, 300);
    Memo1 = Viewer(this, true);
    Memo1->setPlainText(LoadText(QStringLiteral("file_id.diz")));
    ++Loads;
}

TForm4::TForm4() {
    Form4 = this;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Installation Information"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(398, 306);
    setAutoFillBackground(true);
    setPalette(Colours(this, Qt::black, Qt::white));
    Image1 = new QLabel(this);
    Image1->setPixmap(Disc());
    Image1->setGeometry(96, 0, 180, 189);
    QFont heading(QStringLiteral("Arial"));
    heading.setPointSize(12);
    Label1 = Label(this, QStringLiteral("Installing Corvelle"), QColor(128, 128, 0), heading,
                   QPoint(64, 176));
    // Label() made it just as wide as its text. Widened to 398 - 128 = 270, with equal margins of
    // 64, it has room to centre in.
    Label1->setGeometry(64, 176, 398 - 2 * 64, Label1->height());
    Label1->setAlignment(Qt::AlignCenter);
    Label2 =
        Label(this,
              QStringLiteral("Unpack the archive into a new folder with its folder names kept. "
                             "Start Corvelle from that folder; it needs no set-up. To remove it, "
                             "delete the folder."),
              QColor(0, 128, 128), OcrFont(8), QPoint(8, 216));
    // Label() sized this text as one long line; wrapping and the fixed box below bring it inside
    // the window.
    Label2->setWordWrap(true);
    Label2->setGeometry(8, 216, 385, 81);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TForm1::TForm1(std::unique_ptr<TAudioSink> sink) : MediaPlayer1(std::move(sink)) {
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Norlund INTRO"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(442, 302);
    setAutoFillBackground(true);
    setPalette(Colours(this, Qt::black, Qt::white));

    Image1 = new QLabel(this);
    Image1->setPixmap(Banner());
    Image1->setGeometry(72, 8, 300, 100);
    Label1 =
        Label(this, QStringLiteral("Velmora"), QColor(0, 128, 128), OcrFont(8), QPoint(16, 120));
    Label2 = Label(this, QStringLiteral("Corvelle v2.19"), QColor(128, 128, 0), OcrFont(8),
                   QPoint(32, 136));

    ScrollText1 = new TCustomScrollText(this);
    ScrollText1->setGeometry(16, 160, 402, 97);
    ScrollText1->SetColor(Qt::black);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    ScrollText1->setFont(arial);
    ScrollText1->SetFontColor(QColor(128, 0, 0));
    ScrollText1->SetSteps(60);
    ScrollText1->SetSpeed(175);
    ScrollText1->SetContinuous(true);
    ScrollText1->SetScrollDirection(sdBottomToTop);
    ScrollText1->SetLines({
        QStringLiteral("Velmora presents"),
        QStringLiteral("Corvelle v2.19"),
        QStringLiteral("audio CD tracks in real time"),
        QStringLiteral("to wave files, RealAudio and tape"),
        QStringLiteral(""),
        QStringLiteral("read the NFO for the details"),
    });
    // Started last, when text, font, speed and direction are all set.
    ScrollText1->SetActive(true);

    // Takes the slot as a member pointer, so the three buttons differ only in text, place and
    // handler.
    auto button = [this](const QString& text, QRect r, void (TForm1::*click)()) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(r);
        connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    Button1 = button(QStringLiteral("Install Instructions"), QRect(16, 272, 129, 17),
                     &TForm1::Button1Click);
    Button2 = button(QStringLiteral("NFO"), QRect(160, 272, 129, 17), &TForm1::Button2Click);
    Button3 =
        button(QStringLiteral("File_id.diz"), QRect(304, 272, 121, 17), &TForm1::Button3Click);

    MediaPlayer1.SetFileName(CurrentFolderFile(QStringLiteral("install.mid")));
    // The music and the sound device are two causes, each told once: a missing sound device
    // is said even when there is no music to play on it.
    QString error;
    // A failed Play gives one message. A failed Open gives its own and then tests the sound
    // device, so with neither music nor device there are two. The window is usable in each case.
    if (MediaPlayer1.Open(error)) {
        if (!MediaPlayer1.Play(error)) ShowError(error);
    } else {
        ShowError(error);
        QString sound;
        if (!MediaPlayer1.CheckSound(sound)) ShowError(sound);
    }
}

TForm1::~TForm1() {
    // Stopped before the members are destroyed.
    MediaPlayer1.Stop();
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::Button1Click() {
    // Null before TIntro has made that window and once it is being taken down; the click then does
    // nothing.
    if (Form4) Bring(Form4);
}

void TForm1::Button2Click() {
    if (Form2) Bring(Form2);
}

void TForm1::Button3Click() {
    if (Form3) Bring(Form3);
}

// The sink is passed on to TForm1, whose player owns it from then on.
TIntro::TIntro(std::unique_ptr<TAudioSink> sink)
    : Form1(std::make_unique<TForm1>(std::move(sink))), Form2(std::make_unique<TForm2>()),
      Form3(std::make_unique<TForm3>()), Form4(std::make_unique<TForm4>()) {}

// The :: is needed, as the members have the same names as the globals. The body runs before the
// members are destroyed, so the pointers are null before their windows go. Form1 is left out
// because its own destructor clears it.
TIntro::~TIntro() {
    ::Form2 = nullptr;
    ::Form3 = nullptr;
    ::Form4 = nullptr;
}
