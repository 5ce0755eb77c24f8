#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/HelpViewerHtml.h"

namespace {

QList<QWidget*> HelpWindows() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Corvelle Help")) found << w;
    return found;
}

QTextBrowser* Browser() {
    const QList<QWidget*> windows = HelpWindows();
    return windows.size() == 1 ? windows.front()->findChild<QTextBrowser*>() : nullptr;
}

// The targets of the page's links, resolved against the page.
QStringList Links(QTextBrowser* browser) {
    QStringList links;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                const QString link =
                    browser->source().resolved(QUrl(format.anchorHref())).toString();
                if (!links.contains(link)) links << link;
            }
        }
    return links;
}

class HtmlHelpViewer : public ::testing::Test {
protected:
    void SetUp() override { FViewer = platform::CreateHtmlHelpViewer(); }
    void TearDown() override { FViewer.reset(); }
    std::unique_ptr<platform::HelpViewer> FViewer;
};

TEST_F(HtmlHelpViewer, EachContextOpensItsPageInOneWindow) {
    struct Case {
        int Context;
        const char* Page;
        const char* Heading;
    };
    const Case cases[] = {
        {300, "qrc:/help/300.html", "Disc Player"},
        {200, "qrc:/help/200.html", "Control panel"},
        {400, "qrc:/help/400.html", "Wave files"},
        {500, "qrc:/help/500.html", "RealAudio files"},
        {600, "qrc:/help/600.html", "Cassette"},
        {610, "qrc:/help/610.html", "J-card"},
        {700, "qrc:/help/700.html", "Compressed files"},
        {800, "qrc:/help/800.html", "Audio files"},
        {0, "qrc:/help/index.html", "Corvelle Help"},
        {250, "qrc:/help/index.html", "Contents"},
        {-1, "qrc:/help/index.html", "Contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Context);
        FViewer->ShowContext(c.Context);
        ASSERT_EQ(HelpWindows().size(), 1);
        QTextBrowser* browser = Browser();
        ASSERT_TRUE(browser);
        EXPECT_TRUE(HelpWindows().front()->isVisible());
        EXPECT_EQ(browser->source().toString(), QString::fromLatin1(c.Page));
        EXPECT_TRUE(browser->toPlainText().contains(QString::fromLatin1(c.Heading)));
    }
}

TEST_F(HtmlHelpViewer, ContentsLinksEveryTopicAndEveryTopicLinksBack) {
    FViewer->ShowContext(0);
    QTextBrowser* browser = Browser();
    ASSERT_TRUE(browser);
    const QStringList topics = Links(browser);
    for (int context : {200, 300, 400, 500, 600, 610, 700, 800})
        EXPECT_TRUE(topics.contains(QStringLiteral("qrc:/help/%1.html").arg(context))) << context;
    for (const QString& topic : topics) {
        SCOPED_TRACE(topic.toStdString());
        EXPECT_TRUE(QFile::exists(topic.mid(3))) << "a link to a missing page";
        browser->setSource(QUrl(topic));
        EXPECT_TRUE(Links(browser).contains(QStringLiteral("qrc:/help/index.html")));
        for (const QString& link : Links(browser))
            EXPECT_TRUE(QFile::exists(link.mid(3))) << link.toStdString();
    }
}

TEST_F(HtmlHelpViewer, LinksAndTheContentsButtonNavigate) {
    FViewer->ShowContext(0);
    QWidget* window = HelpWindows().value(0);
    QTextBrowser* browser = Browser();
    ASSERT_TRUE(browser);
    // The keyboard walks the links: Tab selects the first one, Return follows it.
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_EQ(browser->source().toString(), QStringLiteral("qrc:/help/200.html"));

    auto* contents = window->findChild<QPushButton*>(QStringLiteral("btnContents"));
    ASSERT_TRUE(contents);
    QTest::mouseClick(contents, Qt::LeftButton);
    EXPECT_EQ(browser->source().toString(), QStringLiteral("qrc:/help/index.html"));

    auto* back = window->findChild<QPushButton*>(QStringLiteral("btnBack"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(browser->source().toString(), QStringLiteral("qrc:/help/200.html"));
}

TEST_F(HtmlHelpViewer, HiddenWindowIsShownAgainOnTheNewTopic) {
    FViewer->ShowContext(300);
    HelpWindows().value(0)->close();
    ASSERT_FALSE(HelpWindows().value(0)->isVisible());
    FViewer->ShowContext(600);
    ASSERT_EQ(HelpWindows().size(), 1);
    EXPECT_TRUE(HelpWindows().front()->isVisible());
    EXPECT_EQ(Browser()->source().toString(), QStringLiteral("qrc:/help/600.html"));
}

} // namespace
