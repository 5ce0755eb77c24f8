#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "about/dmAbout.h"
#include "app/Email.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "common/ProgramFixture.h"
#include "widgets/HTMemo.h"
#include "widgets/MarsCaption.h"
#include "widgets/Panel.h"

namespace {

class AboutTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        StartProgram();
    }
    void TearDown() override {
        box.reset();
        EndProgram();
        ProgramTest::TearDown();
    }
    // A web browser and a mail program, or neither.
    void Handlers(bool web, bool mail) {
        Sim().SimSystem().OpenCommands.clear();
        if (web)
            Sim().SimSystem().OpenCommands << QStringLiteral(".htm") << QStringLiteral(".html");
        Sim().SimSystem().Mail = mail;
    }
    void Open() {
        box = std::make_unique<TfrmAbout>();
        box->ShowMainPage();
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }
    QStringList LinkNames() {
        QStringList names;
        for (const auto& area : box->memAbout->LinkAreas())
            names << area.Name;
        return names;
    }
    // Clicks the link of this name where the memo shows it.
    void Click(const QString& name) {
        for (const auto& area : box->memAbout->LinkAreas())
            if (area.Name == name) {
                ASSERT_TRUE(box->memAbout->rect().contains(area.Area)) << name.toStdString();
                QTest::mouseClick(box->memAbout, Qt::LeftButton, {}, area.Area.center());
                return;
            }
        FAIL() << "no link " << name.toStdString() << " in " << Lines().join(u'|').toStdString();
    }
    QStringList Lines() { return box->memAbout->Lines(); }
    // The page shown, known by a line only it has.
    QString Page() {
        const QString all = Lines().join(u'\n');
        if (all.contains(QStringLiteral("~i~version 2.91~i~"))) return QStringLiteral("main");
        if (all.contains(QStringLiteral("To find out about our other products")))
            return QStringLiteral("maker");
        if (all.contains(QStringLiteral("gratefully acknowledges")))
            return QStringLiteral("acknowledge");
        if (all.contains(QStringLiteral("~gCDLOGO~"))) return QStringLiteral("cdevents");
        if (all.contains(QStringLiteral("~gQDLOGO~"))) return QStringLiteral("qdb");
        if (all.contains(QStringLiteral("~gRALOGO~"))) return QStringLiteral("real");
        return QStringLiteral("?");
    }

    std::unique_ptr<TfrmAbout> box;
};

TEST_F(AboutTest, TheBoxHasItsCaptionSizeAndCloseButton) {
    Open();
    EXPECT_EQ(box->Caption(), QStringLiteral(" About"));
    EXPECT_EQ(QSize(box->ClientWidth(), box->ClientHeight()), QSize(315, 298));
    ASSERT_NE(box->CaptionBar(), nullptr);
    EXPECT_EQ(box->btnClose->Caption(), QStringLiteral(" &c l o s e"));
    EXPECT_EQ(box->btnClose->geometry().right(), 315 - 8 - 1);
    EXPECT_EQ(box->pnlBottom->height(), 36);
    EXPECT_EQ(box->pnlBottom->geometry().bottom(), 297);
    EXPECT_EQ(Page(), QStringLiteral("main"));
    EXPECT_EQ(
        Lines().value(3),
        QStringLiteral("~bclBtnShadow~Corvelle~bclWindowText~ is a product of ~^Velmora:Velmora~"));
    EXPECT_EQ(Lines().value(7), QStringLiteral("~-2~~^Acknowledge:[FURTHER INFORMATION]~"));
}

TEST_F(AboutTest, EveryLinkDoesItsAction) {
    Handlers(true, true);
    Open();
    struct Step {
        const char* link;
        const char* page; // the page shown after the click
    };
    const std::vector<Step> steps = {
        {"Velmora", "maker"},       {"VelmoraURL", "maker"},        {"VelmoraMail", "maker"},
        {"Back", "main"},           {"Acknowledge", "acknowledge"}, {"Real", "real"},
        {"RealURL", "real"},        {"Acknowledge", "acknowledge"}, {"CDEvents", "cdevents"},
        {"VarnetMail", "cdevents"}, {"Acknowledge", "acknowledge"}, {"QDB", "qdb"},
        {"PellowURL", "qdb"},       {"Acknowledge", "acknowledge"}, {"Back", "main"},
    };
    for (const Step& step : steps) {
        Click(QString::fromLatin1(step.link));
        EXPECT_EQ(Page(), QString::fromLatin1(step.page)) << "after " << step.link;
    }
    EXPECT_EQ(Sim().SimSystem().OpenedUrls,
              (QStringList{TfrmAbout::MakerUrl, TfrmAbout::RealUrl, TfrmAbout::PellowUrl}));
    EXPECT_EQ(Sim().SimSystem().Mails, (QStringList{TfrmAbout::MakerMail, TfrmAbout::VarnetMail}));
    EXPECT_EQ(dmData->Email->Recipients(), QStringList{TfrmAbout::VarnetMail});

    // Names are compared exactly; any other does nothing.
    for (const char* other : {"velmora", "back", "", "Nothing"}) {
        box->memAboutLinkClick(QString::fromLatin1(other));
        EXPECT_EQ(Page(), QStringLiteral("main")) << other;
    }
    EXPECT_EQ(Sim().SimSystem().OpenedUrls.size(), 3);
    EXPECT_EQ(Sim().SimSystem().Mails.size(), 2);
}

TEST_F(AboutTest, BackLinksOfEveryPage) {
    Handlers(true, true);
    Open();
    struct Route {
        std::vector<const char*> to; // links from the main page to the page
        const char* back;            // where its back link leads
    };
    const std::vector<Route> routes = {
        {{"Velmora"}, "main"},
        {{"Acknowledge"}, "main"},
        {{"Acknowledge", "Real"}, "acknowledge"},
        {{"Acknowledge", "CDEvents"}, "acknowledge"},
        {{"Acknowledge", "QDB"}, "acknowledge"},
    };
    for (const Route& route : routes) {
        box->ShowMainPage();
        for (const char* link : route.to)
            Click(QString::fromLatin1(link));
        const QString last = Lines().constLast();
        EXPECT_TRUE(last.endsWith(QStringLiteral(":[BACK TO PREVIOUS PAGE]~")))
            << last.toStdString();
        // Only the RealAudio page's back link keeps the size of the text.
        EXPECT_EQ(last.startsWith(QStringLiteral("~-2~")), Page() != QStringLiteral("real"));
        Click(last.contains(QStringLiteral("^Back:")) ? QStringLiteral("Back")
                                                      : QStringLiteral("Acknowledge"));
        EXPECT_EQ(Page(), QString::fromLatin1(route.back)) << route.to.back();
    }
}

TEST_F(AboutTest, WithoutMailOrBrowserTheAddressesArePlainText) {
    struct Case {
        bool htm, html, mail;
    };
    for (const Case c :
         {Case{false, false, false}, Case{true, false, false}, Case{false, true, true},
          Case{true, true, false}, Case{true, true, true}}) {
        Sim().SimSystem().OpenCommands.clear();
        if (c.htm) Sim().SimSystem().OpenCommands << QStringLiteral(".htm");
        if (c.html) Sim().SimSystem().OpenCommands << QStringLiteral(".html");
        Sim().SimSystem().Mail = c.mail;
        const bool web = c.htm && c.html;
        const std::string what = "htm " + std::to_string(c.htm) + " html " +
                                 std::to_string(c.html) + " mail " + std::to_string(c.mail);
        // The same box throughout: each page asks anew.
        if (!box) Open();

        box->memAboutLinkClick(QStringLiteral("Velmora"));
        QStringList maker{QStringLiteral("Back")};
        if (web) maker.prepend(QStringLiteral("VelmoraURL"));
        if (c.mail) maker.insert(web ? 1 : 0, QStringLiteral("VelmoraMail"));
        EXPECT_EQ(LinkNames(), maker) << what;
        const QString all = Lines().join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("velmora.example.org"))) << what;
        EXPECT_TRUE(all.contains(TfrmAbout::MakerMail +
                                 (c.mail ? QStringLiteral("~.") : QStringLiteral("."))))
            << what;

        box->memAboutLinkClick(QStringLiteral("CDEvents"));
        EXPECT_EQ(LinkNames().contains(QStringLiteral("VarnetMail")), c.mail) << what;
        EXPECT_TRUE(Lines().join(u'\n').contains(
            TfrmAbout::VarnetMail + (c.mail ? QStringLiteral("~.") : QStringLiteral("."))))
            << what;
        box->memAboutLinkClick(QStringLiteral("QDB"));
        EXPECT_EQ(LinkNames().contains(QStringLiteral("PellowURL")), web) << what;
        box->memAboutLinkClick(QStringLiteral("Real"));
        EXPECT_EQ(LinkNames().contains(QStringLiteral("RealURL")), web) << what;
        EXPECT_TRUE(Lines().join(u'\n').contains(QStringLiteral("real.example.com"))) << what;
    }
    EXPECT_TRUE(Sim().SimSystem().OpenedUrls.isEmpty());
    EXPECT_TRUE(Sim().SimSystem().Mails.isEmpty());
}

TEST_F(AboutTest, EveryPageFitsTheMemo) {
    for (const bool handlers : {false, true}) {
        Handlers(handlers, handlers);
        if (!box) Open();
        for (const char* link : {"Back", "Velmora", "Acknowledge", "Real", "CDEvents", "QDB"}) {
            box->memAboutLinkClick(QString::fromLatin1(link));
            const QRect content = box->memAbout->ContentRect();
            EXPECT_TRUE(box->memAbout->rect().contains(content))
                << link << " draws " << content.x() << "," << content.y() << " " << content.width()
                << "x" << content.height() << " in " << box->memAbout->width() << "x"
                << box->memAbout->height();
        }
    }
}

TEST_F(AboutTest, TheBuildLineShowsTheProgramFilesTime) {
    struct TimeCase {
        QDateTime time;
        const char* clock;
        const char* date;
    };
    const std::vector<TimeCase> cases = {
        {QDateTime(QDate(2024, 3, 5), QTime(15, 7)), "3:07pm", "Tuesday 5 March 2024"},
        {QDateTime(QDate(1999, 12, 31), QTime(0, 5)), "12:05am", "Friday 31 December 1999"},
        {QDateTime(QDate(2001, 1, 1), QTime(12, 0)), "12:00pm", "Monday 1 January 2001"},
        {QDateTime(QDate(2026, 7, 19), QTime(9, 59)), "9:59am", "Sunday 19 July 2026"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Corvelle"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const TimeCase& c : cases) {
        {
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(c.time, QFileDevice::FileModificationTime));
        }
        TfrmAbout about(program);
        about.ShowMainPage();
        const QStringList lines = about.memAbout->Lines();
        ASSERT_EQ(lines.size(), 8);
        EXPECT_TRUE(lines[4].endsWith(QStringLiteral(" ") + QString::fromLatin1(c.clock)))
            << lines[4].toStdString();
        EXPECT_EQ(lines[5], QStringLiteral("on ") + QString::fromLatin1(c.date));
    }
}

TEST_F(AboutTest, HelpAboutShowsTheBoxModallyAndFreesItWhenClosed) {
    frmMain->SetFormStyle(widgets::fsStayOnTop);
    Sim().SimTopmostWindows().SetTopmost(frmMain, true);
    Sim().SimTopmostWindows().Changes.clear();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return frmAbout && frmAbout->isVisible(); }, 5000));
        seen = true;
        EXPECT_TRUE(frmAbout->isModal());
        EXPECT_EQ(frmAbout->memAbout->Lines().value(1), QStringLiteral("~i~version 2.91~i~"));
        EXPECT_FALSE(Sim().SimTopmostWindows().IsTopmost(frmMain));
        QTest::mouseClick(frmAbout->btnClose, Qt::LeftButton, {},
                          frmAbout->btnClose->rect().center());
    });
    frmMain->mmHelpAbout->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_TRUE(Sim().SimTopmostWindows().IsTopmost(frmMain));
    EXPECT_EQ(Sim().SimTopmostWindows().Normalized, 0);
}

} // namespace
