// The sound devices: how a chosen device is kept and found again, where a play goes when it
// is gone or busy, the simulated machine's devices, and PortAudio's own list and plays on a
// machine whose ALSA devices are files.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/PlayEngine.h"
#include "platform/SimPlatform.h"
#include "platform/SoundDevices.h"

using namespace platform;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SoundChoice, KeepsTheNameWithoutTheCardNumber) {
    struct Case {
        QString Name;
        QString Stable;
    };
    const Case cases[] = {
        {u"USB Audio CODEC: Audio (hw:2,0)"_s, u"USB Audio CODEC: Audio"_s},
        {u"HDA Intel PCH: ALC892 Analog (hw:0,10)"_s, u"HDA Intel PCH: ALC892 Analog"_s},
        {u"default"_s, u"default"_s},
        {u"pipewire"_s, u"pipewire"_s},
        // Only ALSA's card and device numbers at the end are dropped.
        {u"Deck (hw:1,0) Line Out"_s, u"Deck (hw:1,0) Line Out"_s},
        {u"Monitor (left)"_s, u"Monitor (left)"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StableDeviceName(c.Name), c.Stable) << c.Name.toStdString();

    // The same card plugged in another order is found again, under its host API only.
    const std::vector<SoundDevice> devices = {
        {u"HDA Intel PCH: ALC892 Analog (hw:1,0)"_s, u"ALSA"_s, false},
        {u"USB Audio CODEC: Audio (hw:0,0)"_s, u"ALSA"_s, false},
        {u"USB Audio CODEC: Audio"_s, u"JACK Audio Connection Kit"_s, false},
        {u"default"_s, u"ALSA"_s, true},
    };
    EXPECT_EQ(FindDevice(devices, {u"USB Audio CODEC: Audio"_s, u"ALSA"_s}), 1);
    EXPECT_EQ(FindDevice(devices, {u"USB Audio CODEC: Audio"_s, u"JACK Audio Connection Kit"_s}),
              2);
    EXPECT_EQ(FindDevice(devices, {u"USB Audio CODEC: Audio"_s, u"OSS"_s}), -1);
    EXPECT_EQ(FindDevice(devices, {}), -1);
    EXPECT_EQ(DefaultDevice(devices), 3);
    EXPECT_EQ(ChoiceOf(devices[0]), (SoundChoice{u"HDA Intel PCH: ALC892 Analog"_s, u"ALSA"_s}));
}

TEST(SoundRoute, TheChosenDeviceOrTheDefaultWithAMessageNamingBoth) {
    const std::vector<SoundDevice> devices = {
        {u"Speakers"_s, u"ALSA"_s, true},
        {u"USB Audio CODEC: Audio (hw:2,0)"_s, u"ALSA"_s, false},
    };
    const SoundChoice deck{u"USB Audio CODEC: Audio"_s, u"ALSA"_s};
    const SoundChoice gone{u"Tape Deck"_s, u"ALSA"_s};
    struct Case {
        const char* Why;
        SoundChoice Choice;
        std::vector<bool> Opens; // by index
        int Device;
        QString Message;
    };
    const Case cases[] = {
        {"the default", {}, {true, true}, 0, {}},
        {"chosen and there", deck, {true, true}, 1, {}},
        {"chosen and gone",
         gone,
         {true, true},
         0,
         u"The sound output \"Tape Deck\" (ALSA) is not there; the sound goes to the default "
         u"output, \"Speakers\" (ALSA), instead."_s},
        {"chosen and busy",
         deck,
         {true, false},
         0,
         u"The sound output \"USB Audio CODEC: Audio\" (ALSA) is busy; the sound goes to the "
         u"default output, \"Speakers\" (ALSA), instead."_s},
        {"chosen and busy, the default too",
         deck,
         {false, false},
         -1,
         u"The sound output \"USB Audio CODEC: Audio\" (ALSA) is busy, and so is the default "
         u"output, \"Speakers\" (ALSA): nothing is heard."_s},
        {"the default, busy",
         {},
         {false, true},
         -1,
         u"The default sound output \"Speakers\" (ALSA) is busy: nothing is heard."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<int> tried;
        const SoundRoute route = RouteSound(devices, c.Choice, [&](int index) {
            tried.push_back(index);
            return bool(c.Opens[size_t(index)]);
        });
        EXPECT_EQ(route.Device, c.Device);
        EXPECT_EQ(route.Message, c.Message);
    }
    // No device at all: nowhere, and nothing to say of a default choice.
    const SoundRoute none = RouteSound({}, {}, [](int) { return true; });
    EXPECT_EQ(none.Device, -1);
    EXPECT_TRUE(none.Message.isEmpty());
}

class SimSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // A hundred times real time: a second of audio plays in 10 ms.
        FSim = &InstallSimPlatform(FDir.path(), 100);
    }
    void TearDown() override { Platform::Uninstall(); }
    SimSoundDevices& Sound() { return FSim->SimSound(); }

    // One play of `frames` frames of a ramp through a new output.
    static void PlayRamp(SoundOutput& out, qsizetype frames) {
        std::vector<qint16> samples(size_t(frames) * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(i);
        out.Begin();
        ASSERT_TRUE(out.Write(samples.data(), frames));
        ASSERT_TRUE(out.Finish(true));
    }

    QTemporaryDir FDir;
    SimPlatform* FSim = nullptr;
};

TEST_F(SimSound, ADeviceGoneAtStartFallsBackToTheDefaultWithTheMessage) {
    SoundDevices& sound = Platform::Get().Sound();
    Sound().Plug({u"USB Audio CODEC: Audio (hw:2,0)"_s, u"ALSA"_s, false});
    const std::vector<SoundDevice> listed = sound.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].Default);
    sound.Choose(ChoiceOf(listed[1]));
    QSignalSpy told(&sound, &SoundDevices::FellBack);

    std::unique_ptr<SoundOutput> out = sound.CreateOutput();
    PlayRamp(*out, 441);
    ASSERT_EQ(Sound().Plays().size(), 1u);
    EXPECT_EQ(Sound().Plays()[0].Device, u"USB Audio CODEC: Audio (hw:2,0)"_s);
    EXPECT_EQ(Sound().Plays()[0].Frames, 441);
    EXPECT_TRUE(Sound().Plays()[0].Ended);

    // Unplugged, and plugged back as another card: a run's start lists the devices afresh.
    Sound().Unplug(u"USB Audio CODEC: Audio (hw:2,0)"_s);
    ASSERT_EQ(sound.List().size(), 1u);
    PlayRamp(*out, 441);
    PlayRamp(*out, 441);
    EXPECT_EQ(Sound().Plays()[1].Device, u"Speakers"_s);
    EXPECT_EQ(Sound().Plays()[2].Device, u"Speakers"_s);
    // Said once for that listing, on the GUI thread.
    ASSERT_TRUE(told.wait(5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0].toString(),
              u"The sound output \"USB Audio CODEC: Audio\" (ALSA) is not there; the sound goes "
              u"to the default output, \"Speakers\" (ALSA), instead."_s);

    Sound().Plug({u"USB Audio CODEC: Audio (hw:1,0)"_s, u"ALSA"_s, false});
    sound.List();
    PlayRamp(*out, 441);
    EXPECT_EQ(Sound().Plays()[3].Device, u"USB Audio CODEC: Audio (hw:1,0)"_s);
    // The samples reach the device as they were written.
    const std::vector<qint16> samples = Sound().Plays()[3].Samples;
    ASSERT_EQ(samples.size(), 882u);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[881], 881);
}

TEST_F(SimSound, ABusyDeviceGivesWayAndAListingWaitsForTheOpenStream) {
    SoundDevices& sound = Platform::Get().Sound();
    Sound().Plug({u"HDA Intel PCH: ALC892 Analog (hw:0,0)"_s, u"ALSA"_s, false});
    sound.List();
    sound.Choose({u"HDA Intel PCH: ALC892 Analog"_s, u"ALSA"_s});
    Sound().SetBusy(u"HDA Intel PCH: ALC892 Analog (hw:0,0)"_s, true);
    QSignalSpy told(&sound, &SoundDevices::FellBack);
    std::unique_ptr<SoundOutput> out = sound.CreateOutput();
    PlayRamp(*out, 100);
    EXPECT_EQ(Sound().Plays().back().Device, u"Speakers"_s);
    ASSERT_TRUE(told.wait(5000));
    EXPECT_TRUE(told[0][0].toString().contains(u"is busy"_s));

    // While a play holds its stream, the sound system cannot start again: the list is the one
    // read last, and a device plugged in meanwhile comes with the next listing.
    Sound().SetBusy(u"HDA Intel PCH: ALC892 Analog (hw:0,0)"_s, false);
    out->Begin();
    Sound().Plug({u"Tape Deck"_s, u"JACK Audio Connection Kit"_s, false});
    EXPECT_EQ(sound.List().size(), 2u);
    ASSERT_TRUE(out->Finish(false));
    EXPECT_EQ(sound.List().size(), 3u);
    EXPECT_EQ(Sound().Listings(), 3);
}

// A filter sees every frame a play sends, and the device gets what it made of them.
TEST_F(SimSound, TheFilterChangesWhatThePlaysSend) {
    struct Halve : PlayFilter {
        int Begins = 0;
        void Begin() override { ++Begins; }
        void Process(qint16* frames, qsizetype count) override {
            for (qsizetype i = 0; i < 2 * count; ++i)
                frames[i] = qint16(frames[i] / 2);
        }
    };
    auto halve = std::make_shared<Halve>();
    SoundDevices& sound = Platform::Get().Sound();
    sound.SetFilter(halve);
    std::unique_ptr<SoundOutput> out = sound.CreateOutput();
    PlayRamp(*out, 100);
    sound.SetFilter({});
    PlayRamp(*out, 100);
    EXPECT_EQ(halve->Begins, 1);
    const auto plays = Sound().Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].Samples[101], 50);
    EXPECT_EQ(plays[1].Samples[101], 101);
}

// The play engine's plays go to the chosen device.
TEST_F(SimSound, TheDiscsPlaysGoToTheChosenDevice) {
    class Silence : public SectorSource {
    public:
        bool Read(qint64, int count, char* buffer) override {
            std::fill_n(buffer, size_t(count) * SectorBytes, 0);
            return true;
        }
    };
    SoundDevices& sound = Platform::Get().Sound();
    Sound().Plug({u"Tape Deck (hw:3,0)"_s, u"ALSA"_s, false});
    sound.List();
    sound.Choose({u"Tape Deck"_s, u"ALSA"_s});
    CDLine line;
    PlayEngine engine(std::make_unique<Silence>(), sound.CreateOutput(), line);
    QObject context;
    bool done = false;
    engine.Play(0, 75, 1000, &context, [&](CDNotify) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    const auto plays = Sound().Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Device, u"Tape Deck (hw:3,0)"_s);
    EXPECT_EQ(plays[0].Frames, 75 * 588);
}

// PortAudio's own backend, on ALSA devices that are files: a user's asoundrc of the test's
// own, which ALSA reads afresh each time PortAudio starts.
class PortAudioSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkpath(u"alsa"_s));
        qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // The machine's devices from now on: one file each.
    void Devices(const QStringList& names) {
        QFile rc(FDir.filePath(u"alsa/asoundrc"_s));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        for (const QString& name : names)
            rc.write(u"pcm.%1 {\n    type file\n    slave.pcm \"null\"\n    file \"%2\"\n"
                     u"    format \"raw\"\n}\n"_s.arg(name, Raw(name))
                         .toUtf8());
    }
    QString Raw(const QString& name) const { return FDir.filePath(name + u".raw"_s); }
    QByteArray Heard(const QString& name) const {
        QFile file(Raw(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

TEST_F(PortAudioSound, ListsAfreshAndPlaysToTheChosenDeviceOrTheDefault) {
    Devices({u"corvelle_deck"_s});
    std::unique_ptr<SoundDevices> sound = CreatePortAudioDevices();
    std::vector<SoundDevice> listed = sound->List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Name, u"corvelle_deck"_s);
    EXPECT_EQ(listed[0].HostApi, u"ALSA"_s);
    EXPECT_TRUE(listed[0].Default);

    // The second device is not there yet: the play goes to the default, and the program is
    // told.
    sound->Choose({u"corvelle_second"_s, u"ALSA"_s});
    QSignalSpy told(sound.get(), &SoundDevices::FellBack);
    std::vector<qint16> samples(4410 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(i * 3);
    const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                           qsizetype(samples.size() * 2));
    std::unique_ptr<SoundOutput> out = sound->CreateOutput();
    auto play = [&] {
        out->Begin();
        ASSERT_TRUE(out->Write(samples.data(), 4410));
        ASSERT_TRUE(out->Finish(true));
    };
    play();
    EXPECT_EQ(Heard(u"corvelle_deck"_s), bytes);
    ASSERT_TRUE(told.wait(5000));
    EXPECT_EQ(told[0][0].toString(),
              u"The sound output \"corvelle_second\" (ALSA) is not there; the sound goes to the "
              u"default output, \"corvelle_deck\" (ALSA), instead."_s);

    // Plugged in: seen once PortAudio starts again for a listing, then played to.
    Devices({u"corvelle_deck"_s, u"corvelle_second"_s});
    listed = sound->List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].Name, u"corvelle_second"_s);
    play();
    EXPECT_EQ(Heard(u"corvelle_second"_s), bytes);
    EXPECT_EQ(Heard(u"corvelle_deck"_s), bytes);
}

} // namespace
