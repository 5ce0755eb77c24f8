#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/QtPrint.h"
#include "common/SimFixture.h"
#include "realaudio/RAEncoder.h"

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

void Touch(const QString& path, const QByteArray& bytes = "RIFF") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The encoder's batch tool, as a script: records its arguments, notes which wave it got,
// works (writing as it goes) while a file "wait" lies beside it, fails when a file "fail"
// does, and otherwise writes the RealAudio file where /O says.
const char* kBatch = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\0' "$@" > "$dir/args.$$"
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
echo "$in" >> "$dir/log"
while [ -e "$dir/wait" ]; do printf . >> "$out"; sleep 0.01; done
[ -e "$dir/fail" ] && exit 3
printf RMF > "$out"
exit 0
)";

// Only records its arguments, one file per run, named by the first argument.
const char* kRecorder = R"(#!/bin/sh
printf '%s\0' "$@" > "$(dirname "$0")/got.$1"
)";

void WriteScript(const QString& path, const char* body) {
    Touch(path, QByteArray(body));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList ReadArguments(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList list;
    const QByteArray all = file.readAll();
    for (const QByteArray& part : all.split('\0'))
        list << QString::fromUtf8(part);
    list.removeLast(); // after the last NUL
    return list;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A wave file of `ms` milliseconds of CD audio (its samples a hole in the file).
void WriteWave(const QString& path, qint64 ms) {
    const quint32 rate = 44100 * 4, data = static_cast<quint32>(ms * rate / 1000);
    QByteArray head("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0"
                    "\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0",
                    44);
    std::memcpy(head.data() + 40, &data, 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(head);
    ASSERT_TRUE(file.resize(44 + data));
}

// Is the process gone, reaped (a zombie still answers a signal, and counts as dead only
// when `zombieIsGone`, for a grandchild that its new parent must reap)?
bool Gone(qint64 pid, bool zombieIsGone = false) {
    if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
    if (!zombieIsGone) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

// A command line split as CommandLineToArgvW splits it.
QStringList SplitWindows(const QString& line) {
    QStringList args;
    int i = 0;
    const int n = line.size();
    while (true) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= n) break;
        QString arg;
        bool quoted = false;
        while (i < n) {
            const QChar c = line[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                int k = 0;
                while (i < n && line[i] == u'\\') {
                    ++k;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    arg += QString(k / 2, u'\\');
                    if (k % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg += QString(k, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args << arg;
    }
    return args;
}

QString HostileTitle(QRandomGenerator& random) {
    static const QString pieces[] = {
        S(" "), S("\""), S("\\"), S("/K 1"), S("/O x.rm"), S("'"), S("$(id)"),  S("`id`"), S(";"),
        S("&"), S("|"),  S("\t"), S("é"),    S("*"),       S("-"), S("\\\\\""), S("title")};
    QString title;
    const int count = 1 + static_cast<int>(random.bounded(8));
    for (int i = 0; i < count; ++i)
        title += pieces[random.bounded(static_cast<int>(std::size(pieces)))];
    return title;
}

} // namespace

// --- logic ----------------------------------------------------------------------------

class EncoderLogicTest : public SimTest {};

TEST_F(EncoderLogicTest, RecognitionByFileNameAndTheBatchToolBeside) {
    struct Case {
        std::vector<const char*> Files;
        const char* Encoder;
        const char* Version;
        int Codecs;
    };
    const Case cases[] = {
        {{}, "ENCODER.EXE", "3.1", 10},
        {{}, "rvencode.exe", "", 17},
        {{"rvbatch.exe"}, "rvencode.exe", "5.1", 17},
        {{"RVBATCH.EXE"}, "RVEncode.exe", "5.1", 17},
        {{"rvbatch.exe", "rmbatch.exe"}, "realenc.exe", "G2 beta 1", 21},
        {{"rmbatch.exe"}, "realenc.exe", "G2 beta 2", 19},
        {{}, "realenc.exe", "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = QDir(Folder()).filePath(QString::number(n++));
        QDir().mkpath(folder);
        for (const char* f : c.Files)
            Touch(folder + u'/' + S(f));
        TRAEncoder ra;
        const QString path = folder + u'/' + S(c.Encoder);
        ra.Encoder().SetPath(path);
        const bool known = *c.Version != 0;
        EXPECT_EQ(ra.Encoder().Version(), S(c.Version)) << c.Encoder;
        EXPECT_EQ(ra.Encoder().Path(), known ? path : QString()) << c.Encoder;
        EXPECT_EQ(ra.Status(), known ? raReady : raNotReady) << c.Encoder;
        EXPECT_EQ(ra.Codec().Count(), c.Codecs) << c.Encoder;
    }
}

namespace {

QString Same(const QString& path) {
    return path;
}

// A catalogue for the generation with the entry of `code` selected.
void Select(TCodec& codec, const QString& folder, const char* encoder, const char* code) {
    codec.Rebuild(folder + u'/' + S(encoder));
    for (int i = 0; i < codec.Count(); ++i)
        if (codec.CodeAt(i) == S(code)) codec.SetIndex(i);
}

} // namespace

TEST_F(EncoderLogicTest, CommandLinesOfEveryGeneration) {
    TCodec codec;
    TOutput output;
    codec.SetTarget(5);
    codec.SetFormat(3);
    output.SetPath(S("/ra"));
    output.SetTitle(S("title"));
    const QString wave = S("/cd/Track01.wav");

    // The worked example, word for word.
    TCommand g2 = BuildEncoderCommand(S("G2 beta 2"), S("/real/realenc.exe"), codec, output, wave,
                                      QString(), Same);
    EXPECT_EQ(g2.Program, S("/real/RMBatch.exe"));
    EXPECT_EQ(g2.Text(), S("/real/RMBatch.exe realenc.exe /T 5 /A 3 /Z 0  /G 5  /I /cd/Track01.wav "
                           "/O /ra/Track01.rm /B Track01 /R 0 /K 0"));
    EXPECT_EQ(BuildEncoderCommand(S("G2 beta 2"), S("/real/realenc.exe"), codec, output, wave,
                                  QString(), platform::WinePath)
                  .Text(),
              S("Z:\\real\\RMBatch.exe realenc.exe /T 5 /A 3 /Z 0  /G 5  /I Z:\\cd\\Track01.wav "
                "/O Z:\\ra\\Track01.rm /B Track01 /R 0 /K 0"));
    EXPECT_EQ(g2.Arguments(), QStringList({S("/real/RMBatch.exe"),
                                           S("realenc.exe"),
                                           S("/T"),
                                           S("5"),
                                           S("/A"),
                                           S("3"),
                                           S("/Z"),
                                           S("0"),
                                           S("/G"),
                                           S("5"),
                                           S("/I"),
                                           wave,
                                           S("/O"),
                                           S("/ra/Track01.rm"),
                                           S("/B"),
                                           S("Track01"),
                                           S("/R"),
                                           S("0"),
                                           S("/K"),
                                           S("0")}));

    Select(codec, Folder(), "rvencode.exe", "sipr 0");
    output.SetTitle(S("TITLE"));
    output.SetPerfectPlay(true);
    TCommand v51 = BuildEncoderCommand(S("5.1"), S("/real/rvencode.exe"), codec, output,
                                       S("/cd/Song.wav"), QString(), Same);
    EXPECT_EQ(v51.Program, S("/real/RVBatch.exe"));
    EXPECT_EQ(v51.Text(), S("/real/RVBatch.exe rvencode.exe /I /cd/Song.wav /A sipr 0 /O "
                            "/ra/Song.rm /T Song /R 0 /K 1"));
    EXPECT_EQ(v51.Arguments().mid(5, 3), QStringList({S("sipr"), S("0"), S("/O")}));

    Select(codec, Folder(), "realenc.exe", "sipr 0"); // no batch tool here: empty list
    codec.Rebuild(S("/real/encoder.exe"));
    Select(codec, Folder(), "encoder.exe", "DNET 3");
    output.SetTitle(QString());
    output.SetAuthor(S("Me"));
    output.SetCopyright(S("1998"));
    output.SetSelectiveRecord(true);
    output.SetPerfectPlay(false);
    EXPECT_EQ(BuildEncoderCommand(S("G2 beta 1"), S("/real/realenc.exe"), codec, output,
                                  S("/cd/Song.wav"), QString(), Same)
                  .Text(),
              S("/real/RVBatch.exe realenc.exe /I /cd/Song.wav /H DNET 3 /O /ra/Song.rm /U Me "
                "/C 1998 /R 1 /K 0"));
    EXPECT_EQ(BuildEncoderCommand(S("G2 beta 2"), S("/real/realenc.exe"), codec, output,
                                  S("/cd/Song.wav"), QString(), Same)
                  .Text()
                  .section(S(" /O "), 1),
              S("/ra/Song.rm /H Me /C 1998 /R 1 /K 0"));
    EXPECT_EQ(BuildEncoderCommand(S("3.1"), S("/real/encoder.exe"), codec, output,
                                  S("/cd/Song.wav"), S("/tmp/me/settings.ini"), Same)
                  .Text(),
              S("/real/encoder.exe /cd/Song.wav  /tmp/me/settings.ini"));
    EXPECT_TRUE(
        BuildEncoderCommand(QString(), S("/x"), codec, output, S("/cd/Song.wav"), QString(), Same)
            .Program.isEmpty());
}

TEST_F(EncoderLogicTest, ValuesFromOutsideStayOneArgumentAndQuoteBackExactly) {
    TCodec codec;
    Select(codec, Folder(), "rvencode.exe", "dnet 3");
    TOutput output;
    output.SetPath(S("/my ra"));
    output.SetTitle(S("Song /K 1 /O elsewhere.rm"));
    const TCommand command = BuildEncoderCommand(S("5.1"), S("/real/rvencode.exe"), codec, output,
                                                 S("/cd dir/A \"b\".wav"), QString(), Same);
    const QStringList args = command.Arguments();
    EXPECT_EQ(args.count(S("/K")), 1);
    EXPECT_EQ(args.count(S("/O")), 1);
    EXPECT_TRUE(args.contains(S("Song /K 1 /O elsewhere.rm")));
    EXPECT_TRUE(args.contains(S("/my ra/A \"b\".rm")));
    EXPECT_EQ(SplitWindows(command.Text()), args);
    EXPECT_EQ(QuoteArgument(S("plain")), S("plain"));
    EXPECT_EQ(QuoteArgument(QString()), S("\"\""));
    EXPECT_EQ(QuoteArgument(S("a\\b c\\")), S("\"a\\b c\\\\\""));

    QRandomGenerator random(7);
    for (int i = 0; i < 10000; ++i) {
        output.SetTitle(HostileTitle(random));
        const TCommand hostile = BuildEncoderCommand(S("5.1"), S("/real/rvencode.exe"), codec,
                                                     output, S("/cd/x.wav"), QString(), Same);
        const QStringList got = hostile.Arguments();
        if (output.Title().toLower() == S("title")) continue;
        ASSERT_EQ(got.size(), 15) << output.Title().toStdString();
        ASSERT_EQ(got[10], output.Title());
        ASSERT_EQ(SplitWindows(hostile.Text()), got) << hostile.Text().toStdString();
    }
}

TEST_F(EncoderLogicTest, SettingsFileOfTheOldestGeneration) {
    TCodec codec;
    Select(codec, Folder(), "encoder.exe", "DNET 2");
    TOutput output;
    output.SetTitle(S("TITLE"));
    output.SetPerfectPlay(true);
    EXPECT_EQ(SettingsFileText(codec, output, S("/cd/Song.wav")),
              S("[Default Settings]\r\ntitle = TITLE\r\nauthor = unknown\r\ncopyright = "
                "unknown\r\nCompression = DNET 2\r\nPerfect Play = 1\r\nSelective Record = 0\r\n"));
    output.SetTitle(QString());
    output.SetAuthor(S("Me"));
    output.SetCopyright(S("C"));
    EXPECT_EQ(SettingsFileText(codec, output, S("/cd/Song.wav")).section(S("\r\n"), 1, 3),
              S("title = Song.wav\r\nauthor = Me\r\ncopyright = C"));

    // In a folder of this user's own, never through a link someone put there.
    const QString path = SettingsFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(Sim().SimSystem().Temp));
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    const QString victim = QDir(Folder()).filePath(S("victim"));
    Touch(victim, "mine");
    ASSERT_TRUE(QFile::link(victim, path));
    EXPECT_FALSE(WritePrivateFile(path, "x"));
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    QFile::remove(path);
    EXPECT_TRUE(WritePrivateFile(path, "x"));

    // A folder of that name that others can write into is not used.
    QFile::remove(path);
    const QString folder = QFileInfo(path).path();
    QFile::setPermissions(folder, QFile::Permissions(0x7777));
    EXPECT_TRUE(SettingsFilePath().isEmpty());
}

TEST_F(EncoderLogicTest, ReadinessTest) {
    const QString dir = Folder();
    Touch(dir + S("/rmbatch.exe"));
    Touch(dir + S("/Track01.wav"));
    TRAEncoder ra;
    ra.Source().Add(dir + S("/Track01.wav"));
    EXPECT_FALSE(ra.Ready()); // no encoder
    ra.Encoder().SetPath(dir + S("/realenc.exe"));
    ra.Codec().SetTarget(5);
    ra.Codec().SetFormat(3);
    EXPECT_TRUE(ra.Ready()); // G2 beta 2 needs no codec
    ra.Codec().SetTarget(-1);
    EXPECT_FALSE(ra.Ready());
    ra.Codec().SetTarget(0);
    ra.Source().Add(dir + S("/missing.wav"));
    EXPECT_FALSE(ra.Ready()); // the last queued file must exist
    ra.Source().SetList({});
    EXPECT_FALSE(ra.Ready());
    EXPECT_EQ(ra.Source().Index(), -1);
    ra.Source().Add(dir + S("/Track01.wav"));
    EXPECT_TRUE(ra.Ready());
    Touch(dir + S("/encoder.exe"));
    ra.Encoder().SetPath(dir + S("/encoder.exe"));
    EXPECT_FALSE(ra.Ready()); // 3.1 without a codec
    ra.Codec().SetIndex(0);
    EXPECT_TRUE(ra.Ready());
}

// --- the driver with fake encoders ----------------------------------------------------

namespace {

// A 5.1 encoder whose batch tool is the script above; ticks of 10 ms, so that an encoder
// held for a while is not taken as hung (two minutes are 1.2 s here).
class EncoderTest : public SimTest {
protected:
    double Scale() const override { return 100.0; }

    void SetUp() override {
        SimTest::SetUp();
        Enc = QDir(Folder()).filePath(S("enc"));
        Out = QDir(Folder()).filePath(S("out"));
        Waves = QDir(Folder()).filePath(S("waves"));
        QDir().mkpath(Enc);
        QDir().mkpath(Out);
        QDir().mkpath(Waves);
        Touch(Enc + S("/rvencode.exe"));
        WriteScript(Enc + S("/rvbatch.exe"), kBatch);
        RA = std::make_unique<TRAEncoder>();
        RA->Encoder().SetPath(Enc + S("/rvencode.exe"));
        RA->Codec().SetIndex(1);
        RA->Output().SetPath(Out);
        RA->OnEncodeBegin = [this](const QString& w, int i) {
            Events << S("begin %1 %2 %3").arg(QFileInfo(w).fileName()).arg(i).arg(RA->Status());
        };
        RA->OnEncodeEnd = [this](const QString& w, int i) {
            Events << S("end %1 %2 %3").arg(QFileInfo(w).fileName()).arg(i).arg(RA->Status());
        };
        RA->OnEncodeError = [this](const QString& m, int i) {
            Events << S("error %1 %2").arg(m).arg(i);
        };
        RA->OnWaveKept = [this](const QString& w, const QString&) {
            Events << S("kept ") + QFileInfo(w).fileName();
        };
    }
    void TearDown() override {
        QFile::remove(Enc + S("/wait"));
        // Let a script still running end before its folder goes.
        if (RA) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return RA->Status() != raEncoding; }, 20000));
        }
        RA.reset();
        SimTest::TearDown();
    }

    QString Wave(int n) {
        const QString path = Waves + S("/Track%1.wav").arg(n, 2, 10, QLatin1Char('0'));
        Touch(path);
        return path;
    }
    QString Rm(int n) const { return Out + S("/Track%1.rm").arg(n, 2, 10, QLatin1Char('0')); }
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return RA->Status() == raReady; }, 20000);
    }
    QStringList Log() const {
        QFile file(Enc + S("/log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString Enc, Out, Waves;
    std::unique_ptr<TRAEncoder> RA;
    QStringList Events;
};

} // namespace

TEST_F(EncoderTest, EventOrderForOneFileAndTheArgumentsTheEncoderGot) {
    RA->Source().Add(Wave(1));
    RA->Output().SetTitle(S("A title with \"quotes\" /K 1"));
    ASSERT_TRUE(RA->Encode(0));
    EXPECT_EQ(RA->Status(), raEncoding);
    EXPECT_FALSE(RA->Encode(0)); // busy
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Events, QStringList({S("begin Track01.wav 0 1"), S("end Track01.wav 0 2")}));
    EXPECT_TRUE(QFileInfo(Rm(1)).size() > 0);
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.wav"))); // no delete asked
    const QStringList args =
        ReadArguments(QDir(Enc).entryInfoList({S("args.*")}).value(0).absoluteFilePath());
    EXPECT_EQ(args, RA->CommandFor(0).Arguments().mid(1));
    EXPECT_EQ(args.value(9), S("A title with \"quotes\" /K 1"));
}

TEST_F(EncoderTest, AFileAppendedWhileEncodingIsStartedWithoutEncode) {
    Touch(Enc + S("/wait"));
    RA->Source().Add(Wave(1));
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().size() == 1; }, 20000));
    RA->Source().Add(Wave(2));
    QFile::remove(Enc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 4; }, 20000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Events, QStringList({S("begin Track01.wav 0 1"), S("end Track01.wav 0 2"),
                                   S("begin Track02.wav 1 1"), S("end Track02.wav 1 2")}));
    EXPECT_EQ(Log(), QStringList({Waves + S("/Track01.wav"), Waves + S("/Track02.wav")}));
    EXPECT_TRUE(QFileInfo::exists(Rm(2)));
}

TEST_F(EncoderTest, StopLetsTheRunningFileFinishAndStartsNoOther) {
    Touch(Enc + S("/wait"));
    RA->Source().SetList({Wave(1), Wave(2)});
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().size() == 1; }, 20000));
    RA->Stop();
    QFile::remove(Enc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 2; }, 20000));
    EXPECT_EQ(RA->Status(), raReady);
    EXPECT_EQ(Events.last(), S("end Track01.wav 0 2"));
    EXPECT_TRUE(QFileInfo::exists(Rm(1)));
    // Nothing more starts by itself; the next Encode goes on.
    ASSERT_TRUE(RA->Encode(RA->Source().Index() + 1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Log().size(), 2);
}

TEST_F(EncoderTest, DeletesTheEncodedWavesUpToTheEndedFileOnly) {
    RA->Source().SetDelete(true);
    RA->Source().SetList({Wave(0), Wave(1), Wave(2), Wave(3), Wave(4)});
    // Files 0 to 2 were made by an earlier encoder; 1 is already gone.
    for (int i : {0, 1, 2}) {
        Touch(Out + S("/Track%1.rm").arg(i, 2, 10, QLatin1Char('0')), "RMF");
        RA->Source().File(i).Encoded = true;
        RA->Source().File(i).Result = Rm(i);
    }
    QFile::remove(Waves + S("/Track01.wav"));
    RA->Stop();
    ASSERT_TRUE(RA->Encode(3));
    RA->Stop();
    ASSERT_TRUE(WaitIdle());
    for (int i : {0, 1, 2, 3})
        EXPECT_FALSE(QFileInfo::exists(RA->Source().List()[i])) << i;
    EXPECT_TRUE(QFileInfo::exists(RA->Source().List()[4]));
}

TEST_F(EncoderTest, AFailingEncoderKeepsItsWaveAndSaysSo) {
    RA->Source().SetDelete(true);
    Touch(Enc + S("/fail"));
    RA->Source().Add(Wave(1));
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.wav")));
    EXPECT_EQ(Events, QStringList({S("begin Track01.wav 0 1"), S("kept Track01.wav"),
                                   S("end Track01.wav 0 2")}));
    // An encoder that ends well but leaves no file keeps the wave too.
    QFile::remove(Enc + S("/fail"));
    WriteScript(Enc + S("/rvbatch.exe"), "#!/bin/sh\nexit 0\n");
    RA->Source().Add(Wave(2));
    ASSERT_TRUE(RA->Encode(1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track02.wav")));
    EXPECT_TRUE(Events.contains(S("kept Track02.wav")));
}

TEST_F(EncoderTest, TheDeleteChoiceIsKeptPerQueuedFile) {
    Touch(Enc + S("/wait"));
    RA->Source().SetDelete(false);
    RA->Source().Add(Wave(1)); // a run that keeps its waves
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().size() == 1; }, 20000));
    RA->Source().SetDelete(true); // a later RealAudio-only run
    RA->Source().Add(Wave(2));
    QFile::remove(Enc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 4; }, 20000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.wav")));
    EXPECT_FALSE(QFileInfo::exists(Waves + S("/Track02.wav")));
    EXPECT_TRUE(QFileInfo::exists(Rm(2)));
}

TEST_F(EncoderTest, AWaveGoesOnlyForAWholeFileThisEncoderMade) {
    // A RealAudio file of that name from an earlier run lies in the output folder.
    const char* parse = "#!/bin/sh\nprev=; out=\nfor a in \"$@\"; do [ \"$prev\" = /O ] && "
                        "out=$a; prev=$a; done\n";
    struct Case {
        const char* What;
        const char* Does;
        bool WaveGoes;
        QByteArray Rm, Old; // what lies at the name and beside it afterwards
    } cases[] = {
        {"writes nothing", "exit 0\n", false, "OLD", ""},
        {"writes too little", "head -c 10 /dev/zero > \"$out\"\n", false, QByteArray(10, 0), "OLD"},
        {"fails", "head -c 1000 /dev/zero > \"$out\"; exit 3\n", false, QByteArray(1000, 0), "OLD"},
        {"writes it whole", "head -c 1000 /dev/zero > \"$out\"\n", true, QByteArray(1000, 0), ""},
    };
    RA->Source().SetDelete(true);
    const QString wave = Waves + S("/Track01.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteScript(Enc + S("/rvbatch.exe"), (QByteArray(parse) + c.Does).constData());
        WriteWave(wave, 1000); // a whole file of it holds at least 312 bytes
        QFile::remove(Rm(1) + S(".old"));
        Touch(Rm(1), "OLD");
        RA->Source().SetList({wave});
        ASSERT_TRUE(RA->Encode(0));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(QFileInfo::exists(wave), !c.WaveGoes);
        EXPECT_EQ(Contents(Rm(1)), c.Rm);
        EXPECT_EQ(Contents(Rm(1) + S(".old")), c.Old);
        EXPECT_EQ(Events.contains(S("kept Track01.wav")), !c.WaveGoes);
        Events.clear();
    }
}

TEST_F(EncoderTest, AnEncoderThatCannotStartIsReportedWithWhatToDo) {
    const QString tool = Enc + S("/rvbatch.exe");
    // No wine on this PATH, whether or not the machine has one.
    const QString noWine = QDir(Folder()).filePath(S("empty-bin"));
    QDir().mkpath(noWine);
    const QByteArray path = qgetenv("PATH");
    struct Case {
        const char* What;
        std::function<void()> Make;
        QString Reason;
    } cases[] = {
        {"missing", [&] { QFile::remove(tool); }, Enc + S("/RVBatch.exe does not exist")},
        {"not executable",
         [&] {
             WriteScript(tool, kBatch);
             QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner);
         },
         S("you have no right to run ") + tool + S(": make it executable")},
        {"no program", [&] { WriteScript(tool, "not a program\n"); },
         tool + S(" is not a program")},
        {"Windows, no wine", [&] { Touch(tool, QByteArray("MZ\x90\0", 4)); },
         S("wine is not installed: a Windows encoder needs it")},
    };
    RA->Source().SetDelete(true);
    RA->Source().Add(Wave(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Make();
        Events.clear();
        qputenv("PATH", QFile::encodeName(noWine));
        const bool started = RA->Encode(0);
        qputenv("PATH", path);
        ASSERT_TRUE(started);
        EXPECT_EQ(RA->Status(), raReady);
        EXPECT_EQ(Events,
                  QStringList({S("begin Track01.wav 0 1"),
                               S("error Unable to start the encoder: ") + c.Reason + S(" 1")}));
        // Nothing happened to the files.
        EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.wav")));
    }
}

TEST_F(EncoderTest, TheOldestGenerationGetsItsSettingsFile) {
    const QString encoder = Enc + S("/encoder.exe");
    WriteScript(encoder, "#!/bin/sh\ncp \"$2\" \"$2.seen\"\nprintf RMF > \"${1%.wav}.rm\"\n");
    RA->Encoder().SetPath(encoder);
    RA->Codec().SetIndex(2);
    RA->Source().SetDelete(true);
    RA->Source().Add(Wave(1));
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(WaitIdle());
    QFile seen(SettingsFilePath() + S(".seen"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_TRUE(seen.readAll().contains("Compression = DNET 0\r\n"));
    // Its file lies beside the wave: the wave goes.
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.rm")));
    EXPECT_FALSE(QFileInfo::exists(Waves + S("/Track01.wav")));
}

TEST_F(EncoderTest, TenThousandHostileTitlesArriveIntact) {
    const QString recorder = Enc + S("/RVBatch.exe");
    QFile::remove(Enc + S("/rvbatch.exe"));
    WriteScript(recorder, kRecorder);
    RA->Encoder().SetPath(Enc + S("/rvencode.exe")); // recognition finds it in any case
    QRandomGenerator random(11);
    auto& processes = platform::Platform::Get().Process();
    const int total = 10000, batch = 50;
    for (int start = 0; start < total; start += batch) {
        std::vector<std::pair<qint64, QString>> running;
        for (int i = start; i < start + batch; ++i) {
            QString title;
            do {
                title = HostileTitle(random);
            } while (title.toLower() == S("title"));
            RA->Output().SetTitle(title);
            RA->Source().SetList({Waves + S("/x.wav")});
            const TCommand command = RA->CommandFor(0);
            QStringList args = command.Arguments().mid(1);
            args[0] = QString::number(i); // names its record
            const qint64 pid = processes.Start(command.Program, args, Enc, nullptr);
            ASSERT_NE(pid, 0);
            running.emplace_back(pid, title);
        }
        for (int k = 0; k < batch; ++k) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return processes.Poll(running[k].first).Done; }, 20000));
            const QString record = Enc + S("/got.%1").arg(start + k);
            const QStringList got = ReadArguments(record);
            ASSERT_EQ(got.size(), 14) << running[k].second.toStdString();
            ASSERT_EQ(got[9], running[k].second);
            QFile::remove(record);
        }
    }
}

TEST_F(EncoderTest, AProcessReapedElsewhereCountsAsEnded) {
    WriteScript(Enc + S("/quick"), "#!/bin/sh\nexit 0\n");
    auto& processes = platform::Platform::Get().Process();
    const qint64 pid = processes.Start(Enc + S("/quick"), {}, Enc, nullptr);
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
    const auto ended = processes.Poll(pid);
    EXPECT_TRUE(ended.Done);
    EXPECT_FALSE(ended.Success); // unknown: never taken as a made file
    WriteScript(Enc + S("/slow"), "#!/bin/sh\nwhile [ -e \"$1\" ]; do sleep 0.01; done\n");
    Touch(Enc + S("/hold"));
    const qint64 slow = processes.Start(Enc + S("/slow"), {Enc + S("/hold")}, Enc, nullptr);
    EXPECT_FALSE(processes.Poll(slow).Done);
    QFile::remove(Enc + S("/hold"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.Poll(slow).Done; }, 20000));
    EXPECT_TRUE(processes.Poll(slow).Success);
}

TEST_F(EncoderTest, AWindowsBatchToolRunsThroughWineWithWindowsPaths) {
    // A stand-in for wine on the PATH, recording what it was asked to run.
    const QString bin = QDir(Folder()).filePath(S("bin"));
    QDir().mkpath(bin);
    WriteScript(bin + S("/wine"),
                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/wine-args\"\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    QFile::remove(Enc + S("/rvbatch.exe"));
    Touch(Enc + S("/rvbatch.exe"), "MZ\x90"); // a Windows program
    RA->Encoder().SetPath(Enc + S("/rvencode.exe"));
    RA->Codec().SetIndex(0);
    RA->Output().SetTitle(S("A b"));
    const bool wine = platform::Platform::Get().Process().ThroughWine(Enc + S("/rvbatch.exe"));
    RA->Source().Add(Wave(1));
    const bool started = wine && RA->Encode(0);
    const bool idle = started && WaitIdle();
    qputenv("PATH", path);
    ASSERT_TRUE(wine);
    ASSERT_TRUE(idle);
    const QStringList args = ReadArguments(bin + S("/wine-args"));
    const QString win = platform::WinePath(Enc + S("/rvbatch.exe"));
    EXPECT_EQ(win, S("Z:") + QString(Enc + S("/rvbatch.exe")).replace(u'/', u'\\'));
    EXPECT_EQ(args, QStringList({win, S("rvencode.exe"), S("/I"),
                                 platform::WinePath(Waves + S("/Track01.wav")), S("/A"), S("sipr"),
                                 S("0"), S("/O"), platform::WinePath(Rm(1)), S("/T"), S("A b"),
                                 S("/R"), S("0"), S("/K"), S("0")}));
}

namespace {

// An encoder that hangs: it writes nothing and never ends by itself (nor does the child it
// started); its process number and its child's go to "pid" and "child". Ticks of a
// millisecond, so that two minutes are 120 ms here.
const char* kHanging = R"(#!/bin/sh
dir=$(dirname "$0")
echo $$ > "$dir/pid"
sleep 1000 &
echo $! > "$dir/child"
wait
)";

class HungEncoderTest : public EncoderTest {
protected:
    double Scale() const override { return 1000.0; }
    void SetUp() override {
        EncoderTest::SetUp();
        WriteScript(Enc + S("/rvbatch.exe"), kHanging);
        RA->OnEncodeStopped = [this](const QString& w, const QString& reason) {
            StoppedAtMs = platform::Platform::Get().Time().NowMs();
            Events << S("stopped %1: %2").arg(QFileInfo(w).fileName(), reason);
        };
    }
    qint64 Number(const char* file) const {
        return Contents(Enc + u'/' + S(file)).trimmed().toLongLong();
    }
    qint64 StoppedAtMs = -1;
};

} // namespace

TEST_F(HungEncoderTest, IsStoppedAfterTwiceTheWavesLengthOrTwoMinutesAndItsWaveKept) {
    RA->Source().SetDelete(true);
    const struct { qint64 WaveMs, LimitMs; } cases[] = {{1000, 120000}, {180000, 360000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.WaveMs);
        const QString wave = Waves + S("/Track01.wav");
        WriteWave(wave, c.WaveMs);
        QFile::remove(Enc + S("/pid"));
        Events.clear();
        StoppedAtMs = -1;
        RA->Source().SetList({wave});
        const qint64 started = platform::Platform::Get().Time().NowMs();
        ASSERT_TRUE(RA->Encode(0));
        ASSERT_TRUE(WaitIdle());
        EXPECT_GE(StoppedAtMs - started, c.LimitMs);
        EXPECT_EQ(Events, QStringList({S("begin Track01.wav 0 1"),
                                       S("stopped Track01.wav: the encoder wrote nothing for "
                                         "%1 s and was stopped")
                                           .arg(c.LimitMs / 1000),
                                       S("end Track01.wav 0 2")}));
        EXPECT_TRUE(QFileInfo::exists(wave));
        // Ended and reaped, the child it started too.
        const qint64 pid = Number("pid"), child = Number("child");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Gone(pid));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(child, true); }, 20000));
    }
}

TEST_F(HungEncoderTest, TheQueueGoesOnAfterAHungFile) {
    // Hangs on the first file only.
    WriteScript(Enc + S("/rvbatch.exe"),
                "#!/bin/sh\nprev=; out=\nfor a in \"$@\"; do [ \"$prev\" = /O ] && out=$a; "
                "prev=$a; done\n[ -e \"$0.hung\" ] && exec printf RMF > \"$out\"\n"
                ": > \"$0.hung\"\nexec sleep 1000\n");
    RA->Source().SetList({Wave(1), Wave(2)});
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 5; }, 20000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Events.mid(2), QStringList({S("end Track01.wav 0 2"), S("begin Track02.wav 1 1"),
                                          S("end Track02.wav 1 2")}));
    EXPECT_EQ(Contents(Rm(2)), QByteArray("RMF"));
}

TEST_F(EncoderTest, AnEncoderStillRunningIsStoppedAndReapedNowOrWithTheDriver) {
    WriteScript(Enc + S("/rvbatch.exe"), kHanging);
    auto pid = [&] { return Contents(Enc + S("/pid")).trimmed().toLongLong(); };
    RA->Source().SetDelete(true);
    RA->Source().SetList({Wave(1), Wave(2)});
    ASSERT_TRUE(RA->Encode(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pid() > 0; }, 20000));
    const qint64 first = pid();
    RA->StopNow();
    EXPECT_TRUE(Gone(first));
    EXPECT_EQ(RA->Status(), raReady);
    // Its wave kept, the next file not started.
    EXPECT_EQ(Events, QStringList({S("begin Track01.wav 0 1"), S("end Track01.wav 0 2")}));
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track01.wav")));
    // Freeing the driver stops what still runs.
    QFile::remove(Enc + S("/pid"));
    ASSERT_TRUE(RA->Encode(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pid() > 0; }, 20000));
    const qint64 second = pid();
    RA.reset();
    EXPECT_TRUE(Gone(second));
    EXPECT_TRUE(QFileInfo::exists(Waves + S("/Track02.wav")));
}
