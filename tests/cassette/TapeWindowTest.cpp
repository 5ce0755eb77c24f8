// The planner's sound of the tape: the level, its target and the leader's tone as it keeps
// them, the gains it shows beside the tracks of a disc and of files, the tone it plays through
// the chosen sound output, and the sides it renders.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <sndfile.h>

#include "TapeSignals.h"
#include "app/Settings.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/LevelMeasurer.h"
#include "cassette/dmCass.h"
#include "common/ProgramFixture.h"
#include "files/AudioDecoder.h"
#include "files/dmFiles.h"
#include "platform/VirtualDrive.h"
#include "widgets/RotateLabel.h"

using namespace tapesignals;

namespace {

class TapeWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        FDisc.Tracks = {AtLoudness(0, 6 * Rate, -30), AtLoudness(1, 6 * Rate + 50, -18),
                        AtLoudness(2, 6 * Rate + 90, -8)};
    }
    void Start() {
        Sim().Drive().Load(FDisc.Image());
        StartProgram();
        frmCass->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    void Answer(const QString& value, QWidget* label) {
        Sim().SimDialog().Script.push_back({true, value});
        Click(label);
    }
    static QStringList GainsOf(const QListWidget* list) {
        QStringList gains;
        for (int i = 0; i < list->count(); ++i)
            gains << list->item(i)->data(TCassList::GainRole).toString();
        return gains;
    }
    static bool Known() {
        return QTest::qWaitFor([] { return frmCass->GainsKnown(); }, 60000);
    }

    Disc FDisc;
};

TEST_F(TapeWindowTest, TheLevelItsTargetAndTheLeadersToneAreKept) {
    Start();
    EXPECT_EQ(frmCass->LevelMode(), cassette::TLevelMode::Album);
    EXPECT_EQ(frmCass->Target(), -18);
    EXPECT_EQ(frmCass->ToneSeconds(), 0);
    EXPECT_FALSE(frmCass->SaveSides());
    EXPECT_EQ(frmCass->lblLevel->Caption(), u"level album"_s);
    Click(frmCass->lblLevel);
    EXPECT_EQ(frmCass->lblLevel->Caption(), u"level off"_s);
    Click(frmCass->lblLevel);
    EXPECT_EQ(frmCass->LevelMode(), cassette::TLevelMode::Track);

    Answer(u"-30"_s, frmCass->lblTarget); // outside -23 .. -12: nothing changes
    EXPECT_EQ(frmCass->Target(), -18);
    Answer(u"-14"_s, frmCass->lblTarget);
    EXPECT_EQ(frmCass->lblTarget->Caption(), u"target -14 LUFS"_s);
    // The tone lies inside the leader (5 s).
    Answer(u"9"_s, frmCass->lblLeaderTone);
    EXPECT_EQ(frmCass->ToneSeconds(), 0);
    Answer(u"3"_s, frmCass->lblLeaderTone);
    EXPECT_EQ(frmCass->lblLeaderTone->Caption(), u"leader tone 3 s"_s);
    Answer(u"2"_s, frmCass->lblLeader);
    EXPECT_EQ(frmCass->ToneSeconds(), 2);
    Click(frmCass->lblSaveSides);
    EXPECT_TRUE(frmCass->SaveSides());

    Restart();
    EXPECT_EQ(frmCass->LevelMode(), cassette::TLevelMode::Track);
    EXPECT_EQ(frmCass->Target(), -14);
    EXPECT_EQ(frmCass->ToneSeconds(), 2);
    EXPECT_TRUE(frmCass->SaveSides());
    TSettingsGroup store;
    EXPECT_EQ(ReadText(SettingsSection, u"Cassette Loudness"_s, {}), u"track"_s);
    EXPECT_EQ(ReadNumber(SettingsSection, u"Cassette Target"_s, 0), -14);
    EXPECT_EQ(ReadNumber(SettingsSection, u"Cassette Tone"_s, -1), 2);
    EXPECT_TRUE(ReadFlag(SettingsSection, u"Save Sides As Waves"_s, false));
}

// The disc's tracks are measured in the background as they enter the plan, and each track on
// the tape shows its gain: its own in track mode, the disc's in album mode, none with level
// off.
TEST_F(TapeWindowTest, TheTracksOnTheTapeShowTheirGains) {
    Start();
    ASSERT_TRUE(Known());
    const QStringList album = GainsOf(frmCass->listSide1);
    ASSERT_EQ(album.size(), 3);
    EXPECT_EQ(album[0], album[1]);
    EXPECT_EQ(album[1], album[2]);
    EXPECT_TRUE(album[0].startsWith(u"-"_s)) << album[0].toStdString();

    Click(frmCass->lblLevel); // off
    EXPECT_TRUE(frmCass->GainsKnown());
    EXPECT_EQ(GainsOf(frmCass->listSide1), (QStringList{{}, {}, {}}));
    Click(frmCass->lblLevel); // track
    ASSERT_TRUE(Known());
    EXPECT_EQ(GainsOf(frmCass->listSide1),
              (QStringList{u"+12.0 dB"_s, u"0.0 dB"_s, u"-10.0 dB"_s}));
    const auto gains = frmCass->Gains();
    EXPECT_NEAR(gains.at(1).Db, 12, 0.05);
    EXPECT_FALSE(gains.at(1).Held);
}

// The disc taken out and put back is read through a new reader: a track that comes onto the
// tape afterwards is measured, not lost to the reader of the disc that left.
TEST_F(TapeWindowTest, ADiscPutBackIsReadAfresh) {
    FDisc.Tracks.clear();
    for (int i = 0; i < 5; ++i)
        FDisc.Tracks.push_back(AtLoudness(i % 3, 25 * Rate, -20 - i));
    Start();
    Answer(u"2"_s, frmCass->lblSpecial); // a minute a side: the fifth track is left off
    ASSERT_EQ(frmCass->Plan().Lists[2].size(), 1u);
    ASSERT_TRUE(Known());
    Sim().Drive().PressEject();
    std::unique_ptr<platform::DiscImage> disc = Sim().Drive().TakeDisc();
    ASSERT_TRUE(Sim().Drive().PutDisc(std::move(disc)));
    Sim().Drive().CloseTrayByHand();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCass->listSide1->count() == 2; }, 10000));
    Answer(u"4"_s, frmCass->lblSpecial); // two minutes a side: all five
    ASSERT_TRUE(frmCass->Plan().Lists[2].empty());
    ASSERT_TRUE(Known());
    ASSERT_NE(frmCass->Measurer().Loudness(5), nullptr);
    EXPECT_TRUE(frmCass->Measurer().Loudness(5)->Failure.isEmpty())
        << frmCass->Measurer().Loudness(5)->Failure.toStdString();
    EXPECT_NEAR(frmCass->Measurer().Loudness(5)->Lufs, -24, 0.1);
}

// A tape of audio files: an album is the files with the same ALBUM and ALBUMARTIST tags.
TEST_F(TapeWindowTest, FilesOfOneAlbumShareItsGain) {
    const QString metaflac = QStandardPaths::findExecutable(u"metaflac"_s);
    if (metaflac.isEmpty()) GTEST_SKIP() << "metaflac (flac) is not installed";
    QDir(Folder()).mkpath(u"music"_s);
    struct File {
        QString Name, Album, AlbumArtist;
        int Kind;
        double Lufs;
    };
    const File files[] = {{u"1.flac"_s, u"Blue"_s, u"Band"_s, 0, -26},
                          {u"2.flac"_s, u"Blue"_s, u"Band"_s, 1, -14},
                          {u"3.flac"_s, u"Blue"_s, u"Someone Else"_s, 2, -20}};
    QStringList paths;
    for (const File& f : files) {
        const QString path = QDir(Folder()).filePath(u"music/"_s + f.Name);
        const Samples s = AtLoudness(f.Kind, 5 * Rate, f.Lufs);
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(sf_writef_short(out, s.data(), 5 * Rate), 5 * Rate);
        sf_close(out);
        // Tagged by another program, as a user's files are.
        ASSERT_EQ(QProcess::execute(metaflac, {u"--set-tag=ALBUM="_s + f.Album,
                                               u"--set-tag=ALBUMARTIST="_s + f.AlbumArtist, path}),
                  0);
        paths << path;
    }
    const files::FileTags tags = files::ReadFileTags(paths[2]);
    EXPECT_EQ(tags.Album, u"Blue"_s);
    EXPECT_EQ(tags.AlbumArtist, u"Someone Else"_s);

    StartProgram();
    frmCass->show();
    if (!frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcFiles);
    frmFiles->AddFiles(paths);
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmFiles->Measuring(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCass->listSide1->count() == 3; }, 10000));
    ASSERT_TRUE(Known());
    const auto gains = frmCass->Gains();
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_NEAR(gains.at(1).Db, gains.at(2).Db, 1e-9);
    // The album of the two is their mean power, both as long and above the gate; the third is
    // an album of its own.
    const double album = 10 * std::log10((std::pow(10.0, -2.6) + std::pow(10.0, -1.4)) / 2);
    EXPECT_NEAR(gains.at(1).Db, -18 - album, 0.1);
    EXPECT_NEAR(gains.at(3).Db, 2, 0.2);
}

// The tone plays through the chosen sound output until it is stopped.
TEST_F(TapeWindowTest, TheTonePlaysToTheChosenOutputUntilStopped) {
    Sim().SimSound().Plug({u"Tape Deck (hw:2,0)"_s, u"ALSA"_s, false});
    Start();
    platform::Platform::Get().Sound().Choose({u"Tape Deck"_s, u"ALSA"_s});
    Click(frmCass->lblTone);
    EXPECT_EQ(frmCass->lblTone->Caption(), u"stop tone"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto plays = Sim().SimSound().Plays();
            return !plays.empty() && plays.back().Frames > Rate;
        },
        20000));
    Click(frmCass->lblTone);
    EXPECT_EQ(frmCass->lblTone->Caption(), u"tone"_s);
    EXPECT_FALSE(frmCass->TonePlaying());
    const auto plays = Sim().SimSound().Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Device, u"Tape Deck (hw:2,0)"_s);
    EXPECT_TRUE(plays[0].Ended);
    const int peak = *std::max_element(plays[0].Samples.begin(), plays[0].Samples.end());
    EXPECT_EQ(peak, std::lround(32768 * std::pow(10.0, -18 / 20.0)));
}

// Rendered without playing: two files, each exactly as long as its side on the tape, its
// tracks bit for bit with the level off.
TEST_F(TapeWindowTest, TheSidesAreRenderedWithoutPlaying) {
    FDisc.Tracks = {AtLoudness(0, 25 * Rate, -30), AtLoudness(1, 25 * Rate + 50, -18),
                    AtLoudness(2, 25 * Rate + 90, -8)};
    Start();
    Click(frmCass->lblLevel); // off
    Answer(u"3"_s, frmCass->lblGap);
    Answer(u"2"_s, frmCass->lblLeader);
    Answer(u"2"_s, frmCass->lblSpecial); // a minute a side: two tracks on side A, one on B
    ASSERT_EQ(frmCass->Plan().Lists[0].size(), 2u);
    ASSERT_EQ(frmCass->Plan().Lists[1].size(), 1u);
    const QString out = QDir(Folder()).filePath(u"sides"_s);
    QDir().mkpath(out);
    Answer(out, frmCass->lblRender);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !frmCass->Rendering() && !Sim().SimDialog().Texts(u"message"_s).isEmpty(); },
        60000));
    EXPECT_EQ(Sim().SimDialog().Texts(u"message"_s).back(),
              u"The sides are written:\n%1/Side A.wav\n%1/Side B.wav"_s.arg(out));
    const cassette::TPlan& plan = frmCass->Plan();
    for (int side = 0; side < 2; ++side) {
        QFile file(QDir(out).filePath(side == 0 ? u"Side A.wav"_s : u"Side B.wav"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        qint64 frames = 2 * Rate;
        for (const cassette::TPlanItem& item : plan.Lists[size_t(side)])
            frames += qint64(FDisc.Track(item.Track).size() / 2);
        frames += qint64(plan.Lists[size_t(side)].size() - 1) * 3 * Rate;
        EXPECT_EQ(bytes.size(), 44 + frames * 4);
        const Samples track = FDisc.Track(plan.Lists[size_t(side)].front().Track);
        EXPECT_EQ(
            std::memcmp(bytes.constData() + 44 + 2 * Rate * 4, track.data(), track.size() * 2), 0);
    }
}

} // namespace
