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

// Stereo 16-bit frames that are all different, with high bytes that change from sample to
// sample in both channels, so that 8-bit samples made of them show where they came from.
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
    EXPECT_EQ(device->FramesLost(), 0);
    ASSERT_EQ(device->Start(), wieNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.Kinds.size() == 5; }, 20000));
    // The null device delivers faster than real time: with no buffer queued, frames are lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->FramesLost() > 0; }, 20000));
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

// Capture is on when the card starts, so the buffers hold the file from its first frame.
TEST_F(Card, TheNamedCardRecordsItsInputBitExactInQueueOrder) {
    WaveInPortAudio service(QString::fromLatin1(CardName));
    ASSERT_EQ(service.NumDevs(), 1) << "PortAudio did not list the ALSA file plugin";
    EXPECT_TRUE(service.CardName().contains(QLatin1String(CardName)));
    Capture capture(4096 * 4);
    Receiver receiver;
    Record(service, {2, 44100, 16}, capture, receiver);

    for (int b = 0; b < 4; ++b) {
        const auto* got = reinterpret_cast<const qint16*>(capture.Memory[b].data());
        for (qsizetype i = 0; i < 4096; ++i) {
            ASSERT_EQ(got[2 * i], Left(b * 4096 + i)) << "buffer " << b << " frame " << i;
            ASSERT_EQ(got[2 * i + 1], Right(b * 4096 + i)) << "buffer " << b << " frame " << i;
        }
    }
}

// The card records 16-bit samples and the capture makes them 8-bit: each high byte, offset.
TEST_F(Card, EightBitMonoIsTheHighByteOfWhatTheCardRecords) {
    WaveInPortAudio service(QString::fromLatin1(CardName));
    ASSERT_EQ(service.NumDevs(), 1);
    Capture capture(4096);
    Receiver receiver;
    Record(service, {1, 22050, 8}, capture, receiver);

    // The file read as mono: the left and right samples of a frame follow one another.
    for (int b = 0; b < 4; ++b) {
        for (qsizetype k = 0; k < 4096; ++k) {
            const qsizetype sample = b * 4096 + k;
            const qint16 s = sample % 2 ? Right(sample / 2) : Left(sample / 2);
            ASSERT_EQ(quint8(capture.Memory[b][k]), quint8((s >> 8) + 128))
                << "buffer " << b << " byte " << k;
        }
    }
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
