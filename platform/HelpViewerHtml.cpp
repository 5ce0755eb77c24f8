#include "platform/HelpViewerHtml.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {

namespace {

const QString kContents = QStringLiteral("qrc:/help/index.html");

// A topic without a page of its own opens the contents, from where every page is reached.
QUrl PageFor(int context) {
    if (context > 0) {
        const QString page = QStringLiteral(":/help/%1.html").arg(context);
        if (QFile::exists(page)) return QUrl(QLatin1String("qrc") + page);
    }
    return QUrl(kContents);
}

class HtmlHelpViewer : public HelpViewer {
public:
    ~HtmlHelpViewer() override {
        // Without an application a widget cannot be torn down; the process is ending then.
        if (!QCoreApplication::instance()) (void)FWindow.release();
    }

    void ShowContext(int context) override {
        if (!FWindow) Build();
        FBrowser->setSource(PageFor(context));
        FWindow->show();
        FWindow->raise();
        FWindow->activateWindow();
    }

private:
    void Build() {
        FWindow = std::make_unique<QWidget>();
        FWindow->setObjectName(QStringLiteral("HelpViewer"));
        FWindow->setWindowTitle(QStringLiteral("Corvelle Help"));
        FWindow->resize(560, 480);

        auto* contents = new QPushButton(QStringLiteral("Contents"));
        auto* back = new QPushButton(QStringLiteral("Back"));
        auto* forward = new QPushButton(QStringLiteral("Forward"));
        contents->setObjectName(QStringLiteral("btnContents"));
        back->setObjectName(QStringLiteral("btnBack"));
        forward->setObjectName(QStringLiteral("btnForward"));
        back->setEnabled(false);
        forward->setEnabled(false);

        FBrowser = new QTextBrowser;
        // Pages link to each other only; nothing leaves the help.
        FBrowser->setOpenExternalLinks(false);

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(contents);
        buttons->addWidget(back);
        buttons->addWidget(forward);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(FWindow.get());
        layout->addLayout(buttons);
        layout->addWidget(FBrowser);

        QObject::connect(contents, &QPushButton::clicked, FBrowser,
                         [browser = FBrowser] { browser->setSource(QUrl(kContents)); });
        QObject::connect(back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
        QObject::connect(forward, &QPushButton::clicked, FBrowser, &QTextBrowser::forward);
        QObject::connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        QObject::connect(FBrowser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    }

    std::unique_ptr<QWidget> FWindow;
    QTextBrowser* FBrowser = nullptr;
};

} // namespace

std::unique_ptr<HelpViewer> CreateHtmlHelpViewer() {
    return std::make_unique<HtmlHelpViewer>();
}

} // namespace platform
