#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <cstring>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include "app/Settings.h"
#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "compressed/CompressedOutput.h"
#include "compressed/dmCompress.h"
#include "files/FileProber.h"
#include "files/dmFiles.h"
#include "platform/DiscImage.h"
#include "platform/VirtualDrive.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "run/Engine.h"
#include "tests/files/AudioFixtures.h"
#include "verify/Checksums.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

using namespace Qt::Literals::StringLiterals;
using namespace fixtures;

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString SideOne = u"Please start recording on     \nside one of your cassette     "
                        "\nthen click OK."_s;
const QString SideTwo = u"Please start recording on     \nside two of your cassette     "
                        "\nthen click OK to restart     \nCorvelle."_s;
const QString StopTape = u"Please stop your cassette     \nthen click OK to encode     "
                         "\nthe remaining tracks.     "_s;
const QString StopLast = u"Please stop your cassette     \nthen click OK."_s;

// The whole program with a folder of music files, its playlist kept in the test's own data
// folder, copied by clicks on the real controls while the stepped clock plays the files.
class FilesRunTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        FOldData = qgetenv("XDG_DATA_HOME");
        FHadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (Folder() + u"/data"_s).toUtf8());
        FMusic = Folder() + u"/Müsik ♪"_s;
        FOut = Folder() + u"/out"_s;
        ASSERT_TRUE(QDir().mkpath(FMusic));
        ASSERT_TRUE(QDir().mkpath(FOut));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        if (FHadData)
            qputenv("XDG_DATA_HOME", FOldData);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString Music(const QString& name) const { return FMusic + u'/' + name; }
    // A file of the music folder, its samples kept for comparison.
    void Make(const QString& name, int format, int rate, int channels, qint64 frames,
              const Tags& tags = {}) {
        Written[name] = Tune(frames, channels, rate, int(Written.size()));
        ASSERT_TRUE(WriteAudio(Music(name), format, rate, channels, Written[name], tags));
    }
    // The list of files of the test: every format, one file at another rate, one of garbage.
    void MakeMixedFolder() {
        Make(u"01 plain.wav"_s, Wav16, 44100, 2, 44100 / 2 + 11);
        Make(u"02 tagged.flac"_s, Flac16, 44100, 2, 44100 / 3, {u"Song"_s, u"Bänd"_s});
        Make(u"03 vorbis.ogg"_s, Vorbis, 44100, 2, 44100 / 2);
        Make(u"04 mpeg.mp3"_s, Mp3, 44100, 2, 44100 / 2);
        Make(u"05 mono 48k.wav"_s, Wav16, 48000, 1, 48000 / 4);
        QFile junk(Music(u"06 broken.flac"_s));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(3000, 'g'));
        junk.close();
        QFile notes(Music(u"notes.txt"_s)); // no audio file: a folder's other files stay out
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("liner notes");
    }
    void StartWithFiles() {
        StartProgram();
        frmWave->edOutput->setText(FOut);
        if (!frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcFiles);
        if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    }
    void AddFolder(const QString& folder) {
        Sim().SimDialog().Script.push_back({true, folder});
        frmFiles->btnClick(2);
        Measured();
    }
    // Files added, and measured by the window's prober.
    static void AddFiles(const QStringList& paths) {
        frmFiles->AddFiles(paths);
        Measured();
    }
    static void Measured() {
        ASSERT_TRUE(QTest::qWaitFor([] { return !frmFiles->Measuring(); }, 60000));
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 600) {
        return RunClockUntil(done, seconds);
    }
    bool RunToTheEnd() {
        return RunUntil([] { return !dmData->Running(); });
    }
    QStringList Names() const {
        QStringList names;
        for (int row = 1; row <= frmFiles->RowCount(); ++row)
            names << frmFiles->gridFiles->Cells(2, row);
        return names;
    }
    // The files a run made, the run's copy log left out.
    QStringList Outputs() const {
        QStringList files = QDir(FOut).entryList(QDir::Files, QDir::Name);
        files.removeIf([](const QString& f) { return f.endsWith(u".log"_s); });
        return files;
    }
    // The samples of a wave file the run made, after its 44-byte header.
    QByteArray WaveData(const QString& file) const {
        QFile f(FOut + u'/' + file);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().mid(44);
    }
    // What a source file of CD audio becomes: its frames, then silence to a whole sector.
    QByteArray AsTrack(const QString& name) const {
        const std::vector<qint16>& samples = Written.at(name);
        const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                               qsizetype(samples.size() * 2));
        const qint64 frames = qint64(samples.size()) / 2;
        return bytes + QByteArray(qsizetype(((frames + 587) / 588 * 588 - frames) * 4), '\0');
    }

    // A disc with CD-Text in the CD drive, whose names and album a files run must not take.
    void LoadNamedDisc() {
        platform::CDText text;
        text.Title = u"Café Hits"_s;
        text.Performer = u"Various"_s;
        text.Tracks = {{u"One"_s, u"Various"_s, {}}, {u"Two"_s, u"Various"_s, {}}};
        std::vector<char> samples(size_t(2 * 10 * platform::DiscImage::SectorBytes), 0);
        Sim().Drive().Load(platform::CreateMemoryImage({10, 10}, samples, u"disc"_s, text));
    }
    // Seconds of silence in a small file: 4 kHz 8-bit mono.
    void MakeSeconds(const QString& name, int seconds) {
        ASSERT_TRUE(WriteAudio(Music(name), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 4000, 1,
                               std::vector<qint16>(size_t(seconds) * 4000, 0)));
    }
    static void StoreSpacing(int gap, int leader) {
        TSettingsGroup store;
        WriteNumber(SettingsSection, u"Cassette Gap"_s, gap);
        WriteNumber(SettingsSection, u"Cassette Leader"_s, leader);
    }
    static std::vector<int> Tracks(const QListWidget* list) {
        std::vector<int> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return out;
    }

    std::map<QString, std::vector<qint16>> Written;
    QString FMusic, FOut;

private:
    QByteArray FOldData;
    bool FHadData = false;
};

TEST_F(FilesRunTest, AFolderOfEveryFormatBecomesWaveFiles) {
    MakeMixedFolder();
    StartWithFiles();
    EXPECT_FALSE(frmMain->cbSrcCD->isChecked());
    AddFolder(FMusic);
    // In name order; tags name a file, else its file name does.
    ASSERT_EQ(Names(), (QStringList{u"01 plain"_s, u"Bänd - Song"_s, u"03 vorbis"_s, u"04 mpeg"_s,
                                    u"05 mono 48k"_s, u"06 broken"_s}));
    const std::vector<files::FileRow> rows = frmFiles->Rows();
    EXPECT_EQ(rows[0].Frames, 44100 / 2 + 11);
    EXPECT_EQ(rows[4].Frames, 44100 / 4);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 1), u"0:00 "_s);
    // The broken file is greyed, with no length, and says why when the mouse rests on it.
    EXPECT_EQ(rows[5].Problem, u"it cannot be read as audio (Format not recognised.)"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 6), QString());
    Click(frmMain->btnSrcFiles);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmFiles));
    frmFiles->resize(420, 400);
    QCoreApplication::processEvents();
    const QRect cell = frmFiles->gridFiles->visualRect(frmFiles->gridFiles->model()->index(5, 2));
    QWidget* viewport = frmFiles->gridFiles->viewport();
    QHelpEvent tip(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(viewport, &tip);
    EXPECT_EQ(frmFiles->TipAt(cell.center()), rows[5].Problem);
    const QRect good = frmFiles->gridFiles->visualRect(frmFiles->gridFiles->model()->index(0, 2));
    EXPECT_EQ(frmFiles->TipAt(good.center()), QString());

    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_EQ(frmMain->lblRecordingTrack->Caption(), u"01 plain.wav"_s);
    EXPECT_FALSE(frmFiles->gridFiles->isEnabled());
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Outputs(), (QStringList{u"01 plain.wav"_s, u"03 vorbis.wav"_s, u"04 mpeg.wav"_s,
                                      u"05 mono 48k.wav"_s, u"Bänd - Song.wav"_s}));
    // Files of CD audio come bit for bit; every file lasts as long as its source.
    EXPECT_TRUE(WaveData(u"01 plain.wav"_s) == AsTrack(u"01 plain.wav"_s));
    EXPECT_TRUE(WaveData(u"Bänd - Song.wav"_s) == AsTrack(u"02 tagged.flac"_s));
    EXPECT_EQ(WaveData(u"03 vorbis.wav"_s).size(), rows[2].Sectors() * 2352);
    EXPECT_EQ(WaveData(u"04 mpeg.wav"_s).size(), rows[3].Sectors() * 2352);
    EXPECT_EQ(WaveData(u"05 mono 48k.wav"_s).size(), (44100 / 4 + 587) / 588 * 2352);
    EXPECT_TRUE(frmFiles->gridFiles->isEnabled());
}

// Files alone copy as fast as they decode, and into compressed files too: each FLAC file
// holds its source's samples, with no album of a disc. A file still named by its tags keeps
// their title and artist apart; a name typed in the list is the title. The files the run
// makes are numbered 1..n of n, whatever rows were left out.
TEST_F(FilesRunTest, FilesCopyFastToTaggedFlacFiles) {
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 2 + 5);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 3, {u"Bravo Tagged"_s, u"Flac Artist"_s});
    Make(u"c.flac"_s, Flac16, 44100, 2, 44100 / 4, {u"Left Out"_s, u"Flac Artist"_s});
    Make(u"d.flac"_s, Flac16, 44100, 2, 44100 / 5, {u"Delta"_s, u"Flac Artist"_s});
    StartWithFiles();
    Click(frmMain->cbDestWave); // compressed files only
    ASSERT_FALSE(frmMain->cbDestWave->isChecked());
    Click(frmMain->cbDestCompressed);
    frmCompress->edOutput->setText(FOut);
    frmCompress->edPattern->setText(u"{track:02} of {tracktotal} {artist} - {title}"_s);
    AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s), Music(u"c.flac"_s), Music(u"d.flac"_s)});
    ASSERT_EQ(Names(), (QStringList{u"a"_s, u"Flac Artist - Bravo Tagged"_s,
                                    u"Flac Artist - Left Out"_s, u"Flac Artist - Delta"_s}));
    frmFiles->gridFiles->SetCells(2, 3, QString());
    frmFiles->gridFiles->SetCells(2, 4, u"My Own Name"_s);
    ASSERT_TRUE(dmData->FastCopy());
    const qint64 before = Sim().Clock().Frames();
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_TRUE(dmData->Engine->FastRun());
    ASSERT_TRUE(QTest::qWaitFor([] { return !dmData->Running() && !dmData->CompressedOut->Busy(); },
                                60000));
    EXPECT_EQ(Sim().Clock().Frames(), before); // no clock: as fast as the files decode
    ASSERT_EQ(dmData->CompressedOut->RunFiles().size(), 3u);
    const struct {
        const char* Source;
        QString Title, Artist, File;
    } made[] = {
        {"a.wav", u"a"_s, QString(), u"01 of 3 a.flac"_s},
        {"b.flac", u"Bravo Tagged"_s, u"Flac Artist"_s,
         u"02 of 3 Flac Artist - Bravo Tagged.flac"_s},
        {"d.flac", u"My Own Name"_s, QString(), u"03 of 3 My Own Name.flac"_s},
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto& file = dmData->CompressedOut->RunFiles()[i];
        SCOPED_TRACE(made[i].Source);
        ASSERT_TRUE(file.Ended && file.Result.Ok) << file.Result.Reason.toStdString();
        EXPECT_EQ(file.Result.Target, FOut + u'/' + made[i].File);
        // The tags as a player reads them.
        const TagLib::FileRef ref(QFile::encodeName(file.Result.Target).constData());
        ASSERT_FALSE(ref.isNull());
        const TagLib::PropertyMap tags = ref.file()->properties();
        const auto tag = [&](const char* key) {
            return tags.contains(key) ? QString::fromStdWString(tags[key].front().toWString())
                                      : QString();
        };
        EXPECT_EQ(tag("TITLE"), made[i].Title);
        EXPECT_EQ(tag("ARTIST"), made[i].Artist);
        EXPECT_EQ(tag("ALBUM"), QString());
        EXPECT_EQ(tag("TRACKNUMBER"), QString::number(i + 1));
        EXPECT_EQ(tag("TRACKTOTAL"), u"3"_s);
        SF_INFO info{};
        SNDFILE* flac = sf_open(QFile::encodeName(file.Result.Target).constData(), SFM_READ, &info);
        ASSERT_TRUE(flac);
        QByteArray decoded(qsizetype(info.frames * 4), '\0');
        EXPECT_EQ(sf_readf_short(flac, reinterpret_cast<short*>(decoded.data()), info.frames),
                  info.frames);
        sf_close(flac);
        EXPECT_TRUE(decoded == AsTrack(QString::fromLatin1(made[i].Source)));
    }
    // No wave is left once its compressed file is made.
    EXPECT_TRUE(QDir(FOut).entryList({u"*.wav"_s}, QDir::Files).isEmpty());
    // The window's example counts as the run does.
    EXPECT_EQ(frmCompress->ExamplePath(), FOut + u"/01 of 3 a.flac"_s);
}

TEST_F(FilesRunTest, AClearedNameLeavesItsFileOutAndAMissingFileIsSkipped) {
    Make(u"a.flac"_s, Flac16, 44100, 2, 2000);
    Make(u"b.flac"_s, Flac16, 44100, 2, 3000);
    Make(u"c.wav"_s, Wav16, 44100, 2, 4000);
    StartWithFiles();
    AddFiles({Music(u"a.flac"_s), Music(u"gone.mp3"_s), Music(u"b.flac"_s), Music(u"c.wav"_s)});
    EXPECT_EQ(frmFiles->Rows()[1].Problem, u"the file is missing"_s);
    Click(frmMain->btnSrcFiles);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmFiles));
    frmFiles->gridFiles->SetRow(3);
    frmFiles->gridFiles->SetCol(2);
    QTest::keyClick(frmFiles->gridFiles, Qt::Key_F2);
    auto* editor = frmFiles->gridFiles->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(frmFiles->Rows()[2].Name, QString());
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Outputs(), (QStringList{u"a.wav"_s, u"c.wav"_s}));
    EXPECT_TRUE(WaveData(u"c.wav"_s) == AsTrack(u"c.wav"_s));
    // A file deleted after it was listed is found gone at the next start and passed over;
    // the one named again is copied.
    frmFiles->gridFiles->SetCells(2, 3, u"b again"_s);
    ASSERT_TRUE(QFile::remove(Music(u"a.flac"_s)));
    for (const QString& made : Outputs())
        ASSERT_TRUE(QFile::remove(FOut + u'/' + made));
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(frmFiles->Rows()[0].Problem, u"the file is missing"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 1), QString());
    EXPECT_EQ(Outputs(), (QStringList{u"b again.wav"_s, u"c.wav"_s}));
    EXPECT_TRUE(WaveData(u"b again.wav"_s) == AsTrack(u"b.flac"_s));
}

TEST_F(FilesRunTest, DropsAddAndMoveRowsAndDeleteRemovesOne) {
    Make(u"one.wav"_s, Wav16, 44100, 2, 1000);
    Make(u"two.wav"_s, Wav16, 44100, 2, 1000);
    ASSERT_TRUE(QDir().mkpath(Music(u"sub"_s)));
    ASSERT_TRUE(WriteAudio(Music(u"sub/10 ten.wav"_s), Wav16, 44100, 2, Tune(500, 2, 44100, 1)));
    ASSERT_TRUE(WriteAudio(Music(u"sub/9 nine.wav"_s), Wav16, 44100, 2, Tune(500, 2, 44100, 1)));
    StartWithFiles();
    frmFiles->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmFiles));
    QWidget* viewport = frmFiles->gridFiles->viewport();
    auto drop = [&](QMimeData& data, int row) {
        const QPoint at =
            row > 0
                ? frmFiles->gridFiles->visualRect(frmFiles->gridFiles->model()->index(row - 1, 2))
                      .center()
                : QPoint(5, viewport->height() - 3);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    QMimeData fromManager;
    fromManager.setUrls({QUrl::fromLocalFile(Music(u"one.wav"_s)),
                         QUrl::fromLocalFile(Music(u"sub"_s)),
                         QUrl::fromLocalFile(Music(u"two.wav"_s))});
    drop(fromManager, -1);
    EXPECT_EQ(Names(), (QStringList{u"one"_s, u"9 nine"_s, u"10 ten"_s, u"two"_s}));
    QMimeData rows;
    rows.setData(TfrmFiles::RowsMimeType, "4 4"); // "two" onto the first row
    drop(rows, 1);
    EXPECT_EQ(Names(), (QStringList{u"two"_s, u"one"_s, u"9 nine"_s, u"10 ten"_s}));
    rows.setData(TfrmFiles::RowsMimeType, "1 1"); // "two" onto the third row: after it
    drop(rows, 3);
    EXPECT_EQ(Names(), (QStringList{u"one"_s, u"9 nine"_s, u"two"_s, u"10 ten"_s}));
    frmFiles->gridFiles->SetRow(2);
    QTest::keyClick(frmFiles->gridFiles, Qt::Key_Delete);
    EXPECT_EQ(Names(), (QStringList{u"one"_s, u"two"_s, u"10 ten"_s}));
}

// A click on a row's number or length chooses that row as a click on its name does: remove
// takes the row clicked.
TEST_F(FilesRunTest, AClickAnywhereOnARowChoosesItForRemove) {
    QStringList paths;
    for (const QString& name : {u"one.wav"_s, u"two.wav"_s, u"three.wav"_s, u"four.wav"_s}) {
        Make(name, Wav16, 44100, 2, 1000);
        paths << Music(name);
    }
    StartWithFiles();
    AddFiles(paths);
    Click(frmMain->btnSrcFiles);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmFiles));
    widgets::TSortGrid* grid = frmFiles->gridFiles;
    auto clickCell = [grid](int row, int col) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, col));
        ASSERT_TRUE(grid->viewport()->rect().contains(cell.center()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    clickCell(1, 2);
    ASSERT_EQ(grid->Row(), 1);
    clickCell(3, 0); // the number of "three"
    EXPECT_EQ(grid->Row(), 3);
    Click(frmFiles->lblRemove);
    EXPECT_EQ(Names(), (QStringList{u"one"_s, u"two"_s, u"four"_s}));
    clickCell(2, 1); // the length of "two"
    EXPECT_EQ(grid->Row(), 2);
    Click(frmFiles->lblRemove);
    EXPECT_EQ(Names(), (QStringList{u"one"_s, u"four"_s}));
}

// A long list shows at once, each file under its file name; lengths and the tags' names
// fill in as the files are measured, off the window's thread.
TEST_F(FilesRunTest, TheListShowsAtOnceAndFillsInAsFilesAreMeasured) {
    Make(u"01 a.flac"_s, Flac16, 44100, 2, 44100 * 2, {u"Song"_s, u"Bänd"_s});
    Make(u"02 b.wav"_s, Wav16, 44100, 2, 44100 * 3);
    StartWithFiles();
    frmFiles->Prober().Hold(true);
    QStringList paths;
    for (int i = 0; i < 200; ++i)
        paths << Music(i % 2 ? u"02 b.wav"_s : u"01 a.flac"_s);
    frmFiles->AddFiles(paths);
    ASSERT_EQ(frmFiles->RowCount(), 200);
    EXPECT_TRUE(frmFiles->Measuring());
    EXPECT_EQ(frmFiles->gridFiles->Cells(2, 1), u"01 a"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(2, 2), u"02 b"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 1), QString());
    EXPECT_TRUE(frmFiles->RunRows().empty());
    // A name typed meanwhile stays typed.
    frmFiles->gridFiles->SetCells(2, 3, u"Typed"_s);
    frmFiles->Prober().Hold(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmFiles->Measuring(); }, 60000));
    EXPECT_EQ(frmFiles->gridFiles->Cells(2, 1), u"Bänd - Song"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 1), u"0:02 "_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(2, 2), u"02 b"_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(1, 2), u"0:03 "_s);
    EXPECT_EQ(frmFiles->gridFiles->Cells(2, 3), u"Typed"_s);
    EXPECT_EQ(frmFiles->Rows()[2].Name, u"Typed"_s);
    EXPECT_EQ(frmFiles->RunRows().size(), 200u);
    EXPECT_EQ(frmFiles->Rows()[199].Frames, 44100 * 3);
}

// A run started while files are still being measured waits for them, and plays each file
// to its length; rows removed meanwhile stay out.
TEST_F(FilesRunTest, ARunStartedWhileFilesAreMeasuredPlaysThemToTheirLengths) {
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 2 + 7);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 3, {u"Song"_s, u"Bänd"_s});
    Make(u"c.wav"_s, Wav16, 44100, 2, 44100 / 4);
    StartWithFiles();
    frmFiles->Prober().Hold(true);
    frmFiles->AddFiles({Music(u"a.wav"_s), Music(u"c.wav"_s), Music(u"b.flac"_s)});
    frmFiles->RemoveRows(2, 2);
    ASSERT_TRUE(frmFiles->Measuring());
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    frmFiles->Prober().Hold(false);
    EXPECT_FALSE(frmFiles->Measuring());
    EXPECT_EQ(Outputs(), (QStringList{u"Bänd - Song.wav"_s, u"a.wav"_s}));
    EXPECT_TRUE(WaveData(u"a.wav"_s) == AsTrack(u"a.wav"_s));
    EXPECT_TRUE(WaveData(u"Bänd - Song.wav"_s) == AsTrack(u"b.flac"_s));
}

// A playlist of another player added to the list: its entries with their titles, a stream
// greyed with its reason, a path of the Windows machine that made it found beside it.
TEST_F(FilesRunTest, APlaylistAddsItsEntriesWithTheirNames) {
    Make(u"Señor.flac"_s, Flac16, 44100, 2, 44100);
    Make(u"b.wav"_s, Wav16, 44100, 2, 44100 * 2);
    QFile pls(Music(u"mix.pls"_s));
    ASSERT_TRUE(pls.open(QIODevice::WriteOnly));
    pls.write("[playlist]\r\nFile1=D:\\Rips\\SE\xD1OR.FLAC\r\nTitle1=Manu Chao - Se\xF1or\r\n"
              "File2=http://radio.example/live\r\nTitle2=Radio\r\nFile3=b.wav\r\n"
              "NumberOfEntries=3\r\nVersion=2\r\n");
    pls.close();
    StartWithFiles();
    Sim().SimDialog().Script.push_back({true, Music(u"mix.pls"_s)});
    frmFiles->btnClick(1);
    Measured();
    EXPECT_EQ(Names(), (QStringList{u"Manu Chao - Señor"_s, u"Radio"_s, u"b"_s}));
    const std::vector<files::FileRow> rows = frmFiles->Rows();
    EXPECT_EQ(rows[0].Path, Music(u"Señor.flac"_s));
    EXPECT_EQ(rows[0].Frames, 44100);
    EXPECT_EQ(rows[1].Problem, u"streams are not played"_s);
    EXPECT_EQ(rows[2].Frames, 44100 * 2);
    EXPECT_EQ(frmFiles->RunRows().size(), 2u);
}

// The list is kept in an M3U8 playlist of the user's data folder, names and order as left.
TEST_F(FilesRunTest, TheListComesBackAtTheNextStart) {
    Make(u"Über ☺.flac"_s, Flac16, 44100, 2, 44100 * 2, {u"Tagged"_s, {}});
    Make(u"二.wav"_s, Wav16, 44100, 2, 44100);
    StartWithFiles();
    Make(u"cleared.wav"_s, Wav16, 44100, 2, 44100);
    AddFiles({Music(u"二.wav"_s), Music(u"Über ☺.flac"_s), Music(u"lost.ogg"_s),
              Music(u"cleared.wav"_s)});
    frmFiles->gridFiles->SetCells(2, 1, u"Typed"_s);
    frmFiles->gridFiles->SetCells(2, 4, QString());
    Click(frmMain->btnSrcFiles);
    frmFiles->move(123, 77);
    Restart();
    Measured();
    EXPECT_EQ(frmFiles->pos(), QPoint(123, 77));
    EXPECT_TRUE(frmMain->cbSrcFiles->isChecked());
    EXPECT_FALSE(frmMain->cbSrcCD->isChecked());
    EXPECT_TRUE(frmFiles->isVisible());
    EXPECT_TRUE(frmMain->btnSrcFiles->Down());
    // A cleared name stays cleared, so the file is still left out of a run.
    EXPECT_EQ(Names(), (QStringList{u"Typed"_s, u"Tagged"_s, u"lost"_s, QString()}));
    EXPECT_EQ(frmFiles->Rows()[1].Path, Music(u"Über ☺.flac"_s));
    EXPECT_EQ(frmFiles->Rows()[2].Problem, u"the file is missing"_s);
    QFile list(Folder() + u"/data/Velmora/Corvelle.m3u8"_s);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromUtf8(list.readAll()),
        u"#EXTM3U\n#EXTINF:1,Typed\n%1\n#EXTINF:2,Tagged\n%2\n#EXTINF:-1,lost\n%3\n"
        u"#CORVELLE-BLANK\n#EXTINF:1,\n%4\n"_s.arg(Music(u"二.wav"_s), Music(u"Über ☺.flac"_s),
                                                   Music(u"lost.ogg"_s), Music(u"cleared.wav"_s)));
    // Ticking the disc unticks the files, and the choice is kept.
    Click(frmMain->cbSrcCD);
    EXPECT_FALSE(frmMain->cbSrcFiles->isChecked());
    Restart();
    Measured();
    EXPECT_TRUE(frmMain->cbSrcCD->isChecked());
    EXPECT_FALSE(frmMain->cbSrcFiles->isChecked());
}

// A disc image of one FLAC file in the virtual drive copies to wave files exactly as the
// same image as BINARY does: every track bit for bit.
TEST_F(FilesRunTest, AFlacImageCopiesBitForBit) {
    const qint64 sectors = 75 * 2 + 10;
    const std::vector<qint16> disc = Tune(sectors * 588, 2, 44100, 5);
    ASSERT_TRUE(WriteAudio(Music(u"image.flac"_s), Flac16, 44100, 2, disc));
    QFile cue(Music(u"image.cue"_s));
    ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("FILE \"image.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:01:05\n");
    cue.close();
    QString error;
    std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(cue.fileName(), &error);
    ASSERT_TRUE(image) << error.toStdString();
    Sim().Drive().Load(std::move(image));
    StartProgram();
    frmWave->edOutput->setText(FOut);
    if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    ASSERT_TRUE(frmMain->cbSrcCD->isChecked());
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    ASSERT_EQ(Outputs(), (QStringList{u"Track 1.wav"_s, u"Track 2.wav"_s}));
    const QByteArray all(reinterpret_cast<const char*>(disc.data()), qsizetype(disc.size() * 2));
    EXPECT_TRUE(WaveData(u"Track 1.wav"_s) == all.left(80 * 2352));
    EXPECT_TRUE(WaveData(u"Track 2.wav"_s) == all.mid(80 * 2352));
}

// A tool window like the others: it snaps to the panel's corner, others snap to its own, and
// F1 opens its help page.
TEST_F(FilesRunTest, TheWindowSnapsAndF1OpensItsPage) {
    StartProgram();
    frmMain->move(200, 100);
    const int corner = 100 + frmMain->height(); // the panel's bottom-left corner
    Click(frmMain->btnSrcFiles);
    ASSERT_TRUE(frmFiles->isVisible());
    EXPECT_TRUE(frmMain->mmViewFiles->isChecked());
    frmFiles->move(249, corner + 49);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmFiles->pos() == QPoint(200, corner); }, 5000))
        << frmFiles->x() << "," << frmFiles->y();
    Click(frmMain->btnSrcCD);
    const int below = corner + frmFiles->height();
    frmCD->move(230, below + 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frmCD->pos() == QPoint(200, below); }, 5000))
        << frmCD->x() << "," << frmCD->y();
    frmFiles->activateWindow();
    QTest::keyClick(frmFiles, Qt::Key_F1);
    ASSERT_FALSE(Sim().SimHelp().Contexts.empty());
    EXPECT_EQ(Sim().SimHelp().Contexts.back(), 800);
    Click(frmFiles->btnClose);
    EXPECT_FALSE(frmFiles->isVisible());
    EXPECT_FALSE(frmMain->btnSrcFiles->Down());
}

TEST(FilesPlaylist, ReadsWhatOtherPlayersWrite) {
    const QByteArray text = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Ärtist - Tïtle\r\n"
                            "relative/ü.flac\r\n\r\n# a comment\r\nfile:///music/a%20b.mp3\n"
                            "#EXTINF:x,odd\n/abs/c.ogg\n#EXTINF:5\n../up.wav";
    const std::vector<files::PlaylistEntry> entries = files::ReadPlaylist(text, u"/lists"_s);
    EXPECT_EQ(entries, (std::vector<files::PlaylistEntry>{
                           {u"/lists/relative/ü.flac"_s, u"Ärtist - Tïtle"_s, 123},
                           {u"/music/a b.mp3"_s, {}, -1},
                           {u"/abs/c.ogg"_s, u"odd"_s, -1},
                           {u"/up.wav"_s, {}, 5}}));
    // What it writes reads back the same; a line break cannot split an entry.
    const std::vector<files::PlaylistEntry> written = {{u"/m/ß ♪/01.flac"_s, u"Two\nlines"_s, 61},
                                                       {u"/m/02.mp3"_s, {}, -1},
                                                       {u"/m/03.ogg"_s, {}, 7, true}};
    const std::vector<files::PlaylistEntry> back =
        files::ReadPlaylist(files::WritePlaylist(written), u"/"_s);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], (files::PlaylistEntry{u"/m/ß ♪/01.flac"_s, u"Two lines"_s, 61}));
    EXPECT_EQ(back[1], written[1]);
    // An empty title of another player's list is no cleared name: only our own line says so.
    EXPECT_EQ(back[2], written[2]);
    EXPECT_FALSE(files::ReadPlaylist("#EXTINF:3,\n/a.wav\n", u"/"_s).front().Blank);
}

// Lists as other players and other machines write them: M3U in Latin-1 or Windows-1252, PLS,
// streams, and the paths of a Windows machine, found beside the list as a CUE sheet's files.
TEST(FilesPlaylist, ReadsListsOfOtherPlayersAndMachines) {
    using files::PlaylistEntry;
    // Beside the list there is "01 Señor.flac", whatever case the list spells it in.
    const files::PlaylistFinder finder = [](const QString& folder, const QString& listed) {
        return listed.endsWith(u"01 SEÑOR.FLAC"_s) ? folder + u"/01 Señor.flac"_s : QString();
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
        std::vector<PlaylistEntry> Expected;
    } cases[] = {
        {"M3U in Latin-1: æøå, ü",
         "#EXTM3U\r\n#EXTINF:61,Kim Larsen - \xC6"
         "bler\r\n\xE6\xF8\xE5.mp3\r\nM\xFCnchen/"
         "\x93Quote\x94.ogg\r\n",
         {{u"/lists/æøå.mp3"_s, u"Kim Larsen - Æbler"_s, 61}, {u"/lists/München/“Quote”.ogg"_s}}},
        {"PLS, its entries in the order of their numbers",
         "[playlist]\r\nNumberOfEntries=3\r\nFile2=/music/b.flac\r\nTitle2=Bee\r\n"
         "Length2=-1\r\nFile1=a b.mp3\r\nTitle1= Ay \r\nLength1=200\r\n"
         "File3=https://radio.example/live\r\nTitle3=Radio\r\nTitle4=no file\r\nVersion=2\r\n",
         {{u"/lists/a b.mp3"_s, u"Ay"_s, 200},
          {u"/music/b.flac"_s, u"Bee"_s, -1},
          {u"https://radio.example/live"_s, u"Radio"_s, -1}}},
        {"streams stay as they stand",
         "http://stream.example:8000/jazz.mp3\nmms://old.example/x\n",
         {{u"http://stream.example:8000/jazz.mp3"_s}, {u"mms://old.example/x"_s}}},
        {"Windows paths: found beside the list, else its base name beside the list",
         "D:\\Music\\Album\\01 SEÑOR.FLAC\nD:\\Music\\Album\\02 Gone.flac\nAlbum\\03.flac\n"
         "file:///C:/Music/04.mp3\nC:/Music/05.ogg\n",
         {{u"/lists/01 Señor.flac"_s},
          {u"/lists/02 Gone.flac"_s},
          {u"/lists/03.flac"_s},
          {u"/lists/04.mp3"_s},
          {u"/lists/05.ogg"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(files::ReadPlaylist(c.Bytes, u"/lists"_s, finder), c.Expected);
    }
    // A name of this machine may hold a backslash.
    EXPECT_EQ(files::ReadPlaylist("/music/a\\b.flac\n", u"/lists"_s, finder),
              (std::vector<PlaylistEntry>{{u"/music/a\\b.flac"_s}}));
    // What the list window makes of a stream.
    const files::FileRow stream = files::ProbeFile(u"http://radio.example/live"_s, u"Radio"_s);
    EXPECT_EQ(stream.Problem, u"streams are not played"_s);
    EXPECT_EQ(stream.Path, u"http://radio.example/live"_s);
    EXPECT_EQ(stream.Name, u"Radio"_s);
}

// Files of known lengths planned on a C60 tape, as tracks are: side one while it has room,
// then side two, the rest unplaced. The files are long but small: 4 kHz 8-bit mono.
TEST_F(FilesRunTest, ThePlannerPlansTheFilesOverAC60) {
    const int minutes[] = {12, 10, 9, 8, 5, 7, 3};
    QStringList paths;
    for (int i = 0; i < 7; ++i) {
        const QString name = u"%1.wav"_s.arg(i + 1);
        ASSERT_TRUE(WriteAudio(Music(name), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 4000, 1,
                               std::vector<qint16>(size_t(minutes[i]) * 60 * 4000, 0)));
        paths << Music(name);
    }
    StartWithFiles();
    AddFiles(paths);
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    Click(frmCass->lbl60);
    auto tracks = [](const QListWidget* list) {
        std::vector<int> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return out;
    };
    EXPECT_EQ(tracks(frmCass->listSide1), (std::vector<int>{1, 2}));
    EXPECT_EQ(tracks(frmCass->listSide2), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(tracks(frmCass->listSide3), (std::vector<int>{7}));
    // The disc source plans the disc again: the drive is empty, so nothing.
    Click(frmMain->cbSrcCD);
    EXPECT_EQ(
        frmCass->listSide1->count() + frmCass->listSide2->count() + frmCass->listSide3->count(), 0);
}

TEST_F(FilesRunTest, ACassetteRunPlaysTheFilesWithItsPrompts) {
    for (const QString& name : {u"a.flac"_s, u"b.ogg"_s, u"c.wav"_s})
        ASSERT_TRUE(WriteAudio(Music(name),
                               name.endsWith(u"flac"_s)  ? Flac16
                               : name.endsWith(u"ogg"_s) ? Vorbis
                                                         : Wav16,
                               8000, 1, Tune(8000 * 36, 1, 8000, 1)));
    StartWithFiles();
    AddFiles({Music(u"a.flac"_s), Music(u"b.ogg"_s), Music(u"c.wav"_s)});
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    Sim().SimDialog().Script.push_back({true, u"2"_s}); // a tape of one minute a side
    Click(frmCass->lblSpecial);
    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<int> playingAtPrompt;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown& shown) {
        if (shown.Kind == u"prompt"_s)
            playingAtPrompt.push_back(dmData->Engine->Player().Status() == csPlaying);
    };
    const size_t before = Sim().SimDialog().Log.size();
    const qint64 start = Sim().Clock().Frames();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    QStringList shown;
    for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
        shown << Sim().SimDialog().Log[i].Text;
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopLast}));
    EXPECT_EQ(playingAtPrompt, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(dmData->Engine->Order(), (std::vector<int>{1, -1, 2, -2}));
    // Both files played at the pace of the tape, in full.
    EXPECT_GE(Sim().Clock().Frames() - start, 2 * 36 * 44100);
    EXPECT_TRUE(Outputs().isEmpty());
}

// The compressed files window names the first file of the list when the files are the
// source, with no album of the disc in the drive, and follows the list as it changes.
TEST_F(FilesRunTest, TheCompressedExampleFollowsTheTickedSource) {
    LoadNamedDisc();
    Make(u"a.wav"_s, Wav16, 44100, 2, 1000);
    Make(u"b.flac"_s, Flac16, 44100, 2, 1000, {u"Song"_s, u"Bänd"_s});
    StartProgram();
    frmCompress->edOutput->setText(FOut);
    ASSERT_TRUE(frmMain->cbSrcCD->isChecked());
    const QString disc = u"first track: Various/Café Hits/01 One.flac"_s;
    EXPECT_EQ(frmCompress->lblExample->text(), disc);
    Click(frmMain->cbSrcFiles);
    AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s)});
    EXPECT_EQ(frmCompress->ExamplePath(), FOut + u"/01 a.flac"_s);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 01 a.flac"_s);
    frmFiles->MoveRows(2, 2, 1);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 01 Song.flac"_s);
    // The source ticked at the last exit counts from the start.
    Restart();
    Measured();
    frmCompress->edOutput->setText(FOut);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 01 Song.flac"_s);
    // A name typed in the list shows at once; a cleared one makes the next file the first.
    Click(frmMain->btnSrcFiles);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmFiles));
    frmFiles->gridFiles->SetRow(1);
    frmFiles->gridFiles->SetCol(2);
    QTest::keyClick(frmFiles->gridFiles, Qt::Key_F2);
    auto* editor = frmFiles->gridFiles->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 01 a.flac"_s);
    Click(frmMain->cbSrcCD);
    ASSERT_TRUE(frmMain->cbSrcCD->isChecked());
    EXPECT_EQ(frmCompress->lblExample->text(), disc);
}

// Fast copy from files to RealAudio: the encoder gets each file's wave, at CD quality, and
// only its RealAudio files are left.
class FilesRealAudioTest : public FilesRunTest {
protected:
    // Ticks of 10 ms, so that the encoder is not taken as hung while ASan slows it.
    double Scale() const override { return 100.0; }
};

TEST_F(FilesRealAudioTest, FilesBecomeRealAudioFilesOfTheirWaves) {
    // The batch tool copies the wave it is given to where /O says.
    const QString encoder = Folder() + u"/enc"_s;
    ASSERT_TRUE(QDir().mkpath(encoder));
    QFile program(encoder + u"/rvencode.exe"_s);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    QFile batch(encoder + u"/rvbatch.exe"_s);
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
    batch.write("#!/bin/sh\nprev=; in=; out=\nfor a in \"$@\"; do\n"
                "  [ \"$prev\" = /I ] && [ -z \"$in\" ] && in=$a\n"
                "  [ \"$prev\" = /O ] && [ -z \"$out\" ] && out=$a\n  prev=$a\ndone\n"
                "cp \"$in\" \"$out\"\n");
    batch.close();
    batch.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 4 + 3);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 5, {u"Song"_s, u"Bänd"_s});
    Make(u"c.ogg"_s, Vorbis, 22050, 1, 22050 / 4);
    StartWithFiles();
    Click(frmMain->cbDestWave);
    Click(frmMain->cbDestRA);
    frmRA->edEncoder->setText(encoder + u"/rvencode.exe"_s);
    frmRA->cbCodec->setCurrentIndex(8);
    frmRA->edOutput->setText(FOut);
    dmData->Wave->Recorder()->SetSampleRate(22050); // the wave window's format does not apply
    AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s), Music(u"c.ogg"_s)});
    ASSERT_TRUE(dmData->FastCopy());
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_TRUE(dmData->Engine->FastRun());
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            TSource& source = dmData->RA->Source();
            return !dmData->Running() && dmData->RA->Status() == raReady &&
                   source.Index() == source.Count() - 1;
        },
        60000));
    EXPECT_EQ(Outputs(), (QStringList{u"Bänd - Song.rm"_s, u"a.rm"_s, u"c.rm"_s}));
    // Each holds the wave the encoder was given: the file's samples, its length.
    EXPECT_TRUE(WaveData(u"a.rm"_s) == AsTrack(u"a.wav"_s));
    EXPECT_TRUE(WaveData(u"Bänd - Song.rm"_s) == AsTrack(u"b.flac"_s));
    EXPECT_EQ(WaveData(u"c.rm"_s).size(), (44100 / 4 + 587) / 588 * 2352);
    EXPECT_EQ(frmMain->Streamer->Caption(),
              u"encoding complete: 3 RealAudio files in "_s + FOut + u"; checksums in the log"_s);
    EXPECT_EQ(frmMain->Streamer->FontColor(), widgets::SystemColor(widgets::SysColor::WindowText));
}

// A tape planned from files: best fit over their lengths, the leader and the gaps waited on
// the clock, the J-card named from the list with no disc's album, and all of it in real time
// though fast copy is on; the unplaced file is made a wave after the stop prompt.
TEST_F(FilesRunTest, ATapeOfFilesIsFittedSpacedCardedAndPlayedInRealTime) {
    LoadNamedDisc();
    StoreSpacing(3, 7);
    const std::vector<int> seconds = {40, 30, 25, 20, 15};
    QStringList paths;
    for (size_t i = 0; i < seconds.size(); ++i) {
        paths << Music(u"%1 song.wav"_s.arg(i + 1));
        MakeSeconds(u"%1 song.wav"_s.arg(i + 1), seconds[i]);
    }
    StartWithFiles();
    AddFiles(paths);
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    Sim().SimDialog().Script.push_back({true, u"2"_s}); // a minute a side
    Click(frmCass->lblSpecial);
    // In order: 7 + 40 on side one, 7 + 30 on side two.
    EXPECT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{1}));
    EXPECT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2}));
    Click(frmCass->lblBest);
    const std::vector<int> side1 = Tracks(frmCass->listSide1), side2 = Tracks(frmCass->listSide2);
    int placed = 0;
    for (const std::vector<int>& side : {side1, side2}) {
        int tape = 7 + 3 * (int(side.size()) - 1);
        for (int n : side)
            tape += seconds[size_t(n - 1)];
        placed += tape - 7 - 3 * (int(side.size()) - 1);
        EXPECT_LE(tape, 60);
        EXPECT_TRUE(std::is_sorted(side.begin(), side.end()));
    }
    EXPECT_EQ(placed, 90);
    ASSERT_EQ(frmCass->listSide3->count(), 1);

    Click(frmCass->lblJCard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmJCard));
    const cassette::TJCard card = frmJCard->Card();
    EXPECT_EQ(card.Title, QString());
    EXPECT_EQ(frmJCard->edTitle->text(), QString());
    for (size_t s = 0; s < 2; ++s) {
        const std::vector<int>& side = s == 0 ? side1 : side2;
        ASSERT_EQ(card.Sides[s].size(), side.size());
        for (size_t i = 0; i < side.size(); ++i) {
            EXPECT_EQ(card.Sides[s][i].Name, u"%1 song"_s.arg(side[i]));
            EXPECT_EQ(card.Sides[s][i].Ms, seconds[size_t(side[i] - 1)] * 1000);
        }
    }

    Click(frmMain->cbDestCass);
    ASSERT_TRUE(frmMain->cbDestWave->isChecked());
    ASSERT_TRUE(dmData->FastCopy());
    std::vector<qint64> prompts, starts, ends;
    QStringList shown;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown& shown_) {
        if (shown_.Kind != u"prompt"_s) return;
        prompts.push_back(Sim().Clock().Frames());
        shown << shown_.Text;
    };
    std::vector<int> played;
    bool playing = false;
    const qint64 start = Sim().Clock().Frames();
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_FALSE(dmData->Engine->FastRun());
    EXPECT_FALSE(frmMain->lblSpeed->isVisible());
    // A file may follow the last one at once: a new file playing is a start too.
    ASSERT_TRUE(RunUntil([&] {
        const bool now = dmData->Running() && dmData->Engine->Player().Status() == csPlaying;
        const int track = now ? dmData->Engine->Order()[size_t(dmData->Engine->Index())] : 0;
        const qint64 frames = Sim().Clock().Frames();
        if (playing && (!now || track != played.back())) ends.push_back(frames);
        if (now && (!playing || track != played.back())) {
            starts.push_back(frames);
            played.push_back(track);
        }
        playing = now;
        return !dmData->Running();
    }));
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopTape}));
    std::vector<int> planned = side1;
    planned.insert(planned.end(), side2.begin(), side2.end());
    planned.push_back(frmCass->listSide3->item(0)->data(Qt::UserRole).toInt());
    EXPECT_EQ(played, planned);
    ASSERT_EQ(prompts.size(), 3u);
    ASSERT_EQ(starts.size(), 5u);
    ASSERT_EQ(ends.size(), 5u);
    const auto at = [](qint64 frames) { return double(frames) / 44100; };
    // Within a few steps of the clock (10 ms each); each file plays its length.
    EXPECT_NEAR(at(starts[0] - prompts[0]), 7, 0.05);
    EXPECT_NEAR(at(starts[size_t(side1.size())] - prompts[1]), 7, 0.05);
    EXPECT_NEAR(at(starts[1] - ends[0]), 3, 0.05);
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_NEAR(at(ends[i] - starts[i]), seconds[size_t(played[i] - 1)], 0.05) << i;
    // Nothing waits after the stop prompt: the rest is only made a file.
    EXPECT_NEAR(at(starts[4] - prompts[2]), 0, 0.05);
    EXPECT_GE(Sim().Clock().Frames() - start, qint64(130 + 2 * 7) * 44100);
    EXPECT_EQ(Outputs().size(), 5);
}

// A machine whose wave input has no device (a drive played through its analog output, no
// sound card): the CD cannot be recorded, but the files play into the program itself and
// are recorded from there, as fast as they decode or in real time beside a tape.
TEST_F(FilesRunTest, FilesAreCopiedWithoutAWaveInputDevice) {
    Sim().UseNoWaveInput();
    LoadNamedDisc();
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 2 + 11);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 3, {u"Song"_s, u"Bänd"_s});
    StartProgram();
    frmWave->edOutput->setText(FOut);
    if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    const QStringList told = Sim().SimDialog().Texts(u"message"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(u"Could not open the input device for recording:"_s));
    EXPECT_TRUE(told.front().endsWith(u"There is no wave input device on this computer."_s));
    EXPECT_TRUE(Outputs().isEmpty());

    Click(frmMain->cbSrcFiles);
    frmFiles->AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s)});
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_TRUE(dmData->Engine->FastRun());
    ASSERT_TRUE(RunToTheEnd());
    ASSERT_EQ(Outputs(), (QStringList{u"Bänd - Song.wav"_s, u"a.wav"_s}));
    EXPECT_TRUE(WaveData(u"a.wav"_s) == AsTrack(u"a.wav"_s));
    EXPECT_TRUE(WaveData(u"Bänd - Song.wav"_s) == AsTrack(u"b.flac"_s));

    // With the tape, the files play in real time, and are recorded as they play.
    for (const QString& file : Outputs())
        ASSERT_TRUE(QFile::remove(FOut + u'/' + file));
    Click(frmMain->cbDestCass);
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_FALSE(dmData->Engine->FastRun());
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Sim().SimDialog().Texts(u"message"_s).filter(u"input device"_s), told);
    ASSERT_EQ(Outputs(), (QStringList{u"Bänd - Song.wav"_s, u"a.wav"_s}));
    EXPECT_TRUE(WaveData(u"a.wav"_s) == AsTrack(u"a.wav"_s));
    EXPECT_TRUE(WaveData(u"Bänd - Song.wav"_s) == AsTrack(u"b.flac"_s));
}

// The copy log of a files run names its source, has a part for each file with the checksums
// of what was copied, and asks no database: the files are not a disc it knows.
TEST_F(FilesRunTest, TheCopyLogOfFilesAsksNoDatabase) {
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 2 + 11);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 3, {u"Song"_s, u"Bänd"_s});
    StartWithFiles();
    AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s)});
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    const QStringList logs = QDir(FOut).entryList({u"*.log"_s}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile file(FOut + u'/' + logs.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(u'\n');
    auto crc = [this](const QString& name) {
        verify::Crc32 sum;
        const QByteArray bytes = AsTrack(name);
        sum.Add(bytes.constData(), bytes.size());
        return u"%1"_s.arg(sum.Value(), 8, 16, QLatin1Char('0')).toUpper();
    };
    const QString notAsked = u"not checked (audio files are not a disc the database knows)"_s;
    for (const QString& expected : {
             u"Source: audio files"_s,
             u"Track 01"_s,
             u"  File: "_s + FOut + u"/a.wav"_s,
             u"  CRC32: "_s + crc(u"a.wav"_s),
             u"Track 02"_s,
             u"  File: "_s + FOut + u"/Bänd - Song.wav"_s,
             u"  Length: 0:00.25"_s,
             u"  CRC32: "_s + crc(u"b.flac"_s),
             u"  AccurateRip: "_s + notAsked,
             u"AccurateRip lookup: not asked: audio files are not a disc the database knows"_s,
             u"Outcome: done"_s,
         })
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << text.toStdString();
    EXPECT_EQ(lines.count(u"  AccurateRip: "_s + notAsked), 2);
    EXPECT_FALSE(text.contains(u"AccurateRip disc ID"_s)) << text.toStdString();
}

// A file of the list cut short after it was written (its header still gives its whole
// length) stops the run as an unreadable disc does: the message names the file, the wave
// keeps what was decoded, no later file is made, and the log says the run failed.
TEST_F(FilesRunTest, AFileCutShortStopsTheRunAndSaysSo) {
    Make(u"cut.flac"_s, Flac16, 44100, 2, 2 * 44100);
    Make(u"after.wav"_s, Wav16, 44100, 2, 44100 / 2);
    ASSERT_TRUE(QFile::resize(Music(u"cut.flac"_s), QFileInfo(Music(u"cut.flac"_s)).size() / 2));
    StartWithFiles();
    frmFiles->AddFiles({Music(u"cut.flac"_s), Music(u"after.wav"_s)});
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    const QStringList shown = Sim().SimDialog().Texts(u"message"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Track 1 could not be read to its end:\ncut.flac: ends early, "
                                    "after "_s))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(u"The run was stopped; \"cut.wav\" is cut short there."_s))
        << shown[0].toStdString();
    EXPECT_EQ(Outputs(), QStringList{u"cut.wav"_s});
    const QByteArray kept = WaveData(u"cut.wav"_s);
    EXPECT_LT(kept.size(), 2 * 44100 * 4 * 3 / 4);
    EXPECT_TRUE(kept == AsTrack(u"cut.flac"_s).left(kept.size())) << "what was decoded, as it is";
    const QStringList logs = QDir(FOut).entryList({u"*.log"_s}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(FOut + u'/' + logs.front());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    EXPECT_EQ(lines.filter(u"Outcome: "_s).size(), 1);
    EXPECT_TRUE(
        lines.filter(u"Outcome: "_s)
            .value(0)
            .startsWith(
                u"Outcome: failed: Track 1 could not be read to its end: cut.flac: ends early, after "_s))
        << lines.join(u'\n').toStdString();
}

// A file deleted while the run copies the one before it: the run stops at it, and the log
// says what was made of it (nothing), not the length it was listed with.
TEST_F(FilesRunTest, AFileDeletedDuringTheRunIsLoggedAsWhatWasMade) {
    Make(u"a.wav"_s, Wav16, 44100, 2, 44100 / 2 + 11);
    Make(u"b.flac"_s, Flac16, 44100, 2, 44100 / 3);
    StartWithFiles();
    frmFiles->AddFiles({Music(u"a.wav"_s), Music(u"b.flac"_s)});
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    ASSERT_TRUE(QFile::remove(Music(u"b.flac"_s)));
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(WaveData(u"a.wav"_s), AsTrack(u"a.wav"_s));
    const QStringList shown = Sim().SimDialog().Texts(u"message"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Track 2 could not be read to its end:\nb.flac: "_s))
        << shown[0].toStdString();
    const QStringList logs = QDir(FOut).entryList({u"*.log"_s}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(FOut + u'/' + logs.front());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    const QString text = lines.join(u'\n');
    EXPECT_EQ(lines.filter(u"  Length: "_s),
              (QStringList{u"  Length: 0:00.38"_s, u"  Length: 0:00.00 of the track's 0:00.25"_s}))
        << text.toStdString();
    EXPECT_EQ(lines.filter(u"Outcome: "_s),
              QStringList{u"Outcome: failed: "_s + QString(shown[0]).replace(u'\n', u' ')})
        << text.toStdString();
}

} // namespace
