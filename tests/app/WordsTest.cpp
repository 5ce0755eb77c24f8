/*
 * Checks the wording of the program's own texts against fixed lists of phrases. The first two
 * tests need no running program: one reads help pages from the Qt resources as plain text, the
 * other reads the desktop entry from the path in a macro. The last starts the program through its
 * fixture and compares the captions of live widgets.
 */
#include <QFile>
#include <QTextDocument>

#include "app/Trbutton.h"
#include "app/dmMain.h"
#include "common/ProgramFixture.h"
#include "files/dmFiles.h"

// What the program says about itself: its help pages, its desktop entry and the names of its
// windows say what it does now.
namespace {

// Renders the page through QTextDocument so that tags and entities drop out, then simplified()
// turns each run of white space into one blank, so a phrase wrapped over two lines of HTML still
// matches. A page that cannot be opened gives an empty string.
QString PageText(const QString& page) {
    QFile file(QStringLiteral(":/help/%1.html").arg(page));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    return document.toPlainText().simplified();
}

TEST(Words, TheHelpPagesTellWhatTheProgramDoes) {
    struct Case {
        const char* page;
        QStringList says;
        QStringList saysNot; // what it said when the program did less
    };
    // Matching is case-sensitive: page 800 must hold "Audio files" and must not hold "Audio
    // Files".
    const Case cases[] = {
        {"index",
         {u"audio CD"_qs, u"disc image"_qs, u"music files"_qs, u"wave files"_qs,
          u"RealAudio files"_qs, u"FLAC, Opus, Ogg Vorbis and MP3"_qs, u"cassette"_qs,
          u"fast copy"_qs, u"copy log"_qs, u"AccurateRip"_qs, u"MusicBrainz"_qs},
         {u"in real time, to wave"_qs, u"takes as long as the tracks play"_qs}},
        {"200",
         {u"Audio files"_qs, u"audio files window"_qs, u"copy log"_qs, u"AccurateRip"_qs,
          u"wave, RealAudio or compressed files, no cassette"_qs},
         {u"the source, the compact disc"_qs, u"when the compact disc is ticked as the source"_qs,
          u"wave or RealAudio, no cassette"_qs}},
        {"400",
         {u"compressed files"_qs, u"fast copy"_qs, u"audio files"_qs},
         {u"When only RealAudio output is chosen"_qs}},
        {"800",
         {u"Audio files"_qs, u"compressed files"_qs, u"fast copy"_qs, u"copy log"_qs},
         {u"Audio Files"_qs, u"in real time, recording it as it plays"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString text = PageText(QString::fromLatin1(c.page));
        // An empty text would pass every saysNot check, so a page that is absent ends the test
        // here.
        ASSERT_FALSE(text.isEmpty());
        for (const QString& s : c.says)
            EXPECT_TRUE(text.contains(s)) << s.toStdString();
        for (const QString& s : c.saysNot)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
    }
}

TEST(Words, TheDesktopEntryNamesEverySourceAndOutput) {
    QFile entry(QStringLiteral(CORVELLE_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString comment;
    // "Comment=" is 8 bytes long, hence mid(8); a translated "Comment[de]=" line does not match
    // the prefix. With no such line the comment stays empty and each word below fails.
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("Comment=")) comment = QString::fromUtf8(line.mid(8));
    for (const char* word : {"CD", "disc image", "audio files", "wave", "RealAudio", "FLAC", "Opus",
                             "Ogg Vorbis", "MP3", "tape"})
        EXPECT_TRUE(comment.contains(QLatin1String(word)))
            << word << " in " << comment.toStdString();
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs the program
// has a suite apart from Words.
class WordsTest : public ProgramTest {};

// One window, one name: its caption, its button on the control panel and its View menu item.
TEST_F(WordsTest, TheAudioFilesWindowHasOneName) {
    StartProgram();
    const QString name = frmFiles->Caption().trimmed();
    // Pins the name itself, as the two comparisons below only show that the three agree.
    EXPECT_EQ(name, u"Audio files"_qs);
    EXPECT_EQ(StripAccelerators(frmMain->btnSrcFiles->Caption()).trimmed(), name);
    EXPECT_EQ(StripAccelerators(frmMain->mmViewFiles->text()), name);
}

} // namespace
