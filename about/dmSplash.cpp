#include "about/dmSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TfrmSplash* frmSplash = nullptr;

TfrmSplash::TfrmSplash() : widgets::TForm(widgets::bsNone, false) {
    setObjectName(QStringLiteral("frmSplash"));
    imgSplash = new QLabel(Client());
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setPixmap(QPixmap(QStringLiteral(":/pictures/splash.png")));
    imgSplash->setScaledContents(true);
    lblVer = new QLabel(Client());
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->setAttribute(Qt::WA_TranslucentBackground);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    f.setItalic(true);
    lblVer->setFont(f);
    QPalette pal = lblVer->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 64));
    lblVer->setPalette(pal);
}

TfrmSplash::~TfrmSplash() {
    if (frmSplash == this) frmSplash = nullptr;
}

void TfrmSplash::FormShow() {
    const QSize picture = imgSplash->pixmap().size();
    SetClientSize(picture.width(), picture.height());
    imgSplash->setGeometry(0, 0, picture.width(), picture.height());
    lblVer->setText(QStringLiteral("v2.91"));
    lblVer->adjustSize();
    lblVer->move(static_cast<int>(ClientWidth() * 0.05), static_cast<int>(ClientHeight() * 0.2));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}
