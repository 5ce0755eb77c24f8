#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/WaveInPortAudio.h"

using namespace platform;

namespace {

// A sound card made of an ALSA `file` plugin: its capture reads a raw file through a null
// device, which delivers as fast as it is read. The asoundrc lies where ALSA looks for a
// user's, so this program sees the card and the rest of the machine's configuration.
constexpr char CardName[] = "corvelle_test";
constexpr int FileFrames = 65536;

// Stereo 16-bit frames that are all different: the left high byte counts frames, the low
// byte counts their 256s. The right high byte is a function of the left one that no offset or
// inversion keeps, so that 8-bit samples made from either show whether they are right.
int Mix(int a) {
    return (a * a + 11) % 256;
}
qint16 Left(qsizetype frame) {
    return qint16(((frame % 256) - 128) * 256 + (frame / 256) % 256);
}
qint16 Right(qsizetype frame) {
    return qint16((Mix(int(frame % 256)) - 128) * 256 + 255 - (frame / 256) % 256);
}

class Card : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Folder = new QTemporaryDir;
        ASSERT_TRUE(Folder->isValid());
        const QString raw = Folder->filePath(QStringLiteral("line.raw"));
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        std::vector<qint16> samples;
        for (qsizetype i = 0; i < FileFrames; ++i) {
            samples.push_back(Left(i));
            samples.push_back(Right(i));
        }
        file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * 2));
        file.close();

        ASSERT_TRUE(QDir(Folder->path()).mkpath(QStringLiteral("alsa")));
        QFile rc(Folder->filePath(QStringLiteral("alsa/asoundrc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write(QStringLiteral("pcm.%1 {\n"
                                "    type file\n"
                                "    slave.pcm \"null\"\n"
                                "    file \"/dev/null\"\n"
                                "    infile \"%2\"\n"
                                "    format \"raw\"\n"
                                "}\n")
                     .arg(QLatin1String(CardName), raw)
                     .toUtf8());
        rc.close();
        // ALSA reads its configuration once, at the first device list.
        qputenv("XDG_CONFIG_HOME", Folder->path().toUtf8());
    }
    static void TearDownTestSuite() {
        delete Folder;
        Folder = nullptr;
    }
    static QTemporaryDir* Folder;
};

QTemporaryDir* Card::Folder = nullptr;

class Receiver : public QObject {
public:
    std::vector<WaveInEvent::Kind> Kinds;
    std::vector<WaveHeader*> Headers;
    bool OffGuiThread = false;

protected:
    bool event(QEvent* e) override {
        if (e->type() != WaveInEvent::EventType()) return QObject::event(e);
        const auto* notice = static_cast<WaveInEvent*>(e);
        Kinds.push_back(notice->NoticeKind);
        if (notice->Header) Headers.push_back(notice->Header);
        OffGuiThread = OffGuiThread || QThread::currentThread() != qApp->thread();
        return true;
    }
};

struct Capture {
    explicit Capture(quint32 bytes) : Memory(4, std::vector<char>(bytes)), Headers(4) {
        for (int i = 0; i < 4; ++i) {
            Headers[i].Data = Memory[i].data();
            Headers[i].BufferLength = bytes;
        }
    }
    std::vector<std::vector<char>> Memory;
    std::vector<WaveHeader> Headers;
};

// Opens the card, records four buffers and closes it again.
void Record(WaveIn& service, const WaveFormat& format, Capture& capture, Receiver& receiver) {
    std::unique_ptr<WaveInDevice> device;
    ASSERT_EQ(service.Open(device, WaveIn::WaveMapper, format, &receiver), wieNone);
    for (WaveHeader& h : capture.Headers) {
        ASSERT_EQ(device->Prepare(&h), wieNone);
        ASSERT_EQ(device->AddBuffer(&h), wieNone);
    }
    const qint64 dropped = service.DroppedFrames();
    ASSERT_EQ(device->Start(), wieNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.Kinds.size() == 5; }, 20000));
    // The null device delivers faster than real time: with no buffer queued, frames drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.DroppedFrames() > dropped; }, 20000));
    ASSERT_EQ(device->Reset(), wieNone);
    for (WaveHeader& h : capture.Headers)
        ASSERT_EQ(device->Unprepare(&h), wieNone);
    ASSERT_EQ(device->Close(), wieNone);
    device.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.Kinds.size() == 6; }, 20000));
    EXPECT_EQ(receiver.Kinds,
              (std::vector{WaveInEvent::Open, WaveInEvent::Data, WaveInEvent::Data,
                           WaveInEvent::Data, WaveInEvent::Data, WaveInEvent::Close}));
    EXPECT_FALSE(receiver.OffGuiThread);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(receiver.Headers[i], &capture.Headers[i]);
        EXPECT_EQ(capture.Headers[i].BytesRecorded, capture.Headers[i].BufferLength);
    }
}

// The file plugin skips a stretch of its file now and then when the machine is busy (the
// null device under it runs at no pace at all, and a loaded machine, CI running every test
// at once, skips more): the checks allow such jumps forward, never back.
constexpr int CardSkips = 64;

TEST_F(Card, TheNamedCardRecordsItsInputBitExactInQueueOrder) {
    WaveInPortAudio service(QString::fromLatin1(CardName));
    ASSERT_EQ(service.NumDevs(), 1) << "PortAudio did not list the ALSA file plugin";
    EXPECT_TRUE(service.CardName().contains(QLatin1String(CardName)));
    Capture capture(4096 * 4);
    Receiver receiver;
    Record(service, {2, 44100, 16}, capture, receiver);

    // Frames of the file, in its order across the four buffers.
    std::vector<qint16> got(4 * 4096 * 2);
    for (int i = 0; i < 4; ++i)
        std::memcpy(got.data() + i * 4096 * 2, capture.Memory[i].data(), 4096 * 4);
    int jumps = 0;
    qsizetype last = 0;
    for (qsizetype i = 0; i < qsizetype(got.size() / 2); ++i) {
        const qsizetype frame = (quint8(got[2 * i] >> 8) ^ 0x80) + 256 * quint8(got[2 * i]);
        ASSERT_EQ(got[2 * i + 1], Right(frame)) << "frame " << i;
        if (i > 0) {
            const qsizetype step = (frame - last + 65536) % 65536;
            ASSERT_TRUE(step >= 1 && step < 32768) << "frame " << i << " goes back";
            if (step != 1) ++jumps;
        }
        last = frame;
    }
    EXPECT_LE(jumps, CardSkips);
}

// The card records 16-bit samples and the capture makes them 8-bit: each high byte, offset.
TEST_F(Card, EightBitMonoIsTheHighByteOfWhatTheCardRecords) {
    WaveInPortAudio service(QString::fromLatin1(CardName));
    ASSERT_EQ(service.NumDevs(), 1);
    Capture capture(4096);
    Receiver receiver;
    Record(service, {1, 22050, 8}, capture, receiver);

    // The file read as mono, left and right samples one after the other: the left sample of
    // frame j gives the byte j mod 256 and the right one Mix() of that. Count the left bytes
    // that the two samples after them confirm.
    std::vector<quint8> got;
    for (const auto& memory : capture.Memory)
        got.insert(got.end(), memory.begin(), memory.end());
    qsizetype confirmed = 0;
    for (qsizetype k = 0; k + 3 < qsizetype(got.size()); ++k)
        if (got[k + 1] == Mix(got[k]) && got[k + 2] == quint8(got[k] + 1) &&
            got[k + 3] == Mix(got[k + 2]))
            ++confirmed;
    // Every second byte but the last ones, less a few around each jump.
    EXPECT_GE(confirmed, qsizetype(got.size()) / 2 - 2 - 3 * CardSkips);
}

TEST_F(Card, AnOpenDeviceDestroyedWhileTheCardRunsHandsItsBuffersBack) {
    WaveInPortAudio service(QString::fromLatin1(CardName));
    ASSERT_EQ(service.NumDevs(), 1);
    Capture capture(1 << 16); // more than the file: the card keeps filling until the end
    Receiver receiver;
    {
        std::unique_ptr<WaveInDevice> device;
        ASSERT_EQ(service.Open(device, 0, {2, 44100, 16}, &receiver), wieNone);
        for (WaveHeader& h : capture.Headers) {
            ASSERT_EQ(device->Prepare(&h), wieNone);
            ASSERT_EQ(device->AddBuffer(&h), wieNone);
        }
        ASSERT_EQ(device->Start(), wieNone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.Kinds.size() >= 2; }, 20000));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !receiver.Kinds.empty() && receiver.Kinds.back() == WaveInEvent::Close; },
        20000));
    EXPECT_EQ(receiver.Kinds.size(), 6u);
    for (const WaveHeader& h : capture.Headers)
        EXPECT_EQ(h.Flags & (whdrDone | whdrInQueue), quint32(whdrDone));
}

TEST_F(Card, ACardThatIsNotThereIsNoDevice) {
    WaveInPortAudio service(QStringLiteral("no such card"));
    EXPECT_EQ(service.NumDevs(), 0);
    EXPECT_TRUE(service.CardName().isEmpty());
    std::unique_ptr<WaveInDevice> device;
    Receiver receiver;
    EXPECT_EQ(service.Open(device, WaveIn::WaveMapper, {2, 44100, 16}, &receiver), wieNoDriver);
    EXPECT_EQ(service.Open(device, 0, {2, 44100, 16}, &receiver), wieBadDeviceId);
    EXPECT_FALSE(device);
}

} // namespace
