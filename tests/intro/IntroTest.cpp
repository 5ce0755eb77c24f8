#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "intro/IntroForms.h"
#include "intro/ScrollText.h"

namespace {

// What a sound device does: play, be missing, or be there but refuse to start.
enum class Card { Plays, Missing, Refuses };

// Writes what it renders to a raw file of stereo 16-bit samples, as fast as the test pumps.
class TFileSink : public TAudioSink {
public:
    explicit TFileSink(QString path, Card card = Card::Plays)
        : FPath(std::move(path)), FCard(card) {}
    bool Start(Render render, int rate, QString& error) override {
        if (!Check(rate, error)) return false;
        if (FCard == Card::Refuses) {
            error = QStringLiteral("the device is busy");
            return false;
        }
        FRender = std::move(render);
        return true;
    }
    void Stop() override { FRender = nullptr; }
    bool Check(int, QString& error) override {
        if (FCard == Card::Missing) error = QStringLiteral("no device");
        return FCard != Card::Missing;
    }
    bool Running() const { return bool(FRender); }
    void Pump(int frames) {
        std::vector<int16_t> buffer(size_t(frames) * 2);
        FRender(buffer.data(), frames);
        QFile f(FPath);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(reinterpret_cast<const char*>(buffer.data()), qint64(buffer.size() * 2));
    }

private:
    QString FPath;
    Card FCard;
    Render FRender;
};

class IntroTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOld = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FDir.path()));
        ShowError = [this](const QString& message) { Errors << message; };
    }
    void TearDown() override {
        intro.reset();
        QDir::setCurrent(FOld);
    }
    // The distribution's files, under these names, in the current folder.
    void Distribute(const QString& nfo, const QString& diz, const QString& mid) {
        const QString dist = QString::fromUtf8(CORVELLE_INTRO_DIST);
        ASSERT_TRUE(QFile::copy(dist + QStringLiteral("/Norlund.nfo"), nfo));
        ASSERT_TRUE(QFile::copy(dist + QStringLiteral("/file_id.diz"), diz));
        ASSERT_TRUE(QFile::copy(dist + QStringLiteral("/install.mid"), mid));
    }
    TFileSink* Start(Card card = Card::Plays) {
        auto sink = std::make_unique<TFileSink>(FDir.filePath(QStringLiteral("music.raw")), card);
        TFileSink* raw = sink.get();
        intro = std::make_unique<TIntro>(std::move(sink));
        return raw;
    }
    static QString Text(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir FDir;
    QString FOld;
    QStringList Errors;
    std::unique_ptr<TIntro> intro;
};

TEST_F(IntroTest, WithoutItsFilesTheIntroShowsThreeErrorsAndWorksOn) {
    TFileSink* sink = Start();
    ASSERT_EQ(Errors.size(), 3) << Errors.join(u'|').toStdString();
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("./install.mid"))) << Errors[0].toStdString();
    EXPECT_EQ(Errors[1], QStringLiteral("Cannot open file ./Norlund.nfo"));
    EXPECT_EQ(Errors[2], QStringLiteral("Cannot open file ./file_id.diz"));
    EXPECT_FALSE(sink->Running());
    EXPECT_TRUE(intro->Form2->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(intro->Form3->Memo1->toPlainText().isEmpty());

    intro->Form1->show();
    QTest::mouseClick(intro->Form1->Button2, Qt::LeftButton);
    QTest::mouseClick(intro->Form1->Button1, Qt::LeftButton);
    EXPECT_TRUE(intro->Form2->isVisible());
    EXPECT_TRUE(intro->Form4->isVisible());
    EXPECT_TRUE(intro->Form1->ScrollText1->Active());
    EXPECT_EQ(Errors.size(), 3);
}

TEST_F(IntroTest, WindowsHaveTheirCaptionsSizesAndTexts) {
    // The release's names, in other letter cases than the program asks for.
    Distribute(QStringLiteral("NORLUND.NFO"), QStringLiteral("FILE_ID.DIZ"),
               QStringLiteral("Install.MID"));
    Start();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
    const TForm1& f1 = *intro->Form1;
    EXPECT_EQ(f1.windowTitle(), QStringLiteral("Norlund INTRO"));
    EXPECT_EQ(f1.size(), QSize(442, 302));
    EXPECT_EQ(f1.Label1->text(), QStringLiteral("Velmora"));
    EXPECT_EQ(f1.Label2->text(), QStringLiteral("Corvelle v2.19"));
    EXPECT_EQ(f1.ScrollText1->geometry(), QRect(16, 160, 402, 97));
    EXPECT_EQ(f1.Button1->text(), QStringLiteral("Install Instructions"));
    EXPECT_EQ(f1.Button2->geometry(), QRect(160, 272, 129, 17));
    EXPECT_EQ(f1.Button3->text(), QStringLiteral("File_id.diz"));
    EXPECT_EQ(intro->Form2->windowTitle(), QStringLiteral("NFO Viewer"));
    EXPECT_EQ(intro->Form2->size(), QSize(435, 300));
    EXPECT_EQ(intro->Form2->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(intro->Form3->windowTitle(), QStringLiteral("File_ID.Diz Viewer"));
    EXPECT_EQ(intro->Form3->size(), QSize(437, 300));
    EXPECT_EQ(intro->Form3->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(intro->Form4->windowTitle(), QStringLiteral("Installation Information"));
    EXPECT_EQ(intro->Form4->size(), QSize(398, 306));
    EXPECT_EQ(intro->Form2->Memo1->toPlainText(), Text(QStringLiteral("NORLUND.NFO")));
    EXPECT_EQ(intro->Form3->Memo1->toPlainText(), Text(QStringLiteral("FILE_ID.DIZ")));
    EXPECT_TRUE(intro->Form1->MediaPlayer1.Playing());
    // "OCR A Extended" where it is installed, a monospace font where it is not.
    const QFontMetrics ocr(intro->Form2->Memo1->font());
    EXPECT_EQ(ocr.horizontalAdvance(QStringLiteral("iiii")),
              ocr.horizontalAdvance(QStringLiteral("MMMM")))
        << QFontInfo(intro->Form2->Memo1->font()).family().toStdString();
    EXPECT_EQ(f1.Label1->font().pointSize(), 8);
}

TEST_F(IntroTest, AButtonWhoseWindowIsShownOnlyBringsItForward) {
    Distribute(QStringLiteral("Norlund.nfo"), QStringLiteral("file_id.diz"),
               QStringLiteral("install.mid"));
    Start();
    intro->Form1->show();
    const QString shown = intro->Form2->Memo1->toPlainText();
    QTest::mouseClick(intro->Form1->Button2, Qt::LeftButton);
    ASSERT_TRUE(intro->Form2->isVisible());
    {
        QFile f(QStringLiteral("Norlund.nfo"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("changed");
    }
    QTest::mouseClick(intro->Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(intro->Form2->isVisible());
    EXPECT_EQ(intro->Form2->Loads, 1);
    EXPECT_EQ(intro->Form2->Memo1->toPlainText(), shown);
    // Closing a viewer only hides it; its button shows it again.
    intro->Form2->close();
    EXPECT_FALSE(intro->Form2->isVisible());
    QTest::mouseClick(intro->Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(intro->Form2->isVisible());
    EXPECT_TRUE(intro->Form1->MediaPlayer1.Playing());
}

TEST_F(IntroTest, TheMusicLoopsWithoutAGap) {
    Distribute(QStringLiteral("Norlund.nfo"), QStringLiteral("file_id.diz"),
               QStringLiteral("install.mid"));
    TFileSink* sink = Start();
    ASSERT_TRUE(sink->Running());
    const int rate = TMidiPlayer::SampleRate;
    // The music is 4.8 seconds long: render three passes of it and a bit.
    const int seconds = 16;
    for (int i = 0; i < seconds * 10; ++i)
        sink->Pump(rate / 10);
    EXPECT_GE(intro->Form1->MediaPlayer1.Loops(), 3);

    QFile f(FDir.filePath(QStringLiteral("music.raw")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), qsizetype(seconds) * rate * 4);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    // Every half second has sound, across every start-over.
    const int window = rate / 2;
    for (int w = 0; w < seconds * 2; ++w) {
        int peak = 0;
        for (int i = w * window * 2; i < (w + 1) * window * 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_GT(peak, 500) << "silence in half second " << w;
    }
}

// A sound device that is missing or will not play gets one box, and the intro goes on
// without music; a missing music file is a cause of its own with its own box.
TEST_F(IntroTest, ASoundDeviceThatCannotPlayIsToldOnce) {
    struct Case {
        const char* Why;
        Card Sound;
        bool Music;
        QStringList Told; // each box holds the text
    };
    const Case cases[] = {
        {"no sound device", Card::Missing, true, {QStringLiteral("no device")}},
        {"a device that will not start", Card::Refuses, true, {QStringLiteral("busy")}},
        {"no device and no music file",
         Card::Missing,
         false,
         {QStringLiteral("install.mid"), QStringLiteral("no device")}},
        {"no music file and a device", Card::Plays, false, {QStringLiteral("install.mid")}},
    };
    Distribute(QStringLiteral("Norlund.nfo"), QStringLiteral("file_id.diz"),
               QStringLiteral("install.mid"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        intro.reset();
        Errors.clear();
        if (c.Music)
            ASSERT_TRUE(QFile::exists(QStringLiteral("install.mid")) ||
                        QFile::rename(QStringLiteral("gone.mid"), QStringLiteral("install.mid")));
        else
            ASSERT_TRUE(!QFile::exists(QStringLiteral("install.mid")) ||
                        QFile::rename(QStringLiteral("install.mid"), QStringLiteral("gone.mid")));
        TFileSink* sink = Start(c.Sound);
        ASSERT_EQ(Errors.size(), c.Told.size()) << Errors.join(u'|').toStdString();
        for (qsizetype i = 0; i < c.Told.size(); ++i)
            EXPECT_TRUE(Errors[i].contains(c.Told[i])) << Errors[i].toStdString();
        EXPECT_FALSE(sink->Running());
        EXPECT_FALSE(intro->Form1->MediaPlayer1.Playing());
        // The intro works on: its viewers open and its text scrolls.
        intro->Form1->show();
        QTest::mouseClick(intro->Form1->Button2, Qt::LeftButton);
        EXPECT_TRUE(intro->Form2->isVisible());
        EXPECT_FALSE(intro->Form2->Memo1->toPlainText().isEmpty());
        EXPECT_TRUE(intro->Form1->ScrollText1->Active());
        EXPECT_EQ(Errors.size(), c.Told.size());
    }
}

// The real sound device path, on an ALSA that knows no device: PortAudio starts and finds
// nothing to play to. The soundfont missing as well is a second cause and a second box.
TEST_F(IntroTest, WithoutASoundCardTheIntroSaysSoOnceAndGoesOn) {
    Distribute(QStringLiteral("Norlund.nfo"), QStringLiteral("file_id.diz"),
               QStringLiteral("install.mid"));
    {
        QFile none(FDir.filePath(QStringLiteral("no-devices.conf")));
        ASSERT_TRUE(none.open(QIODevice::WriteOnly));
        // The one device names a card that no machine has. (A configuration with no device
        // at all makes PortAudio's device list abort.)
        none.write("pcm.!default {\n    type hw\n    card 99\n}\n");
    }
    // In place of the system's configuration, before PortAudio first asks ALSA.
    qputenv("ALSA_CONFIG_PATH",
            QFile::encodeName(FDir.filePath(QStringLiteral("no-devices.conf"))));
    const QString none = QStringLiteral("There is no sound device: the music is not played.");
    struct Case {
        const char* Why;
        const char* SoundFont; // nothing: the system's
        QStringList Told;
    };
    const Case cases[] = {
        {"no sound card", nullptr, {none}},
        {"no sound card and no soundfont",
         "/nonexistent/GM.sf2",
         {QStringLiteral("There is no MIDI sequencer: the General MIDI soundfont is missing."),
          none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        intro.reset();
        Errors.clear();
        if (c.SoundFont)
            qputenv("CORVELLE_SOUNDFONT", c.SoundFont);
        else
            qunsetenv("CORVELLE_SOUNDFONT");
        if (!c.SoundFont && TMidiPlayer::SoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI soundfont is installed";
        intro = std::make_unique<TIntro>(CreateSoundCardSink());
        EXPECT_EQ(Errors, c.Told);
        EXPECT_FALSE(intro->Form1->MediaPlayer1.Playing());
    }
    qunsetenv("CORVELLE_SOUNDFONT");
    qunsetenv("ALSA_CONFIG_PATH");
}

TEST(TCustomScrollText, EachPassRunsBottomToTopAndStartsOverAtOnce) {
    qputenv("CORVELLE_TIME_SCALE", "25");
    TCustomScrollText text;
    qunsetenv("CORVELLE_TIME_SCALE");
    text.resize(402, 97);
    text.SetLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    const int block = 3 * text.LineHeight();
    // Enters at the bottom edge, is centred half way, and has left past the top at the end.
    EXPECT_EQ(text.BlockTop(), 97);
    text.SetStep(30);
    EXPECT_LE(std::abs(text.BlockTop() + block / 2 - 97 / 2), 1);
    text.SetStep(60);
    EXPECT_EQ(text.BlockTop(), -block);

    text.SetStep(0);
    text.SetActive(true);
    std::vector<std::pair<int, int>> seen; // step and block top
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen.emplace_back(text.Step(), text.BlockTop());
            return text.Passes() >= 2;
        },
        20000));
    EXPECT_TRUE(text.Active());
    for (size_t i = 1; i < seen.size(); ++i) {
        // Upwards within a pass; a new pass starts again from below without a pause.
        if (seen[i].first >= seen[i - 1].first) {
            EXPECT_LE(seen[i].second, seen[i - 1].second);
        } else {
            EXPECT_GT(seen[i].second, seen[i - 1].second);
            EXPECT_GE(seen[i].first, 1);
        }
    }
}

} // namespace
