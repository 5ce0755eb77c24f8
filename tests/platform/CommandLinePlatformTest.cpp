// The platform of the command line: settings read and never written, a settings file named on
// the command line, dialogs on the terminal, and the disc a command asks for.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/CommandLinePlatform.h"
#include "platform/DialogsTerminal.h"
#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"
#include "platform/ReadOnlyHive.h"

using namespace Qt::Literals::StringLiterals;
using discfiles::ReadFile;
using discfiles::WriteFile;

namespace {

// The hive under test maps this key to the folder Velmora, and a section such as Corvelle to an
// ini file in it.
const QString Key = u"SOFTWARE\\Velmora"_s;

TEST(CommandLineSettings, AreReadAndNeverWritten) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"Velmora/Corvelle.ini"_s);
    // The inner hive reads files under the temporary folder; the wrapper keeps writes from
    // reaching them.
    auto hive = platform::CreateReadOnlyHive(platform::CreateFileHive(dir.path()));
    {
        // No file: nothing to read, and none is made.
        auto key = hive->Open(Key);
        EXPECT_FALSE(key->Read(u"Corvelle"_s, u"Cassette Side"_s));
        // The write is held by the open key alone, so the same key reads 30 back although no file
        // exists.
        key->Write(u"Corvelle"_s, u"Cassette Side"_s, u"30"_s);
        EXPECT_EQ(key->Read(u"Corvelle"_s, u"Cassette Side"_s), u"30"_s);
        // Filled beforehand so that the empty check shows a successful Close clears the text, not
        // merely that it leaves it alone.
        QString error = u"x"_s;
        EXPECT_TRUE(key->Close(&error));
        EXPECT_TRUE(error.isEmpty());
    }
    // Even the folder must not appear: looking up a setting and closing the key leave the disk as
    // it was.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"Velmora"_s)));

    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Velmora"_s)));
    const QByteArray stored = "[Corvelle]\nCassette Side=45\nTo Wave=1\n";
    ASSERT_TRUE(WriteFile(ini, stored));
    {
        auto key = hive->Open(Key);
        EXPECT_EQ(key->Read(u"Corvelle"_s, u"Cassette Side"_s), u"45"_s);
        // The file holds 1 for this name; reading 0 back shows that a value written to the key
        // hides the stored one.
        key->Write(u"Corvelle"_s, u"To Wave"_s, u"0"_s);
        EXPECT_EQ(key->Read(u"Corvelle"_s, u"To Wave"_s), u"0"_s);
        EXPECT_TRUE(key->Close(nullptr));
    }
    // Compared as bytes, so a rewrite that kept the values but changed order or spacing would fail
    // too.
    EXPECT_EQ(ReadFile(ini), stored);
    // What one key was told is forgotten by the next.
    EXPECT_EQ(hive->Open(Key)->Read(u"Corvelle"_s, u"To Wave"_s), u"1"_s);
}

TEST(CommandLineSettings, AFileNamedOnTheCommandLine) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"mine.ini"_s);
    ASSERT_TRUE(WriteFile(file, "[Corvelle]\nCassette Fit=best\n"));
    auto hive = platform::CreateSectionFileHive(file, Key, u"Corvelle"_s);
    // The key was given in capitals when the hive was made; opening it in lower case has to reach
    // the same section.
    auto key = hive->Open(u"software\\velmora"_s);
    EXPECT_EQ(key->Read(u"Corvelle"_s, u"Cassette Fit"_s), u"best"_s);
    // The file answers for one section of one key; another section, or another key as below, reads
    // as having no value.
    EXPECT_FALSE(key->Read(u"Other"_s, u"Cassette Fit"_s));
    EXPECT_FALSE(hive->Open(u"SOFTWARE\\Other"_s)->Read(u"Corvelle"_s, u"Cassette Fit"_s));
    key->Write(u"Corvelle"_s, u"Cassette Fit"_s, u"order"_s);
    EXPECT_TRUE(key->Close(nullptr));
    // This hive drops writes on its own, without the read-only wrapper, and Close still reports
    // success.
    EXPECT_EQ(ReadFile(file), QByteArray("[Corvelle]\nCassette Fit=best\n"));
    EXPECT_FALSE(key->ReadError(nullptr));

    QString error;
    EXPECT_FALSE(platform::ReadSettingsFile(dir.filePath(u"none.ini"_s), &error));
    EXPECT_EQ(error, dir.filePath(u"none.ini"_s) + u": no such file"_s);
    EXPECT_FALSE(platform::ReadSettingsFile(dir.path(), &error));
    EXPECT_EQ(error, dir.path() + u": not a file"_s);
    // A folder in the file's place is a section that cannot be read, and says so.
    auto folder = platform::CreateSectionFileHive(dir.path(), Key, u"Corvelle"_s)->Open(Key);
    EXPECT_TRUE(folder->ReadError(&error));
    EXPECT_EQ(error, dir.path() + u": not a file"_s);
}

// What a dialog writes, and how it is answered from `typed`.
struct Terminal {
    // Both streams are opened before the constructor's body runs, which needs them to create
    // Dialogs. The destructor's body closes them before the Dialogs member is destroyed, so
    // destroying the dialogs must not use the streams.
    std::FILE* In = std::tmpfile();
    std::FILE* Out = std::tmpfile();
    std::unique_ptr<platform::Dialogs> Dialogs;
    Terminal(const char* typed, bool interactive) {
        std::fputs(typed, In);
        // Writing leaves the position at the end; without the rewind the dialogs would find no
        // input.
        std::rewind(In);
        Dialogs = platform::CreateTerminalDialogs(In, Out, interactive);
    }
    ~Terminal() {
        std::fclose(In);
        std::fclose(Out);
    }
    // Returns everything written so far, from the start, not just what is new since the last call.
    // Reading on to the end of the file leaves the stream ready for further output.
    QString Written() {
        std::fflush(Out);
        std::rewind(Out);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, Out)) > 0;)
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
};

TEST(TerminalDialogs, WriteToTheTerminalAndReadTheAnswer) {
    const QStringList choices = {u"&Wait"_s, u"&Stop"_s};
    {
        // Three answers for four questions: 2 picks by number, s by the letter marked with & in a
        // choice, and the empty line is Enter. The fourth question meets the end of the input.
        Terminal t("2\ns\n\n", true);
        t.Dialogs->Message(platform::MessageKind::Error, u"The drive\nis gone."_s);
        EXPECT_EQ(t.Dialogs->Ask(platform::MessageKind::Confirmation, u"Encoding?"_s, choices, 1),
                  1);
        EXPECT_EQ(t.Dialogs->Ask(platform::MessageKind::Confirmation, u"Encoding?"_s, choices, 1),
                  1);
        // Enter takes the first choice, the end of the input the escape one.
        EXPECT_EQ(t.Dialogs->Ask(platform::MessageKind::Confirmation, u"Encoding?"_s, choices, 1),
                  0);
        EXPECT_EQ(t.Dialogs->Ask(platform::MessageKind::Confirmation, u"Encoding?"_s, choices, 1),
                  1);
        // The line break inside the message becomes a space, the & marks are dropped, and only the
        // question that got no answer has its outcome written, as "-> Stop".
        EXPECT_EQ(t.Written(), u"corvelle: error: The drive is gone.\n"
                               u"corvelle: Encoding? [1) Wait, 2) Stop]\n"
                               u"corvelle: Encoding? [1) Wait, 2) Stop]\n"
                               u"corvelle: Encoding? [1) Wait, 2) Stop]\n"
                               u"corvelle: Encoding? [1) Wait, 2) Stop]\n"
                               u"corvelle: -> Stop\n"_s);
    }
    {
        // The first Choose refuses 9, as there are two rows, and takes 2, which is index 1. The
        // next empty line means no row, the one after keeps the old value, and New replaces it.
        Terminal t("9\n2\n\n\nNew\n", true);
        const std::vector<QStringList> rows = {{u"a"_s, u"1998"_s}, {u"b"_s, u"2012"_s}};
        EXPECT_EQ(t.Dialogs->Choose(u"MusicBrainz"_s, u"Which?"_s, {u"Title"_s, u"Year"_s}, rows),
                  1);
        EXPECT_EQ(t.Dialogs->Choose(u"MusicBrainz"_s, u"Which?"_s, {u"Title"_s, u"Year"_s}, rows),
                  -1);
        QString value = u"Old"_s;
        EXPECT_TRUE(t.Dialogs->InputQuery(u"Gap"_s, u"Seconds"_s, value));
        EXPECT_EQ(value, u"Old"_s);
        EXPECT_TRUE(t.Dialogs->InputQuery(u"Gap"_s, u"Seconds"_s, value));
        EXPECT_EQ(value, u"New"_s);
        // The input has run out here: that cancels the query, whereas an empty line accepted the
        // value shown.
        EXPECT_FALSE(t.Dialogs->InputQuery(u"Gap"_s, u"Seconds"_s, value));
        EXPECT_TRUE(
            t.Written().contains(u"corvelle:   2) b | 2012\n"
                                 u"corvelle: Type a number from 1 to 2, or nothing for none.\n"_s))
            << t.Written().toStdString();
    }
    {
        // No one at the terminal: nothing is read.
        Terminal t("1\n", false);
        // Each call falls back to its cancelling answer: the escape index for Ask, -1 for Choose,
        // an empty path for OpenFile.
        EXPECT_EQ(t.Dialogs->Ask(platform::MessageKind::Warning, u"Go on?"_s, choices, 0), 0);
        EXPECT_EQ(t.Dialogs->Choose(u"c"_s, u"p"_s, {u"x"_s}, {{u"y"_s}}), -1);
        EXPECT_TRUE(t.Dialogs->OpenFile(u"Open"_s, {}, {}).isEmpty());
        // The prompt is written even when no answer will be read.
        EXPECT_TRUE(t.Written().endsWith(u"corvelle: Open (a path, or nothing to cancel)\n"_s));
    }
}

TEST(CommandLinePlatform, TheDiscACommandAsksFor) {
    QTemporaryDir dir;
    using Disc = platform::CommandLineSetup::Disc;
    QString error;
    platform::CommandLineSetup missing;
    missing.From = Disc::Image;
    missing.Path = dir.filePath(u"none.cue"_s);
    EXPECT_FALSE(platform::CreateCommandLinePlatform(std::move(missing), &error));
    // The message begins with the bare file name, unlike the settings errors, which begin with the
    // full path.
    EXPECT_TRUE(error.startsWith(u"none.cue: cannot be opened"_s)) << error.toStdString();

    // 75 sectors of 2352 bytes are one second of CD audio, 176400 bytes. The sheet names this file
    // without a folder, so it is looked for beside the sheet.
    ASSERT_TRUE(WriteFile(dir.filePath(u"a.bin"_s), QByteArray(75 * 2352, '\0')));
    ASSERT_TRUE(WriteFile(dir.filePath(u"a.cue"_s),
                          "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    platform::CommandLineSetup image;
    image.From = Disc::Image;
    image.Path = dir.filePath(u"a.cue"_s);
    std::unique_ptr<platform::Platform> made =
        platform::CreateCommandLinePlatform(std::move(image), &error);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_TRUE(made->CD().IsCDDrive(u'A'));
    EXPECT_TRUE(made->CD().MediumPresent(u'A'));
    // No sound card is opened for a command that does not record.
    EXPECT_EQ(made->WaveInput().NumDevs(), 0);
    // The settings of a platform made without any read as empty.
    EXPECT_FALSE(made->Hive().Open(Key)->Read(u"Corvelle"_s, u"To Wave"_s));
    // Destroys the first platform before the next is created; assignment alone would have both
    // alive for a moment.
    made.reset();

    // A setup left at its defaults still makes a platform, but one with no drive at A.
    platform::CommandLineSetup none;
    made = platform::CreateCommandLinePlatform(std::move(none), &error);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->CD().IsCDDrive(u'A'));
}

} // namespace
