// Options, "Sound output...": the devices listed afresh each time the box opens, the default
// marked, the one chosen put into force and kept by the control panel; a play that cannot have
// it says so.

#include <QTest>

#include "app/Settings.h"
#include "app/SoundOutput.h"
#include "app/dmMain.h"
#include "common/ProgramFixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class SoundOutputTest : public ProgramTest {
protected:
    void Choose(const QString& row, bool ok = true) {
        Sim().SimDialog().Script.push_back({ok, row});
        frmMain->mmOptionsSound->trigger();
    }
    // The rows of the last list offered.
    std::vector<QStringList> Offered() {
        for (auto shown = Sim().SimDialog().Log.rbegin(); shown != Sim().SimDialog().Log.rend();
             ++shown)
            if (shown->Kind == u"choose"_s)
                return std::vector<QStringList>(shown->Rows.begin() + 1, shown->Rows.end());
        return {};
    }
};

TEST_F(SoundOutputTest, TheDevicesAreListedAfreshAndTheChoiceIsKept) {
    StartProgram();
    EXPECT_EQ(frmMain->mmOptionsSound->text(), u"S&ound output\u2026"_s);
    Choose({}, false);
    EXPECT_EQ(Offered(), (std::vector<QStringList>{
                             {u"The default output"_s, u"ALSA"_s, u"chosen"_s},
                             {u"Speakers"_s, u"ALSA"_s, u"default"_s},
                         }));
    // Plugged in while the program runs: the next opening of the box sees it.
    Sim().SimSound().Plug({u"USB Audio CODEC: Audio (hw:2,0)"_s, u"ALSA"_s, false});
    Choose(u"USB Audio CODEC: Audio (hw:2,0)"_s);
    EXPECT_EQ(Offered().size(), 3u);
    EXPECT_EQ(platform::Platform::Get().Sound().Choice(),
              (platform::SoundChoice{u"USB Audio CODEC: Audio"_s, u"ALSA"_s}));
    Choose({}, false);
    EXPECT_EQ(Offered()[2],
              (QStringList{u"USB Audio CODEC: Audio (hw:2,0)"_s, u"ALSA"_s, u"chosen"_s}));

    // Kept by name without the card's number: plugged in again as another card, it is the
    // same choice.
    Restart();
    {
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, u"Sound Output"_s, {}), u"USB Audio CODEC: Audio"_s);
        EXPECT_EQ(ReadText(SettingsSection, u"Sound Output API"_s, {}), u"ALSA"_s);
    }
    Sim().SimSound().Unplug(u"USB Audio CODEC: Audio (hw:2,0)"_s);
    Sim().SimSound().Plug({u"USB Audio CODEC: Audio (hw:1,0)"_s, u"ALSA"_s, false});
    Choose({}, false);
    EXPECT_EQ(Offered()[2],
              (QStringList{u"USB Audio CODEC: Audio (hw:1,0)"_s, u"ALSA"_s, u"chosen"_s}));
    Choose(u"The default output"_s);
    EXPECT_TRUE(platform::Platform::Get().Sound().Choice().IsDefault());
}

// Gone at a run's start: the box shows it as missing, and a play goes to the default with a
// message that names both.
TEST_F(SoundOutputTest, AChosenDeviceThatIsGoneFallsBackWithAMessage) {
    Sim().SimSound().Plug({u"Tape Deck"_s, u"JACK Audio Connection Kit"_s, false});
    StartProgram();
    Choose(u"Tape Deck"_s);
    Sim().SimSound().Unplug(u"Tape Deck"_s);
    Choose({}, false);
    EXPECT_EQ(Offered().back(), (QStringList{u"Tape Deck"_s, u"JACK Audio Connection Kit"_s,
                                             u"chosen, not there"_s}));
    std::unique_ptr<platform::SoundOutput> out = platform::Platform::Get().Sound().CreateOutput();
    std::vector<qint16> frames(200, 0);
    out->Begin();
    ASSERT_TRUE(out->Write(frames.data(), 100));
    ASSERT_TRUE(out->Finish(true));
    EXPECT_EQ(Sim().SimSound().Plays().back().Device, u"Speakers"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sim().SimDialog().Texts(u"message"_s).isEmpty(); }));
    EXPECT_EQ(Sim().SimDialog().Texts(u"message"_s).back(),
              u"The sound output \"Tape Deck\" (JACK Audio Connection Kit) is not there; the sound "
              u"goes to the default output, \"Speakers\" (ALSA), instead."_s);
    EXPECT_EQ(Sim().SimDialog().Log.back().Type, platform::MessageKind::Warning);
}

} // namespace
