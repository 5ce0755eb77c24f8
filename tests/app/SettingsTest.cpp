#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/Settings.h"
#include "common/SimFixture.h"
#include "platform/SettingsHive.h"
#include "widgets/Form.h"

namespace {

std::string Text(const QRect& r) {
    return QString::asprintf("(%d, %d, %d x %d)", r.x(), r.y(), r.width(), r.height())
        .toStdString();
}

class SettingsTest : public SimTest {
protected:
    // Each test is a new start of the program, which reports a faulty hive again.
    void SetUp() override {
        SimTest::SetUp();
        ResetSettingsErrorReport();
    }
    QString IniPath() const { return Folder() + QStringLiteral("/Velmora/Corvelle.ini"); }

    // Stores values as the program would have written them in an earlier start.
    void Store(const QList<std::pair<QString, QString>>& values) {
        TSettingsGroup store;
        for (const auto& [name, value] : values)
            WriteText(SettingsSection, name, value);
    }
};

TEST_F(SettingsTest, NumbersAndFlagsDecodeAsStored) {
    struct Case {
        const char* stored;
        int number; // read with default 7
        bool flagDefaultFalse;
        bool flagDefaultTrue;
    };
    const Case cases[] = {
        {"0x1F", 31, true, true}, {"0X10", 16, true, true},       {"0x", 7, false, true},
        {"0xZZ", 7, false, true}, {"12", 12, true, true},         {"-5", -5, true, true},
        {"0", 0, false, false},   {"2", 2, true, true},           {"yes", 7, false, true},
        {"", 7, false, true},     {"0xffffffff", -1, true, true},
    };
    for (const Case& c : cases) {
        Store({{QStringLiteral("v"), QString::fromLatin1(c.stored)}});
        TSettingsGroup store;
        EXPECT_EQ(ReadNumber(SettingsSection, QStringLiteral("v"), 7), c.number) << c.stored;
        EXPECT_EQ(ReadFlag(SettingsSection, QStringLiteral("v"), false), c.flagDefaultFalse)
            << c.stored;
        EXPECT_EQ(ReadFlag(SettingsSection, QStringLiteral("v"), true), c.flagDefaultTrue)
            << c.stored;
    }
}

TEST_F(SettingsTest, MissingValuesGiveDefaultsAndNoStoreGivesFallbacks) {
    {
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("none"), QStringLiteral("d")),
                  QStringLiteral("d"));
        EXPECT_EQ(ReadNumber(SettingsSection, QStringLiteral("none"), 45), 45);
        EXPECT_TRUE(ReadFlag(SettingsSection, QStringLiteral("none"), true));
    }
    // Outside a group nothing is read or written.
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("none"), QStringLiteral("d")), QString());
    EXPECT_EQ(ReadNumber(SettingsSection, QStringLiteral("none"), 45), -1);
    EXPECT_FALSE(ReadFlag(SettingsSection, QStringLiteral("none"), true));
    WriteText(SettingsSection, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_FALSE(QFile::exists(IniPath()));
}

TEST_F(SettingsTest, ReadsCreateNothingAndTheFirstWriteCreatesTheFile) {
    {
        TSettingsGroup store;
        ReadText(SettingsSection, QStringLiteral("a"), QString());
    }
    EXPECT_FALSE(QDir(Folder() + QStringLiteral("/Velmora")).exists());
    Store({{QStringLiteral("a"), QStringLiteral("1")}});
    EXPECT_TRUE(QFile::exists(IniPath()));
    TSettingsGroup store;
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("a"), QString()), QStringLiteral("1"));
}

TEST_F(SettingsTest, FlagsAndNumbersAreWrittenAsText) {
    {
        TSettingsGroup store;
        WriteFlag(SettingsSection, QStringLiteral("f"), true);
        WriteFlag(SettingsSection, QStringLiteral("g"), false);
        WriteNumber(SettingsSection, QStringLiteral("n"), -12);
    }
    TSettingsGroup store;
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("f"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("g"), QString()), QStringLiteral("0"));
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("n"), QString()), QStringLiteral("-12"));
}

TEST_F(SettingsTest, WindowPlaceTakesSizeOnlyForSizeableWindowsWithoutTheFixedTag) {
    struct Case {
        widgets::TBorderStyle border;
        int tag;
        const char* stored;
        QRect expected;
    };
    const Case cases[] = {
        {widgets::bsSizeable, -99, "0100010005000500", QRect(100, 100, 300, 200)},
        {widgets::bsSizeable, 0, "0100010005000500", QRect(100, 100, 500, 500)},
        {widgets::bsDialog, 0, "0100010005000500", QRect(100, 100, 300, 200)},
        {widgets::bsSizeable, 0, "01000200", QRect(100, 200, 300, 200)},
        {widgets::bsSizeable, 0, "01x00200abcd0400", QRect(10, 200, 300, 400)},
    };
    for (const Case& c : cases) {
        Store({{QStringLiteral("Place"), QString::fromLatin1(c.stored)}});
        widgets::TForm form(c.border);
        form.SetTag(c.tag);
        form.setGeometry(10, 20, 300, 200);
        TSettingsGroup store;
        ReadWindowPlace(SettingsSection, QStringLiteral("Place"), form);
        EXPECT_EQ(form.geometry(), c.expected) << c.stored;
    }
}

TEST_F(SettingsTest, WindowPlaceDefaultsToTheCentreAndWritesFourFields) {
    widgets::TForm form;
    form.setGeometry(-20, 30, 370, 205);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(CentredWindowPlace(form),
              QString::asprintf("%04d%04d03700205", (screen.width() - 370) / 2,
                                (screen.height() - 205) / 2));
    {
        TSettingsGroup store;
        WriteWindowPlace(SettingsSection, QStringLiteral("Place"), form);
    }
    // A window partly off the left edge is first moved back to it.
    EXPECT_EQ(form.x(), 0);
    TSettingsGroup store;
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("Place"), QString()),
              QStringLiteral("0000003003700205"));
    widgets::TForm other;
    other.setGeometry(1, 2, 370, 205);
    ReadWindowPlace(SettingsSection, QStringLiteral("Missing"), other);
    EXPECT_EQ(other.pos(), QPoint((screen.width() - 370) / 2, (screen.height() - 205) / 2));
}

// A stored place whose caption bar would be on no screen (a monitor that is gone, a value
// edited by hand) is moved onto the screen, the window's size kept; one that leaves enough of
// the caption bar on the screen to take hold of it (48 x 9 pixels) stays where it was.
TEST_F(SettingsTest, AWindowOutOfReachIsMovedOntoTheScreen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = area.width(), h = area.height();
    ASSERT_EQ(area.topLeft(), QPoint(0, 0));
    // A sizeable window of 300 x 200: its caption bar is 4 pixels in from the left, right and
    // top edges, and 18 high.
    struct Case {
        const char* Why;
        int Tag;
        QRect Stored;
        QPoint Expected;
    };
    const Case cases[] = {
        {"off the top left", 0, {-999, -999, 300, 200}, {0, 0}},
        {"off the bottom right", 0, {9999, 9999, 300, 200}, {w - 300, h - 200}},
        {"on a monitor to the right that is gone", 0, {w + 300, 100, 300, 200}, {w - 300, 100}},
        {"on a monitor to the left that is gone", 0, {-700, 50, 300, 200}, {0, 50}},
        {"48 pixels of the bar on the right", 0, {w - 52, 100, 300, 200}, {w - 52, 100}},
        {"47 pixels of the bar on the right", 0, {w - 51, 100, 300, 200}, {w - 300, 100}},
        {"48 pixels of the bar on the left", 0, {-248, 100, 300, 200}, {-248, 100}},
        {"47 pixels of the bar on the left", 0, {-249, 100, 300, 200}, {0, 100}},
        {"9 rows of the bar at the bottom", 0, {100, h - 13, 300, 200}, {100, h - 13}},
        {"8 rows of the bar at the bottom", 0, {100, h - 12, 300, 200}, {100, h - 200}},
        {"9 rows of the bar at the top", 0, {100, -13, 300, 200}, {100, -13}},
        {"8 rows of the bar at the top", 0, {100, -14, 300, 200}, {100, 0}},
        {"larger than the screen", 0, {5000, 5000, w + 200, h + 100}, {0, 0}},
        {"a window of fixed size", -99, {9999, 9999, 500, 500}, {w - 300, h - 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const QRect r = c.Stored;
        Store({{QStringLiteral("Place"),
                QString::asprintf("%04d%04d%04d%04d", r.x(), r.y(), r.width(), r.height())}});
        widgets::TForm form;
        form.SetTag(c.Tag);
        form.setGeometry(10, 20, 300, 200);
        const QSize size = c.Tag == -99 ? QSize(300, 200) : r.size();
        {
            TSettingsGroup store;
            ReadWindowPlace(SettingsSection, QStringLiteral("Place"), form);
        }
        const QRect expected(c.Expected, size);
        EXPECT_EQ(form.geometry(), expected)
            << Text(form.geometry()) << " instead of " << Text(expected);
        // The place is stored again in four fields of four characters.
        {
            TSettingsGroup store;
            WriteWindowPlace(SettingsSection, QStringLiteral("Place"), form);
        }
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("Place"), QString()).toStdString(),
                  QString::asprintf("%04d%04d%04d%04d", std::max(0, c.Expected.x()),
                                    std::max(0, c.Expected.y()), size.width(), size.height())
                      .toStdString());
    }
}

TEST_F(SettingsTest, AnUnreadableHiveIsReportedOnceAndKept) {
    // A folder where the file should be: the section cannot be read.
    ASSERT_TRUE(QDir().mkpath(IniPath()));
    for (int i = 0; i < 2; ++i) {
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("a"), QStringLiteral("d")),
                  QStringLiteral("d"));
        WriteText(SettingsSection, QStringLiteral("a"), QStringLiteral("b"));
    }
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(QFileInfo(IniPath()).isDir());
    ResetSettingsErrorReport();
    {
        TSettingsGroup store;
        ReadText(SettingsSection, QStringLiteral("a"), QString());
    }
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("error")).size(), 2);
}

TEST_F(SettingsTest, ASaveThatWouldOutgrowTheFileIsRefusedOnceAndTheFileStillReads) {
    Store({{QStringLiteral("To Wave"), QStringLiteral("1")}});
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        const QByteArray line = "big=" + QByteArray(platform::MaxSectionBytes, 'x') + '\n';
        // A value of another program's that leaves a few bytes below the limit.
        ASSERT_TRUE(file.write(line.left(platform::MaxSectionBytes - 100 - file.size()) + '\n'));
    }
    for (int i = 0; i < 2; ++i) {
        TSettingsGroup store;
        EXPECT_TRUE(ReadFlag(SettingsSection, QStringLiteral("To Wave"), false));
        WriteText(SettingsSection, QStringLiteral("Wave Output"), QString(200, QLatin1Char('m')));
    }
    const QStringList shown = Sim().SimDialog().Texts(QStringLiteral("error"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("could not be saved"))) << shown[0].toStdString();
    TSettingsGroup store;
    EXPECT_TRUE(ReadFlag(SettingsSection, QStringLiteral("To Wave"), false));
    EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("Wave Output"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("error")).size(), 1);
}

} // namespace
