#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/AutoPlayGSettings.h"

using platform::ParseGVariantStringArray;
using platform::PrintGVariantStringArray;

namespace {

TEST(GVariantStringArray, ParsesWhatGSettingsPrints) {
    struct Case {
        const char* Text;
        QStringList Items;
    };
    const Case cases[] = {
        {"@as []", {}},
        {"[]", {}},
        {"  @as [ ]\n", {}},
        {"['x-content/video-dvd']\n", {QStringLiteral("x-content/video-dvd")}},
        {"['a', 'b',\"c\"]", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"@as ['a']", {QStringLiteral("a")}},
        {"[\"it's\"]", {QStringLiteral("it's")}},
        {"['say \"hi\"']", {QStringLiteral("say \"hi\"")}},
        {"['it\\'s', \"q\\\"\"]", {QStringLiteral("it's"), QStringLiteral("q\"")}},
        {"['back\\\\slash']", {QStringLiteral("back\\slash")}},
        {"['tab\\there\\nnew']", {QStringLiteral("tab\there\nnew")}},
        {"['\\u00e9\\U0001F600']", {QString::fromUtf8("é\xF0\x9F\x98\x80")}},
        {"['', ',']", {QString(), QStringLiteral(",")}},
        {"['[not]', ']']", {QStringLiteral("[not]"), QStringLiteral("]")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<QStringList> items =
            ParseGVariantStringArray(QString::fromUtf8(c.Text));
        ASSERT_TRUE(items);
        EXPECT_EQ(*items, c.Items);
    }
}

TEST(GVariantStringArray, RejectsAnythingElse) {
    const char* texts[] = {"",       "'a'",        "['a'",        "['a' 'b']",   "['a',]",
                           "[,'a']", "['a'] junk", "['a]",        "[a]",         "[1, 2]",
                           "@ai []", "['\\u12']",  "['\\uD800']", "['\\uzzzz']", "['\\U00110000']",
                           "['a\\']"};
    for (const char* text : texts)
        EXPECT_FALSE(ParseGVariantStringArray(QString::fromUtf8(text))) << text;
}

TEST(GVariantStringArray, PrintsWhatItParsesBack) {
    EXPECT_EQ(PrintGVariantStringArray({}), QStringLiteral("@as []"));
    EXPECT_EQ(PrintGVariantStringArray({QStringLiteral("x-content/audio-cdda")}),
              QStringLiteral("['x-content/audio-cdda']"));
    EXPECT_EQ(PrintGVariantStringArray({QStringLiteral("it's"), QStringLiteral("a\\b")}),
              QStringLiteral("['it\\'s', 'a\\\\b']"));
    EXPECT_EQ(PrintGVariantStringArray({QStringLiteral("line\nbreak\x01")}),
              QStringLiteral("['line\\nbreak\\u0001']"));

    const QList<QStringList> lists = {
        {},
        {QString()},
        {QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("'\"\\"), QString::fromUtf8("é\t\r\x7f"), QStringLiteral(", ]")},
    };
    for (const QStringList& list : lists) {
        const QString text = PrintGVariantStringArray(list);
        EXPECT_EQ(ParseGVariantStringArray(text), list) << text.toStdString();
    }
}

// The real gsettings program on a keyfile backend in a temporary folder, so that the
// user's own desktop settings are never touched.
class GSettingsKeyfile : public ::testing::Test {
protected:
    void SetUp() override {
        FProgram = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (FProgram.isEmpty()) GTEST_SKIP() << "gsettings is not installed (libglib2.0-bin)";
        ASSERT_TRUE(FDir.isValid());
        for (const char* name : {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
            FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        if (!GSettings({QStringLiteral("list-keys"), kSchema}))
            GTEST_SKIP() << "the schema " << kSchema.toStdString()
                         << " is not installed (gsettings-desktop-schemas)";
    }
    void TearDown() override {
        for (const Saved& s : FSaved) {
            if (s.Set)
                qputenv(s.Name, s.Value);
            else
                qunsetenv(s.Name);
        }
    }

    std::optional<QString> GSettings(const QStringList& arguments) {
        QProcess process;
        process.start(FProgram, arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void Set(const QString& value) {
        ASSERT_TRUE(GSettings({QStringLiteral("set"), kSchema, kKey, value}));
    }
    QStringList Get() {
        const std::optional<QString> text = GSettings({QStringLiteral("get"), kSchema, kKey});
        EXPECT_TRUE(text);
        const std::optional<QStringList> items = ParseGVariantStringArray(text.value_or(QString()));
        EXPECT_TRUE(items) << text.value_or(QString()).toStdString();
        return items.value_or(QStringList{QStringLiteral("<unreadable>")});
    }
    QString Keyfile() const {
        return FDir.filePath(QStringLiteral("config/glib-2.0/settings/keyfile"));
    }

    const QString kSchema = QStringLiteral("org.gnome.desktop.media-handling");
    const QString kKey = QStringLiteral("autorun-x-content-ignore");
    const QString kAudioCd = QStringLiteral("x-content/audio-cdda");
    QString FProgram;
    QTemporaryDir FDir;
    struct Saved {
        const char* Name;
        QByteArray Value;
        bool Set;
    };
    std::vector<Saved> FSaved;
};

TEST_F(GSettingsKeyfile, SuppressAddsAudioCdAndRestorePutsTheOldListBack) {
    const QList<QStringList> found = {
        {},
        {QStringLiteral("x-content/video-dvd")},
        {QStringLiteral("x-content/video-dvd"), QStringLiteral("it's \"mine\"\\")},
    };
    for (const QStringList& before : found) {
        SCOPED_TRACE(before.join(QLatin1Char('|')).toStdString());
        Set(PrintGVariantStringArray(before));
        auto autoPlay = platform::CreateGSettingsAutoPlay(FProgram);
        autoPlay->Suppress();
        EXPECT_EQ(Get(), QStringList(before) << kAudioCd);
        ASSERT_TRUE(QFile::exists(Keyfile())) << "the change went past the test's keyfile";
        autoPlay->Suppress(); // nests nothing: the list as found stays the one kept
        EXPECT_EQ(Get(), QStringList(before) << kAudioCd);
        autoPlay->Restore();
        EXPECT_EQ(Get(), before);
    }
}

TEST_F(GSettingsKeyfile, NothingToRestoreWhenAudioCdWasAlreadyIgnored) {
    Set(QStringLiteral("['x-content/audio-cdda']"));
    auto autoPlay = platform::CreateGSettingsAutoPlay(FProgram);
    autoPlay->Suppress();
    // The user changes the setting meanwhile; a restore with nothing kept leaves it alone.
    Set(QStringLiteral("['x-content/blank-cd']"));
    autoPlay->Restore();
    EXPECT_EQ(Get(), QStringList{QStringLiteral("x-content/blank-cd")});
}

TEST_F(GSettingsKeyfile, EndingWithoutRestoreStillPutsTheListBack) {
    Set(QStringLiteral("['x-content/video-dvd']"));
    {
        auto autoPlay = platform::CreateGSettingsAutoPlay(FProgram);
        autoPlay->Suppress();
        ASSERT_EQ(Get().size(), 2);
    }
    EXPECT_EQ(Get(), QStringList{QStringLiteral("x-content/video-dvd")});
}

TEST_F(GSettingsKeyfile, MissingProgramOrSchemaChangesNothing) {
    auto noProgram =
        platform::CreateGSettingsAutoPlay(FDir.filePath(QStringLiteral("no-gsettings")));
    noProgram->Suppress();
    noProgram->Restore();
    EXPECT_FALSE(QFile::exists(Keyfile()));

    // Without the schemas of the system's data folders the key does not exist.
    qputenv("XDG_DATA_DIRS", FDir.filePath(QStringLiteral("empty")).toUtf8());
    auto noSchema = platform::CreateGSettingsAutoPlay(FProgram);
    noSchema->Suppress();
    noSchema->Restore();
    EXPECT_FALSE(QFile::exists(Keyfile()));
}

} // namespace
