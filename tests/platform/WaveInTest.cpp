#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>
#include <vector>

#include "common/SimFixture.h"
#include "platform/WaveInCDLine.h"
#include "platform/WaveInPortAudio.h"
#include "platform/WaveInSelect.h"

using namespace platform;

namespace {

struct Notice {
    WaveInEvent::Kind Kind;
    WaveHeader* Header;
    quint32 Bytes;
    quint32 Flags;
    bool OnGuiThread;
};

// Stands for the recorder's hidden window: records every notice as it is delivered.
class Sink : public QObject {
public:
    std::vector<Notice> Notices;
    std::function<void(WaveHeader*)> OnData;

    std::vector<WaveInEvent::Kind> Kinds() const {
        std::vector<WaveInEvent::Kind> kinds;
        for (const Notice& n : Notices)
            kinds.push_back(n.Kind);
        return kinds;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != WaveInEvent::EventType()) return QObject::event(e);
        const auto* notice = static_cast<WaveInEvent*>(e);
        WaveHeader* h = notice->Header;
        Notices.push_back({notice->NoticeKind, h, h ? h->BytesRecorded : 0, h ? h->Flags : 0,
                           QThread::currentThread() == qApp->thread()});
        if (notice->NoticeKind == WaveInEvent::Data && OnData) OnData(h);
        return true;
    }
};

// Buffers the caller owns, as the recorder's ring of four does.
struct Buffers {
    Buffers(int count, quint32 bytes) : Memory(count, std::vector<char>(bytes)), Headers(count) {
        for (int i = 0; i < count; ++i) {
            Headers[i].Data = Memory[i].data();
            Headers[i].BufferLength = bytes;
        }
    }
    std::vector<std::vector<char>> Memory;
    std::vector<WaveHeader> Headers;
};

constexpr auto Open = WaveInEvent::Open;
constexpr auto Data = WaveInEvent::Data;
constexpr auto Close = WaveInEvent::Close;

// Stereo CD frames with distinct left and right samples, so order and channels show.
std::vector<qint16> Pattern(qsizetype frames) {
    std::vector<qint16> samples(frames * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        samples[2 * i] = qint16(i * 37 - 20000);
        samples[2 * i + 1] = qint16(-i * 53 + 1234);
    }
    return samples;
}

std::vector<qint16> Sine(qsizetype frames, double hz, double left, double right) {
    std::vector<qint16> samples(frames * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        const double s = std::sin(2 * std::numbers::pi * hz * double(i) / CDLine::Rate);
        samples[2 * i] = qint16(std::lround(std::clamp(s * left, -32768.0, 32767.0)));
        samples[2 * i + 1] = qint16(std::lround(std::clamp(s * right, -32768.0, 32767.0)));
    }
    return samples;
}

class WaveInTest : public SimTest {
protected:
    WaveIn& Service() { return Sim().WaveInput(); }

    // Opens in `format`, prepares and queues every buffer, and starts.
    void OpenAndStart(const WaveFormat& format, Buffers& buffers) {
        ASSERT_EQ(Service().Open(FDevice, WaveIn::WaveMapper, format, &FSink), wieNone);
        ASSERT_TRUE(FDevice);
        for (WaveHeader& h : buffers.Headers) {
            ASSERT_EQ(FDevice->Prepare(&h), wieNone);
            ASSERT_EQ(FDevice->AddBuffer(&h), wieNone);
        }
        ASSERT_EQ(FDevice->Start(), wieNone);
    }

    // Pushes CD frames into the line in clock steps, as part of the play that is open (one
    // begins when none is); `deliver` hands the notices to the sink after each step, as a GUI
    // thread that keeps up would.
    void Push(const std::vector<qint16>& samples, bool deliver = false) {
        if (!Sim().Line().Playing()) Sim().Line().BeginPlay();
        const qsizetype frames = qsizetype(samples.size() / 2);
        for (qsizetype at = 0; at < frames; at += SimClock::StepFrames) {
            const qsizetype n = std::min<qsizetype>(SimClock::StepFrames, frames - at);
            Sim().Line().Push(samples.data() + 2 * at, n);
            if (deliver) QCoreApplication::sendPostedEvents(&FSink);
        }
    }

    void Deliver() { QCoreApplication::sendPostedEvents(&FSink); }

    void TearDown() override {
        FSink.OnData = nullptr; // it may refer to the test's own variables
        FDevice.reset();
        Deliver();
        SimTest::TearDown();
    }

    // Buffers outlive the device, as the recorder's do.
    Buffers& MakeBuffers(int count, quint32 bytes) { return FBuffers.emplace_back(count, bytes); }

    std::deque<Buffers> FBuffers;
    Sink FSink;
    std::unique_ptr<WaveInDevice> FDevice;
};

// ---- the buffer queue ----

TEST_F(WaveInTest, CDFormatComesBackBitExactInQueueOrderWithNoticesInOrder) {
    Buffers& buffers = MakeBuffers(4, 4000); // 1000 frames each
    OpenAndStart({2, 44100, 16}, buffers);
    const std::vector<qint16> in = Pattern(3500);
    Push(in);
    Deliver();

    ASSERT_EQ(FSink.Kinds(), (std::vector{Open, Data, Data, Data}));
    for (int i = 0; i < 3; ++i) {
        const Notice& n = FSink.Notices[1 + i];
        EXPECT_EQ(n.Header, &buffers.Headers[i]);
        EXPECT_EQ(n.Bytes, 4000u);
        EXPECT_EQ(n.Flags & (whdrDone | whdrInQueue | whdrPrepared), whdrDone | whdrPrepared);
        EXPECT_EQ(std::memcmp(buffers.Memory[i].data(), in.data() + 2000 * i, 4000), 0)
            << "buffer " << i;
    }
    // The fourth is half full and still the device's.
    EXPECT_EQ(buffers.Headers[3].Flags & whdrInQueue, quint32(whdrInQueue));

    ASSERT_EQ(FDevice->Reset(), wieNone);
    ASSERT_EQ(FDevice->Close(), wieNone);
    Deliver();
    ASSERT_EQ(FSink.Kinds(), (std::vector{Open, Data, Data, Data, Data, Close}));
    EXPECT_EQ(FSink.Notices[4].Header, &buffers.Headers[3]);
    EXPECT_EQ(FSink.Notices[4].Bytes, 2000u);
    EXPECT_EQ(std::memcmp(buffers.Memory[3].data(), in.data() + 6000, 2000), 0);
}

TEST_F(WaveInTest, ResetHandsBackEveryQueuedBufferAtOnceThePartOneWithItsCount) {
    Buffers& buffers = MakeBuffers(4, 2048); // 8-bit stereo: 1024 frames each
    OpenAndStart({2, 44100, 8}, buffers);
    Push(Pattern(1024 + 300));
    ASSERT_EQ(FDevice->Reset(), wieNone);
    Deliver();

    ASSERT_EQ(FSink.Kinds(), (std::vector{Open, Data, Data, Data, Data}));
    const quint32 counts[] = {2048, 600, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const Notice& n = FSink.Notices[1 + i];
        EXPECT_EQ(n.Header, &buffers.Headers[i]);
        EXPECT_EQ(n.Bytes, counts[i]) << "buffer " << i;
        EXPECT_EQ(n.Flags & (whdrDone | whdrInQueue), quint32(whdrDone)) << "buffer " << i;
    }
    // Reset stops capture: what comes later is not recorded, even into a new buffer.
    ASSERT_EQ(FDevice->AddBuffer(&buffers.Headers[0]), wieNone);
    Push(Pattern(2000));
    Deliver();
    EXPECT_EQ(buffers.Headers[0].BytesRecorded, 0u);
    EXPECT_EQ(FSink.Notices.size(), 5u);
    // Until it starts again, from the next play on.
    ASSERT_EQ(FDevice->Start(), wieNone);
    Sim().Line().BeginPlay();
    Push(Pattern(1024));
    Deliver();
    ASSERT_EQ(FSink.Notices.size(), 6u);
    EXPECT_EQ(FSink.Notices[5].Bytes, 2048u);
}

TEST_F(WaveInTest, QueueRulesAndTheirErrors) {
    Buffers& buffers = MakeBuffers(2, 400);
    WaveHeader& a = buffers.Headers[0];
    WaveHeader& b = buffers.Headers[1];
    ASSERT_EQ(Service().Open(FDevice, 0, {2, 44100, 16}, &FSink), wieNone);

    EXPECT_EQ(FDevice->AddBuffer(&a), wieUnprepared);
    EXPECT_EQ(FDevice->AddBuffer(nullptr), wieInvalidParam);
    EXPECT_EQ(FDevice->Unprepare(&a), wieNone) << "unpreparing what is not prepared succeeds";
    ASSERT_EQ(FDevice->Prepare(&a), wieNone);
    ASSERT_EQ(FDevice->AddBuffer(&a), wieNone);
    EXPECT_EQ(FDevice->AddBuffer(&a), wieStillPlaying) << "already queued";
    EXPECT_EQ(FDevice->Unprepare(&a), wieStillPlaying);
    EXPECT_EQ(FDevice->Close(), wieStillPlaying);

    // A buffer that cannot hold one frame would come back empty.
    b.BufferLength = 3;
    ASSERT_EQ(FDevice->Prepare(&b), wieNone);
    EXPECT_EQ(FDevice->AddBuffer(&b), wieInvalidParam);

    ASSERT_EQ(FDevice->Reset(), wieNone);
    EXPECT_EQ(FDevice->Unprepare(&a), wieNone);
    EXPECT_EQ(a.Flags & whdrPrepared, 0u);
    ASSERT_EQ(FDevice->Close(), wieNone);
    EXPECT_EQ(FDevice->Close(), wieInvalidHandle);
    EXPECT_EQ(FDevice->Start(), wieInvalidHandle);
    Deliver();
    EXPECT_EQ(FSink.Kinds(), (std::vector{Open, Data, Close}));
}

TEST_F(WaveInTest, OpenChecksTheDeviceNumberAndTheFormat) {
    struct Case {
        int Id;
        WaveFormat Format;
        int Error;
    };
    const Case cases[] = {
        {-1, {2, 44100, 16}, wieNone},       {0, {1, 1, 8}, wieNone},
        {0, {2, 65535, 16}, wieNone},        {1, {2, 44100, 16}, wieBadDeviceId},
        {-2, {1, 11025, 8}, wieBadDeviceId}, {0, {0, 44100, 16}, wieBadFormat},
        {0, {3, 44100, 16}, wieBadFormat},   {0, {2, 44100, 12}, wieBadFormat},
        {0, {2, 44100, 24}, wieBadFormat},   {0, {2, 0, 16}, wieBadFormat},
        {0, {2, 65536, 16}, wieBadFormat},   {0, {1, -11025, 8}, wieBadFormat},
    };
    EXPECT_EQ(Service().NumDevs(), 1);
    for (const Case& c : cases) {
        std::unique_ptr<WaveInDevice> device;
        Sink sink;
        EXPECT_EQ(Service().Open(device, c.Id, c.Format, &sink), c.Error)
            << "device " << c.Id << ", " << c.Format.Channels << " channels, "
            << c.Format.BitsPerSample << " bits, " << c.Format.SampleRate << " Hz";
        EXPECT_EQ(device != nullptr, c.Error == wieNone);
        if (device) {
            EXPECT_EQ(device->Close(), wieNone);
        }
        QCoreApplication::sendPostedEvents(&sink);
        EXPECT_EQ(sink.Kinds().size(), c.Error == wieNone ? 2u : 0u);
    }
}

TEST_F(WaveInTest, DestroyingAnOpenDeviceHandsTheBuffersBackAndStopsListening) {
    Buffers& buffers = MakeBuffers(2, 4000);
    OpenAndStart({2, 44100, 16}, buffers);
    Push(Pattern(300));
    FDevice.reset();
    Push(Pattern(3000));
    Deliver();
    ASSERT_EQ(FSink.Kinds(), (std::vector{Open, Data, Data, Close}));
    EXPECT_EQ(FSink.Notices[1].Bytes, 1200u);
    EXPECT_EQ(FSink.Notices[2].Bytes, 0u);
    EXPECT_EQ(buffers.Headers[1].BytesRecorded, 0u);
}

// ---- conversion ----

// At the CD's own rate nothing is filtered, so each sample is exact.
TEST_F(WaveInTest, AtTheCDRateMonoIsTheMeanAndEightBitsTheHighByte) {
    struct Case {
        qint16 Left, Right;
        int Mono16; // mono 16-bit sample
        int Mono8;  // mono 8-bit sample
        int Left8;  // stereo 8-bit left sample
    };
    const Case cases[] = {
        {0, 0, 0, 128, 128},
        {32767, 32767, 32767, 255, 255},
        {-32768, -32768, -32768, 0, 0},
        {1000, -1000, 0, 128, 131},
        {512, 0, 256, 129, 130},
        {-1, 0, -1, 127, 127},
        {-32768, 32767, -1, 127, 0},
        {255, 256, 255, 128, 128},
    };
    std::vector<qint16> in;
    for (const Case& c : cases) {
        in.push_back(c.Left);
        in.push_back(c.Right);
    }
    const int n = int(std::size(cases));
    for (const WaveFormat format :
         {WaveFormat{1, 44100, 16}, WaveFormat{1, 44100, 8}, WaveFormat{2, 44100, 8}}) {
        Buffers& buffers = MakeBuffers(1, quint32(n * format.BlockAlign()));
        OpenAndStart(format, buffers);
        Push(in);
        Sim().Line().EndPlay();
        ASSERT_EQ(buffers.Headers[0].BytesRecorded, buffers.Headers[0].BufferLength);
        const char* out = buffers.Memory[0].data();
        for (int i = 0; i < n; ++i) {
            const Case& c = cases[i];
            if (format.BitsPerSample == 16) {
                qint16 s;
                std::memcpy(&s, out + 2 * i, 2);
                EXPECT_EQ(s, c.Mono16) << c.Left << "," << c.Right;
            } else if (format.Channels == 1) {
                EXPECT_EQ(quint8(out[i]), c.Mono8) << c.Left << "," << c.Right;
            } else {
                EXPECT_EQ(quint8(out[2 * i]), c.Left8) << c.Left << "," << c.Right;
            }
        }
        ASSERT_EQ(FDevice->Close(), wieNone);
        FDevice.reset();
        Deliver(); // while the buffers are there
    }
}

struct FormatCase {
    WaveFormat Format;
    double Hz;   // the test tone, well inside the band of the open rate
    double Left; // its amplitude on each channel of the CD
    double Right;
    double Seconds;   // of CD audio pushed
    int BufferFrames; // per buffer
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.Format.SampleRate << " Hz " << c.Format.BitsPerSample << "-bit "
        << (c.Format.Channels == 1 ? "mono" : "stereo");
}

class Formats : public WaveInTest, public ::testing::WithParamInterface<FormatCase> {};

// A tone comes out at the open rate with its frequency and level, in full buffers only; the
// converter's delay costs a few milliseconds at the start.
TEST_P(Formats, ToneKeepsFrequencyAndLevelInFullBuffers) {
    const FormatCase& c = GetParam();
    const WaveFormat& f = c.Format;
    Buffers& buffers = MakeBuffers(4, quint32(c.BufferFrames * f.BlockAlign()));
    std::vector<char> captured;
    bool allFull = true;
    FSink.OnData = [&](WaveHeader* h) {
        allFull = allFull && h->BytesRecorded == h->BufferLength;
        captured.insert(captured.end(), h->Data, h->Data + h->BytesRecorded);
        ASSERT_EQ(FDevice->AddBuffer(h), wieNone);
    };
    OpenAndStart(f, buffers);
    Push(Sine(qsizetype(c.Seconds * CDLine::Rate), c.Hz, c.Left, c.Right), true);
    EXPECT_EQ(FDevice->FramesLost(), 0);
    EXPECT_TRUE(allFull);

    // Frames: what the rate gives for the time pushed, less the converter's delay and the
    // last buffer that is not full yet.
    const qsizetype frames = qsizetype(captured.size()) / f.BlockAlign();
    const double expected = c.Seconds * f.SampleRate;
    EXPECT_LE(frames, expected);
    EXPECT_GE(frames, expected - c.BufferFrames - 0.01 * f.SampleRate - 2);

    // Each channel from a quarter of the way in: level (RMS) and positive zero crossings.
    const auto sample = [&](qsizetype frame, int channel) {
        const qsizetype i = frame * f.Channels + channel;
        if (f.BitsPerSample == 8) return (quint8(captured[i]) - 128) * 256.0;
        qint16 s;
        std::memcpy(&s, captured.data() + 2 * i, 2);
        return double(s);
    };
    const qsizetype from = frames / 4;
    const double span = double(frames - from) / f.SampleRate;
    for (int ch = 0; ch < f.Channels; ++ch) {
        const double amplitude = f.Channels == 1 ? (c.Left + c.Right) / 2 : ch ? c.Right : c.Left;
        double sum = 0;
        int crossings = 0;
        for (qsizetype i = from; i < frames; ++i) {
            const double s = sample(i, ch);
            sum += s * s;
            if (i > from && sample(i - 1, ch) < 0 && s >= 0) ++crossings;
        }
        const double rms = std::sqrt(sum / double(frames - from));
        EXPECT_NEAR(rms, amplitude / std::sqrt(2.0), 0.02 * amplitude) << "channel " << ch;
        EXPECT_NEAR(crossings / span, c.Hz, 0.01 * c.Hz + 1.5 / span) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaveIn, Formats,
    ::testing::Values(FormatCase{{2, 44100, 16}, 441, 30000, 15000, 1.0, 8192},
                      FormatCase{{1, 22050, 8}, 1000, 32767, 32767, 1.5, 8192},
                      FormatCase{{1, 22050, 16}, 1000, 30000, 10000, 1.0, 4096},
                      FormatCase{{2, 11025, 16}, 441, 20000, 30000, 2.0, 2048},
                      FormatCase{{2, 33075, 8}, 2000, 30000, 15000, 1.0, 4096},
                      FormatCase{{2, 48000, 16}, 5000, 25000, 12000, 1.0, 4096},
                      FormatCase{{1, 65535, 16}, 10000, 25000, 25000, 0.5, 4096},
                      // Below 1/256 of the CD rate the converter needs two passes.
                      FormatCase{{1, 100, 16}, 5, 25000, 25000, 12.0, 128}));

// ---- plays: where a capture begins and ends ----

// All a capture has recorded, buffer after buffer, once the device has been reset.
std::vector<char> Recorded(const Buffers& buffers) {
    std::vector<char> bytes;
    for (std::size_t i = 0; i < buffers.Headers.size(); ++i)
        bytes.insert(bytes.end(), buffers.Memory[i].data(),
                     buffers.Memory[i].data() + buffers.Headers[i].BytesRecorded);
    return bytes;
}

std::vector<char> Bytes(const std::vector<qint16>& samples) {
    std::vector<char> bytes(samples.size() * 2);
    qToLittleEndian<qint16>(samples.data(), qsizetype(samples.size()), bytes.data());
    return bytes;
}

// A capture takes the plays that begin after its start, each from its first frame to its
// last: not the rest of a play under way when it starts, and nothing while none plays.
TEST_F(WaveInTest, ACaptureTakesWholePlaysThatBeginAfterItsStart) {
    CDLine& line = Sim().Line();
    Buffers& buffers = MakeBuffers(1, 10000 * 4);
    ASSERT_EQ(Service().Open(FDevice, WaveIn::WaveMapper, {2, 44100, 16}, &FSink), wieNone);
    ASSERT_EQ(FDevice->Prepare(&buffers.Headers[0]), wieNone);
    ASSERT_EQ(FDevice->AddBuffer(&buffers.Headers[0]), wieNone);
    const std::vector<qint16> before = Sine(700, 441, 9000, 9000);
    const std::vector<qint16> first = Pattern(1234);
    const std::vector<qint16> second = Sine(2001, 1000, -20000, 5000);

    line.BeginPlay();
    Push(before);
    ASSERT_EQ(FDevice->Start(), wieNone);
    Push(before); // the same play, begun before the start
    line.EndPlay();
    line.BeginPlay();
    Push(first);
    line.EndPlay();
    line.Push(before.data(), 700); // outside a play: nobody's
    line.BeginPlay();
    Push(second);
    line.EndPlay();
    ASSERT_EQ(FDevice->Reset(), wieNone);

    std::vector<char> expected = Bytes(first);
    const std::vector<char> rest = Bytes(second);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Recorded(buffers), expected);
    EXPECT_EQ(FDevice->FramesLost(), 0);
}

struct StreamCase {
    WaveFormat Format;
    qsizetype Frames; // of the track, at the CD rate
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.Frames << " frames at " << c.Format.SampleRate << " Hz " << c.Format.BitsPerSample
        << "-bit " << (c.Format.Channels == 1 ? "mono" : "stereo");
}

class Streams : public WaveInTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    // One play of `track` through a capture in `format`, pushed `step` frames at a time; all
    // the capture made of it.
    std::vector<char> CaptureOnePlay(const std::vector<qint16>& track, qsizetype step) {
        const WaveFormat& f = GetParam().Format;
        const qsizetype frames = qsizetype(track.size() / 2);
        Buffers& buffers = MakeBuffers(1, quint32((frames + 100) * f.BlockAlign()));
        std::unique_ptr<WaveInDevice> device;
        EXPECT_EQ(Service().Open(device, 0, f, &FSink), wieNone);
        if (!device) return {};
        EXPECT_EQ(device->Prepare(&buffers.Headers[0]), wieNone);
        EXPECT_EQ(device->AddBuffer(&buffers.Headers[0]), wieNone);
        EXPECT_EQ(device->Start(), wieNone);
        Sim().Line().BeginPlay();
        for (qsizetype at = 0; at < frames; at += step)
            Sim().Line().Push(track.data() + 2 * at, std::min(step, frames - at));
        Sim().Line().EndPlay();
        EXPECT_EQ(device->Reset(), wieNone);
        EXPECT_EQ(device->FramesLost(), 0);
        EXPECT_EQ(device->Close(), wieNone);
        Deliver();
        return Recorded(buffers);
    }
};

// A play comes out as exactly the frames its length gives at the open rate, rounded up:
// the converter's held-back frames are drained at the end of the play, and its start is
// aligned with the track's. How the play was cut into pushes makes no difference.
TEST_P(Streams, APlayBecomesExactlyItsConvertedLength) {
    const StreamCase& c = GetParam();
    const WaveFormat& f = c.Format;
    const double hz = f.SampleRate / 20.0;
    const std::vector<qint16> track = Sine(c.Frames, hz, 20000, 12000);
    const std::vector<char> bytes = CaptureOnePlay(track, SimClock::StepFrames);
    const qsizetype frames = (c.Frames * f.SampleRate + CDLine::Rate - 1) / CDLine::Rate;
    ASSERT_EQ(qsizetype(bytes.size()), frames * f.BlockAlign());
    EXPECT_EQ(CaptureOnePlay(track, 588), bytes);
    EXPECT_EQ(CaptureOnePlay(track, 7), bytes);

    // The tone where it would be at the open rate, away from the ends of the play, where the
    // converter's filter sees the silence around it.
    const qsizetype margin = f.SampleRate / 100 + 2;
    for (qsizetype k = margin; k < frames - margin; ++k) {
        const double s = std::sin(2 * std::numbers::pi * hz * double(k) / f.SampleRate);
        for (int ch = 0; ch < f.Channels; ++ch) {
            const double amplitude = f.Channels == 1 ? 16000 : ch ? 12000 : 20000;
            const qsizetype i = k * f.Channels + ch;
            const double got = f.BitsPerSample == 8
                                   ? (quint8(bytes[size_t(i)]) - 128) * 256.0
                                   : double(qFromLittleEndian<qint16>(bytes.data() + 2 * i));
            ASSERT_NEAR(got, s * amplitude, f.BitsPerSample == 8 ? 300 : 0.01 * amplitude)
                << "frame " << k << " of " << frames << ", channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaveIn, Streams,
    ::testing::Values(StreamCase{{2, 44100, 16}, 23520}, StreamCase{{1, 44100, 8}, 23521},
                      StreamCase{{1, 22050, 8}, 23521}, StreamCase{{1, 22050, 16}, 1},
                      StreamCase{{2, 11025, 16}, 23522}, StreamCase{{2, 11025, 8}, 3},
                      StreamCase{{1, 33075, 16}, 44101}, StreamCase{{2, 33075, 8}, 587},
                      // Two passes of the converter below 1/256 of the CD rate.
                      StreamCase{{1, 100, 16}, 88200 * 2 + 1}));

// ---- back-pressure ----

// A source that pushes no more than the line's room, and waits while it is 0 until a buffer
// is queued again, loses nothing in any format: the room counts what the converter will give
// out for the frames, the drain at the end of the play included, and it is no less than the
// free buffers hold.
TEST_F(WaveInTest, PushingNoMoreThanTheRoomLosesNothingInAnyFormat) {
    for (const WaveFormat f : {WaveFormat{2, 44100, 16}, WaveFormat{1, 22050, 8},
                               WaveFormat{2, 11025, 16}, WaveFormat{1, 33075, 16}}) {
        SCOPED_TRACE(f.SampleRate);
        const quint32 bufferFrames = 1001;
        Buffers& buffers = MakeBuffers(2, bufferFrames * quint32(f.BlockAlign()));
        qint64 recorded = 0;
        bool requeue = true;
        FSink.OnData = [&](WaveHeader* h) {
            recorded += h->BytesRecorded;
            if (requeue) {
                ASSERT_EQ(FDevice->AddBuffer(h), wieNone);
            }
        };
        OpenAndStart(f, buffers);
        EXPECT_EQ(Sim().Line().Room(), -1) << "no play taken yet";
        Sim().Line().BeginPlay();
        const qsizetype first = Sim().Line().Room();
        EXPECT_GE(first,
                  qsizetype((2 * bufferFrames - 4) * qint64(CDLine::Rate) / f.SampleRate) - 1);
        const qsizetype total = 100000;
        const std::vector<qint16> track = Sine(total, 441, 15000, 9000);
        for (qsizetype at = 0; at < total;) {
            const qsizetype room = Sim().Line().Room();
            ASSERT_GE(room, 0);
            if (room == 0) {
                Deliver(); // the GUI thread hands the full buffers back
                ASSERT_GT(Sim().Line().Room(), 0) << "no room after the buffers came back";
                continue;
            }
            const qsizetype n = std::min(room, total - at);
            Sim().Line().Push(track.data() + 2 * at, n);
            at += n;
        }
        Sim().Line().EndPlay();
        EXPECT_EQ(FDevice->FramesLost(), 0);
        Deliver();
        requeue = false;
        ASSERT_EQ(FDevice->Reset(), wieNone);
        Deliver();
        const qint64 frames = (qint64(total) * f.SampleRate + CDLine::Rate - 1) / CDLine::Rate;
        EXPECT_EQ(recorded, frames * f.BlockAlign());
        FSink.OnData = nullptr;
        ASSERT_EQ(FDevice->Close(), wieNone);
        FDevice.reset();
        EXPECT_EQ(Sim().Line().Room(), -1) << "a closed capture holds nothing back";
        Deliver();
    }
}

// ---- dropped frames and threads ----

// Only a running capture loses frames: those that find no buffer queued. Each capture counts
// its own, from its start; the count stays to be read after the reset that ends it.
TEST_F(WaveInTest, FramesWithNoBufferFreeAreLostAndCountedPerCapture) {
    Buffers& buffers = MakeBuffers(4, 8192 * 4);
    ASSERT_EQ(Service().Open(FDevice, WaveIn::WaveMapper, {2, 44100, 16}, &FSink), wieNone);
    for (WaveHeader& h : buffers.Headers) {
        ASSERT_EQ(FDevice->Prepare(&h), wieNone);
        ASSERT_EQ(FDevice->AddBuffer(&h), wieNone);
    }
    Push(Pattern(441));
    EXPECT_EQ(FDevice->FramesLost(), 0) << "nothing is captured before Start";
    ASSERT_EQ(FDevice->Start(), wieNone);

    // The four buffers are 743 ms of slack while the GUI thread does not turn.
    const std::vector<qint16> audio = Pattern(66150); // 1.5 s
    Sim().Line().BeginPlay();
    Push({audio.begin(), audio.begin() + 2 * 22050});
    EXPECT_EQ(FDevice->FramesLost(), 0);
    Push({audio.begin() + 2 * 22050, audio.end()});
    EXPECT_EQ(FDevice->FramesLost(), 66150 - 4 * 8192);

    Deliver();
    ASSERT_EQ(FSink.Kinds(), (std::vector{Open, Data, Data, Data, Data}));
    EXPECT_EQ(std::memcmp(buffers.Memory[3].data(), audio.data() + 2 * 3 * 8192, 8192 * 4), 0);
    ASSERT_EQ(FDevice->Reset(), wieNone);
    Push(Pattern(441));
    EXPECT_EQ(FDevice->FramesLost(), 66150 - 4 * 8192) << "the count outlives the reset";

    // The next capture counts from 0, in frames of the open format.
    for (WaveHeader& h : buffers.Headers)
        ASSERT_EQ(FDevice->AddBuffer(&h), wieNone);
    ASSERT_EQ(FDevice->Start(), wieNone);
    EXPECT_EQ(FDevice->FramesLost(), 0);
    Sim().Line().BeginPlay();
    Push(Pattern(4 * 8192 + 1000));
    EXPECT_EQ(FDevice->FramesLost(), 1000);
    ASSERT_EQ(FDevice->Reset(), wieNone);
    ASSERT_EQ(FDevice->Close(), wieNone);
}

TEST_F(WaveInTest, ALineFedFromAnotherThreadPostsToTheGUIThread) {
    Buffers& buffers = MakeBuffers(4, 1000 * 4);
    std::vector<char> captured;
    std::atomic<qsizetype> taken = 0; // frames the GUI thread has had
    FSink.OnData = [&](WaveHeader* h) {
        captured.insert(captured.end(), h->Data, h->Data + h->BytesRecorded);
        taken += h->BytesRecorded / 4;
        EXPECT_EQ(FDevice->AddBuffer(h), wieNone);
    };
    OpenAndStart({2, 44100, 16}, buffers);
    const std::vector<qint16> in = Pattern(47100);

    // As digital play does: the source pushes in steps from its own thread, as fast as the
    // GUI thread hands the buffers back (it never runs more than two buffers ahead).
    std::atomic<bool> stalled = false;
    std::thread source([&] {
        Sim().Line().BeginPlay();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (qsizetype at = 0; at < 47100 && !stalled; at += 441) {
            while (at - taken > 2000 && !stalled)
                if (std::chrono::steady_clock::now() > deadline)
                    stalled = true;
                else
                    std::this_thread::yield();
            Sim().Line().Push(in.data() + 2 * at, std::min<qsizetype>(441, 47100 - at));
        }
    });
    const bool done = QTest::qWaitFor([&] { return taken == 47000 || stalled; }, 30000);
    stalled = true;
    source.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(taken, 47000);
    for (const Notice& n : FSink.Notices)
        EXPECT_TRUE(n.OnGuiThread);
    EXPECT_EQ(std::memcmp(captured.data(), in.data(), captured.size()), 0);
    EXPECT_EQ(FDevice->FramesLost(), 0);
}

// ---- the service ----

TEST(WaveInService, EveryErrorNumberHasAShortTextAndUnknownOnesNone) {
    CDLine line;
    WaveInCDLine service(line, 0);
    QSet<QString> texts;
    for (int e : {wieError, wieBadDeviceId, wieAllocated, wieInvalidHandle, wieNoDriver,
                  wieNoMemory, wieInvalidParam, wieBadFormat, wieStillPlaying, wieUnprepared}) {
        const QString text = service.ErrorText(e);
        EXPECT_FALSE(text.isEmpty()) << e;
        EXPECT_LE(text.size(), 255) << e;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 10);
    EXPECT_TRUE(service.ErrorText(wieNone).isEmpty());
    EXPECT_TRUE(service.ErrorText(3).isEmpty());
    EXPECT_TRUE(service.ErrorText(-5).isEmpty());
}

TEST(WaveInService, ChoiceOfInput) {
    struct Case {
        const char* Setting;
        bool CDPlaysIntoLine;
        WaveInChoice::Source From;
        const char* Card;
    };
    const Case cases[] = {
        {"", true, WaveInChoice::CDLineInput, ""},
        {"", false, WaveInChoice::SoundCard, ""},
        {"soundcard", true, WaveInChoice::SoundCard, ""},
        {"SoundCard:", true, WaveInChoice::SoundCard, ""},
        {"soundcard:USB Audio", true, WaveInChoice::SoundCard, "USB Audio"},
        {" soundcard: hw:1 ", false, WaveInChoice::SoundCard, "hw:1"},
        {"soundcards", true, WaveInChoice::CDLineInput, ""},
        {"cdline", false, WaveInChoice::SoundCard, ""},
    };
    for (const Case& c : cases) {
        const WaveInChoice choice = ChooseWaveIn(QString::fromUtf8(c.Setting), c.CDPlaysIntoLine);
        EXPECT_EQ(choice.From, c.From) << c.Setting << " " << c.CDPlaysIntoLine;
        EXPECT_EQ(choice.CardName, QString::fromUtf8(c.Card)) << c.Setting;
    }

    CDLine line;
    qputenv("CORVELLE_WAVE_INPUT", "soundcard:no such card here");
    std::unique_ptr<WaveIn> card = CreateWaveIn(line, true);
    auto* portAudio = dynamic_cast<WaveInPortAudio*>(card.get());
    ASSERT_TRUE(portAudio);
    EXPECT_EQ(portAudio->NumDevs(), 0);
    std::unique_ptr<WaveInDevice> device;
    Sink sink;
    EXPECT_EQ(card->Open(device, WaveIn::WaveMapper, {2, 44100, 16}, &sink), wieNoDriver);
    EXPECT_EQ(card->Open(device, 0, {2, 44100, 16}, &sink), wieBadDeviceId);
    EXPECT_FALSE(device);
    qunsetenv("CORVELLE_WAVE_INPUT");
    EXPECT_TRUE(dynamic_cast<WaveInCDLine*>(CreateWaveIn(line, true).get()));
}

} // namespace
