#include <QDir>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "CapturePattern.h"
#include "RecorderFixture.h"

#ifdef CORVELLE_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Cd = 32768; // bytes of one buffer at 16-bit stereo, 8192 frames

// The file calls a test makes fail: a byte quota for appends (a full disk), or one call
// that fails with an error number.
struct Faults {
    qint64 Quota = -1; // bytes that Write still takes; -1: no limit
    int FailWrite = 0; // the n-th Write fails
    int FailPWrite = 0;
    int Error = EIO;
    int Writes = 0;
    int PWrites = 0;
};
Faults faults;

ssize_t FaultyWrite(int fd, const void* buffer, size_t size) {
    if (++faults.Writes == faults.FailWrite) {
        errno = faults.Error;
        return -1;
    }
    if (faults.Quota >= 0) {
        if (faults.Quota == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min(size, size_t(faults.Quota));
        faults.Quota -= qint64(size);
    }
    return SystemWaveFileCalls().Write(fd, buffer, size);
}

ssize_t FaultyPWrite(int fd, const void* buffer, size_t size, off_t offset) {
    if (++faults.PWrites == faults.FailPWrite) {
        errno = faults.Error;
        return -1;
    }
    return SystemWaveFileCalls().PWrite(fd, buffer, size, offset);
}

void UseFaults(const Faults& f) {
    faults = f;
    WaveFileIo().Write = FaultyWrite;
    WaveFileIo().PWrite = FaultyPWrite;
}

// Both size fields describe the file's length.
void ExpectSizesOf(const QByteArray& file) {
    ASSERT_GE(file.size(), 44);
    EXPECT_EQ(Le32(file, 4), quint32(file.size() - 8));
    EXPECT_EQ(Le32(file, 40), quint32(file.size() - 44));
}

QByteArray Header(quint16 channels, quint16 rate, quint16 bits, quint32 riff, quint32 data) {
    const quint16 align = quint16(channels * bits / 8);
    const quint32 avg = quint32(align) * rate;
    QByteArray h;
    const auto put = [&h](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            h += char((v >> (8 * i)) & 0xFF);
    };
    h += "RIFF";
    put(riff, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(avg, 4);
    put(align, 2);
    put(bits, 2);
    h += "data";
    put(data, 4);
    return h;
}

// A 64 KB tmpfs on `folder` for as long as it lives; Error() says why there is none.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : FPoint(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            FError = "mounting a small tmpfs needs root";
            return;
        }
        if (!QDir().mkpath(folder)) {
            FError = "cannot make the mount point";
            return;
        }
        if (::mount("tmpfs", FPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=64k") != 0) {
            FError = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        FMounted = true;
    }
    ~SmallDisk() {
        if (FMounted) ::umount2(FPoint.constData(), MNT_DETACH);
    }
    const std::string& Error() const { return FError; }

private:
    QByteArray FPoint;
    bool FMounted = false;
    std::string FError;
};

} // namespace

// ---- the header and the sizes ----

TEST_F(RecorderTest, ACaptureThatNeverTriggeredLeavesTheBareHeader) {
    struct Case {
        TBPS Bits;
        TChannels Channels;
        quint16 Rate;
        quint16 ChannelCount;
    };
    const Case cases[] = {
        {TBPS::_16, TChannels::Stereo, 44100, 2},
        {TBPS::_8, TChannels::Mono, 11025, 1},
        {TBPS::_8, TChannels::Stereo, 22050, 2},
        {TBPS::_16, TChannels::Mono, 33075, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rate);
        DestroyAudio();
        Rec().SetBitsPerSample(c.Bits);
        Rec().SetChannels(c.Channels);
        Rec().SetSampleRate(c.Rate);
        // 8-bit silence is 128, above the level 0 a new recorder starts with.
        if (c.Bits == TBPS::_8) Rec().SetTrigLevel(128);
        const QString file = Path(u"quiet.wav"_s);
        Begin(file);
        // Silence: 128 for 8 bits, 0 for 16.
        Feed(QByteArray(Rec().BufferSize(), c.Bits == TBPS::_8 ? char(128) : '\0'));
        // A file without samples has the sizes of one from the start, not only once finished.
        EXPECT_EQ(Slurp(file), Header(c.ChannelCount, c.Rate, c.Bits == TBPS::_16 ? 16 : 8, 36, 0));
        EXPECT_TRUE(Rec().Stop());
        EXPECT_FALSE(Rec().WaveFileOpen());
        EXPECT_EQ(Slurp(file), Header(c.ChannelCount, c.Rate, c.Bits == TBPS::_16 ? 16 : 8, 36, 0));
    }
    // The program's own format, byte by byte from offset 20.
    EXPECT_EQ(Header(2, 44100, 16, 36, 0).mid(20, 16), QByteArray::fromHex("0100"
                                                                           "0200"
                                                                           "44ac0000"
                                                                           "10b10200"
                                                                           "0400"
                                                                           "1000"));
}

TEST_F(RecorderTest, AFileForADeviceThatCouldNotOpenHoldsOnlyTheHeader) {
    CdFormat();
    Fake().FailCall("Open", 1, platform::wieAllocated);
    const QString file = Path(u"none.wav"_s);
    EXPECT_FALSE(Rec().Open());
    Rec().CreateWaveFile(file);
    EXPECT_FALSE(Rec().Start());
    EXPECT_TRUE(Rec().WaveFileOpen()); // until Stop
    EXPECT_TRUE(Rec().Stop());
    EXPECT_EQ(Slurp(file), Header(2, 44100, 16, 36, 0));
}

TEST_F(RecorderTest, BothSizesArePatchedAfterEveryBuffer) {
    CdFormat();
    Rec().SetTriggered(true);
    const QString file = Path(u"grow.wav"_s);
    Begin(file);
    QByteArray data;
    for (int i = 0; i < 3; ++i) {
        const QByteArray buffer = Pattern(Cd, i);
        data += buffer;
        Feed(buffer);
        const QByteArray now = Slurp(file);
        ASSERT_EQ(now.size(), 44 + data.size());
        ExpectSizesOf(now);
        EXPECT_EQ(now.mid(44), data);
    }
    EXPECT_TRUE(Rec().Stop());
    ExpectSizesOf(Slurp(file));
}

// ---- the end of a track ----

TEST_F(RecorderTest, StopKeepsTheBuffersTheResetHandsBack) {
    struct Case {
        const char* Why;
        int Handled;       // whole buffers whose notices are handled before Stop
        int Waiting;       // whole buffers whose notices still wait at Stop
        int Partial;       // bytes of the partly filled buffer
        bool QuietPartial; // the partial buffer is all silence and nothing triggered yet
    };
    const Case cases[] = {
        {"one buffer and a half", 1, 0, Cd / 2, false},
        {"two notices still waiting and a partial buffer", 1, 2, 1000, false},
        {"a ring's worth waiting, the last one partial", 0, 3, 4, false},
        {"no partial buffer", 2, 0, 0, false},
        {"a partial buffer below the trigger is dropped", 0, 0, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        DestroyAudio();
        CdFormat();
        Rec().SetTriggered(!c.QuietPartial);
        int records = 0;
        Audio().OnRecord = [&](QObject*, const char*, const char*, quint16) { ++records; };
        const QString file = Path(u"end.wav"_s);
        Begin(file);
        QByteArray expected;
        int seed = 0;
        for (int i = 0; i < c.Handled; ++i) {
            expected += Pattern(Cd, ++seed);
            Feed(expected.right(Cd));
        }
        for (int i = 0; i < c.Waiting; ++i) {
            expected += Pattern(Cd, ++seed);
            Fake().Feed(expected.right(Cd));
        }
        const QByteArray partial =
            c.QuietPartial ? QByteArray(c.Partial, '\0') : Pattern(c.Partial, ++seed);
        Fake().Feed(partial);
        if (!c.QuietPartial) expected += partial;
        EXPECT_TRUE(Rec().Stop());
        Dispatch(); // the notices after Stop change nothing
        const QByteArray now = Slurp(file);
        EXPECT_EQ(now.size(), 44 + expected.size());
        EXPECT_TRUE(now.mid(44) == expected);
        ExpectSizesOf(now);
        // OnRecord saw only the buffers handled while capturing.
        EXPECT_EQ(records, c.Handled);
        // A second Stop after the first finds nothing to add.
        EXPECT_TRUE(Rec().Stop());
        EXPECT_EQ(Slurp(file).size(), now.size());
    }
}

TEST_F(RecorderTest, AKeptPartialBufferIsNotAppendedTwiceWhenTheCloseFails) {
    CdFormat();
    Rec().SetTriggered(true);
    const QString file = Path(u"twice.wav"_s);
    Begin(file);
    Fake().Feed(Pattern(1000, 1));
    Fake().FailCall("Close", 1, platform::wieError);
    EXPECT_FALSE(Rec().Stop());
    EXPECT_TRUE(Rec().IsOpen());
    EXPECT_FALSE(Rec().WaveFileOpen());
    EXPECT_EQ(Slurp(file).size(), 44 + 1000);
    EXPECT_TRUE(Rec().Stop());
    EXPECT_FALSE(Rec().IsOpen());
    EXPECT_EQ(Slurp(file).size(), 44 + 1000);
}

TEST_F(RecorderTest, DestroyingTheComponentFinalisesItsFile) {
    CdFormat();
    Rec().SetTriggered(true);
    const QString file = Path(u"end.wav"_s);
    Begin(file);
    Feed(Pattern(Cd, 1));
    DestroyAudio();
    const QByteArray now = Slurp(file);
    EXPECT_EQ(now.size(), 44 + Cd);
    ExpectSizesOf(now);
    EXPECT_EQ(Fake().Device(), nullptr);
}

// ---- creating the file ----

TEST_F(RecorderTest, AFileCreatedOverAnotherReplacesIt) {
    const QString file = Path(u"old.wav"_s);
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(Pattern(100000, 9)), 100000);
    }
    CdFormat();
    Fake().FailCall("Start", 1, platform::wieError);
    ASSERT_TRUE(Rec().Open());
    Rec().CreateWaveFile(file);
    EXPECT_EQ(Slurp(file), Header(2, 44100, 16, 36, 0));
    EXPECT_FALSE(Rec().Start());
    EXPECT_TRUE(Rec().Stop());
    EXPECT_EQ(Slurp(file), Header(2, 44100, 16, 36, 0));
}

TEST_F(RecorderTest, AnEmptyNameOpensNoFileAndCaptureOnlyFeedsOnRecord) {
    CdFormat();
    Rec().SetTriggered(true);
    int records = 0;
    Audio().OnRecord = [&](QObject*, const char*, const char*, quint16) { ++records; };
    ASSERT_TRUE(Rec().Open());
    Rec().CreateWaveFile(QString());
    EXPECT_FALSE(Rec().WaveFileOpen());
    ASSERT_TRUE(Rec().Start());
    Feed(Pattern(Cd, 1));
    Fake().Feed(Pattern(100, 2));
    EXPECT_TRUE(Rec().Stop());
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecorderTest, AFileThatCannotBeCreatedRaisesOurError) {
    CdFormat();
    ASSERT_TRUE(Rec().Open());
    const QString file = Path(u"missing/folder/t.wav"_s);
    try {
        Rec().CreateWaveFile(file);
        ADD_FAILURE() << "no error raised";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), u"Cannot create file "_s + file);
        EXPECT_EQ(QString::fromUtf8(e.what()), e.Message());
    }
    EXPECT_FALSE(Rec().WaveFileOpen());
    // The capture itself goes on, into no file.
    ASSERT_TRUE(Rec().Start());
    EXPECT_TRUE(Rec().Stop());
    EXPECT_FALSE(QFile::exists(file));
}

// A file whose header could not be written was never begun: it is not left behind, and
// the error says why.
TEST_F(RecorderTest, AFileWhoseHeaderCannotBeWrittenIsRemoved) {
    struct Case {
        const char* Why;
        Faults Script;
        int Error;
    };
    const Case cases[] = {
        {"the disk is full", {0}, ENOSPC},
        {"the disk fills within the header", {20}, ENOSPC},
        {"the header's write fails", {-1, 1, 0, EIO}, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        DestroyAudio();
        CdFormat();
        ASSERT_TRUE(Rec().Open());
        const QString file = Path(u"Track 1.wav"_s);
        UseFaults(c.Script);
        try {
            Rec().CreateWaveFile(file);
            ADD_FAILURE() << "no error raised";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), u"Cannot create file "_s + file);
            EXPECT_EQ(e.Reason(), QString::fromLocal8Bit(std::strerror(c.Error)));
        }
        WaveFileIo() = SystemWaveFileCalls();
        EXPECT_FALSE(Rec().WaveFileOpen());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(Rec().Stop());
    }
}

TEST_F(RecorderTest, ADiskAlreadyFullLeavesNoFileBesideTheError) {
    const QString folder = Path(u"small"_s);
    const SmallDisk disk(folder);
    if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
    {
        QFile filler(folder + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    CdFormat();
    ASSERT_TRUE(Rec().Open());
    const QString file = folder + u"/Track 1.wav"_s;
    try {
        Rec().CreateWaveFile(file);
        ADD_FAILURE() << "no error raised";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Reason(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    EXPECT_FALSE(Rec().WaveFileOpen());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"filler"_s});
    EXPECT_TRUE(Rec().Stop());
}

TEST_F(RecorderTest, ANewFileFinalisesOneStillOpen) {
    CdFormat();
    Rec().SetTriggered(true);
    Begin(Path(u"first.wav"_s));
    Feed(Pattern(Cd, 1));
    Rec().CreateWaveFile(Path(u"second.wav"_s));
    const QByteArray first = Slurp(Path(u"first.wav"_s));
    EXPECT_EQ(first.size(), 44 + Cd);
    ExpectSizesOf(first);
    Feed(Pattern(Cd, 2));
    EXPECT_TRUE(Rec().Stop());
    EXPECT_EQ(Slurp(Path(u"second.wav"_s)).mid(44), Pattern(Cd, 2));
}

// ---- a write that fails ----

TEST_F(RecorderTest, AFailedWriteStopsTheCaptureAndSaysSo) {
    struct Case {
        const char* Why;
        Faults Script;
        int FedBytes;   // after the first whole buffer
        bool StopAfter; // the failure happens in Stop, on the partial buffer
        qint64 Length;  // of the file left
        int Error;
        int Records;
    };
    const Case cases[] = {
        {"the disk fills in the second buffer",
         {44 + Cd + 1000},
         Cd,
         false,
         44 + Cd + 1000,
         ENOSPC,
         1},
        {"the second buffer cannot be written", {-1, 3, 0, EIO}, Cd, false, 44 + Cd, EIO, 1},
        {"the sizes cannot be patched", {-1, 0, 3, EIO}, Cd, false, 44 + 2 * Cd, EIO, 1},
        {"the disk fills with the partial buffer at Stop",
         {44 + Cd + 100},
         5000,
         true,
         44 + Cd + 100,
         ENOSPC,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        DestroyAudio();
        CdFormat();
        Rec().SetTriggered(true);
        int records = 0;
        int told = 0;
        Audio().OnRecord = [&](QObject*, const char*, const char*, quint16) { ++records; };
        Audio().OnWriteError = [&](QObject* sender) {
            ++told;
            EXPECT_EQ(sender, &Audio());
            // Told once the capture has stopped and the file is finished.
            EXPECT_FALSE(Rec().IsOpen());
            EXPECT_FALSE(Rec().WaveFileOpen());
        };
        const QString file = Path(u"full.wav"_s);
        UseFaults(c.Script);
        Begin(file);
        Feed(Pattern(Cd, 1));
        EXPECT_FALSE(Rec().WriteFailed());
        Feed(Pattern(c.FedBytes, 2));
        if (c.StopAfter) {
            EXPECT_TRUE(Rec().IsOpen());
            EXPECT_TRUE(Rec().Stop());
        }
        EXPECT_TRUE(Rec().WriteFailed());
        EXPECT_EQ(told, 1);
        EXPECT_EQ(records, c.Records);
        EXPECT_FALSE(Rec().IsOpen());
        EXPECT_EQ(Fake().Device(), nullptr);
        EXPECT_EQ(Audio().LastError(),
                  u"Error writing wave file "_s + file + u": "_s + qt_error_string(c.Error));
        WaveFileIo() = SystemWaveFileCalls();
        const QByteArray left = Slurp(file);
        EXPECT_EQ(left.size(), c.Length);
        ExpectSizesOf(left);
        EXPECT_EQ(left.mid(44, Cd), Pattern(Cd, 1));

        // The next file starts afresh.
        Begin(Path(u"next.wav"_s));
        EXPECT_FALSE(Rec().WriteFailed());
        EXPECT_TRUE(Rec().Stop());
    }
}

TEST_F(RecorderTest, AFullFileSystemStopsTheCapture) {
    const QString folder = Path(u"small"_s);
    const SmallDisk disk(folder);
    if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();

    CdFormat();
    Rec().SetTriggered(true);
    int told = 0;
    Audio().OnWriteError = [&](QObject*) { ++told; };
    const QString file = folder + u"/track.wav"_s;
    Begin(file);
    for (int i = 0; i < 3 && Rec().IsOpen(); ++i)
        Feed(Pattern(Cd, i));
    EXPECT_TRUE(Rec().WriteFailed());
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(Rec().IsOpen());
    EXPECT_EQ(Audio().LastError(),
              u"Error writing wave file "_s + file + u": "_s + qt_error_string(ENOSPC));
    const QByteArray left = Slurp(file);
    EXPECT_GT(left.size(), 44 + Cd);
    EXPECT_LT(left.size(), 44 + 2 * Cd);
    ExpectSizesOf(left);
    EXPECT_EQ(left.mid(44, Cd), Pattern(Cd, 0));
}

// ---- a capture that is killed ----

TEST_F(RecorderTest, AKilledCaptureLeavesAValidFileOfWhatWasCaptured) {
    struct Case {
        const char* Why;
        int KillAt;    // the write call before which the child kills itself; 0: the test kills
        int Buffers;   // whole buffers in the file; -1: unknown
        int RiffShort; // buffers the RIFF size lacks
        int DataShort; // buffers the data size lacks
    };
    // Calls: 1 the header; for buffer k: the data (3k-1), then the two sizes (3k, 3k+1).
    const Case cases[] = {
        {"killed from outside while capturing", 0, -1, 0, 0},
        {"killed before the third buffer's data", 8, 2, 0, 0},
        {"killed between the third buffer's data and its sizes", 9, 3, 1, 1},
        {"killed between the two size fields", 10, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const QString file = Path(u"killed.wav"_s);
        QFile::remove(file);
        QProcess child;
        QStringList args{Folder(), file};
        if (c.KillAt) args << QString::number(c.KillAt);
        child.start(QStringLiteral(CORVELLE_CAPTURE_CHILD), args);
        ASSERT_TRUE(child.waitForStarted(30000));
        if (!c.KillAt) {
            QByteArray out;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    out += child.readAllStandardOutput();
                    return out.count('\n') >= 3;
                },
                30000));
            child.kill();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();
        // An uncaught error aborts, which would also end in a crash exit.
        const QByteArray errors = child.readAllStandardError();
        EXPECT_FALSE(errors.contains("terminate") || errors.contains("Sanitizer"))
            << errors.toStdString();

        const QByteArray left = Slurp(file);
        ASSERT_GE(left.size(), 44);
        const qint64 riff = Le32(left, 4);
        const qint64 data = Le32(left, 40);
        if (c.Buffers >= 0) {
            EXPECT_EQ(left.size(), 44 + c.Buffers * qint64(Cd));
            EXPECT_EQ(riff, left.size() - 8 - c.RiffShort * Cd);
            EXPECT_EQ(data, left.size() - 44 - c.DataShort * Cd);
        } else {
            EXPECT_GE(left.size(), 44 + 3 * Cd);
        }
        // At most one buffer short of the file's length, never past it.
        EXPECT_LE(riff, left.size() - 8);
        EXPECT_GE(riff, left.size() - 8 - Cd);
        EXPECT_LE(data, left.size() - 44);
        EXPECT_GE(data, left.size() - 44 - Cd);
        QByteArray expected;
        for (int i = 0; expected.size() < left.size() - 44; ++i)
            expected += CaptureBuffer(i);
        EXPECT_TRUE(left.mid(44) == expected.left(left.size() - 44));

#ifdef CORVELLE_HAVE_SNDFILE
        SF_INFO info{};
        SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.frames, data / 4);
        std::vector<short> samples(size_t(info.frames) * 2);
        EXPECT_EQ(sf_readf_short(sf, samples.data(), info.frames), info.frames);
        sf_close(sf);
        bool same = true;
        for (sf_count_t f = 0; f < info.frames && same; ++f)
            same = samples[size_t(2 * f)] == CaptureLeft(f) &&
                   samples[size_t(2 * f + 1)] == CaptureRight(f);
        EXPECT_TRUE(same) << "the reader's samples differ from those captured";
#endif
    }
#ifndef CORVELLE_HAVE_SNDFILE
    GTEST_SKIP() << "libsndfile is not installed: the files were not read by an independent "
                    "reader";
#endif
}
