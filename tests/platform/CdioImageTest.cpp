// The real-drive backend on a disc image, through libcdio's own BIN/CUE driver in place of a
// drive: its table of contents and tracks, a digital play into the CD line, and the secure
// reader (libcdio-paranoia) across a track boundary and with a read offset, each against our
// own reader of the same image.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

#include "platform/CDAudioCdio.h"
#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"
#include "platform/SoundOut.h"
#include "platform/WaveInCDLine.h"

namespace {

using namespace platform;

constexpr int Bytes = SectorSource::SectorBytes;

class CdioImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // Three tracks, the second a short one; every byte tells where it stands.
        FBin = discfiles::Samples(qint64(TrackSectors[0] + TrackSectors[1] + TrackSectors[2]) * 588,
                                  3);
        ASSERT_TRUE(discfiles::WriteFile(FDir.filePath(QStringLiteral("disc.bin")), FBin));
        FCue = FDir.filePath(QStringLiteral("disc.cue"));
        ASSERT_TRUE(discfiles::WriteFile(
            FCue, "FILE \"disc.bin\" BINARY\n"
                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    INDEX 00 00:03:00\n    INDEX 01 00:04:00\n"
                  "  TRACK 03 AUDIO\n    INDEX 01 00:04:20\n"));
        QString error;
        FOurs = OpenCueImage(FCue, &error);
        ASSERT_TRUE(FOurs) << error.toStdString();
    }

    // Sectors [lsn, lsn + count) as our own reader gives them.
    QByteArray Ours(qint64 lsn, qint64 count) {
        QByteArray bytes(count * Bytes, '\0');
        QString error;
        EXPECT_TRUE(FOurs->Read(lsn, count, bytes.data(), &error)) << error.toStdString();
        return bytes;
    }
    // The disc's samples from frame `frame` on, silence outside it.
    QByteArray Frames(qint64 frame, qint64 frames) const {
        QByteArray bytes(frames * 4, '\0');
        for (qint64 i = 0; i < frames; ++i) {
            const qint64 at = frame + i;
            if (at >= 0 && at * 4 < FBin.size())
                std::memcpy(bytes.data() + i * 4, FBin.constData() + at * 4, 4);
        }
        return bytes;
    }

    static constexpr int TrackSectors[3] = {300, 20, 200};
    QTemporaryDir FDir;
    QByteArray FBin;
    QString FCue;
    std::unique_ptr<DiscImage> FOurs;
};

TEST_F(CdioImageTest, TheTableOfContentsAndTracksAreOurReadersOwn) {
    CDLine line;
    QString why;
    std::unique_ptr<CDAudio> cd = CreateCdioImageCDAudio(FCue, line, &why);
    ASSERT_TRUE(cd) << why.toStdString();
    int error = cdeNone;
    std::unique_ptr<CDAudioDevice> device = cd->Open(false, error);
    ASSERT_TRUE(device) << error;
    ASSERT_EQ(device->SetTimeFormatMs(), cdeNone);
    int tracks = 0;
    ASSERT_EQ(device->NumberOfTracks(tracks), cdeNone);
    ASSERT_EQ(tracks, int(FOurs->Tracks().size()));
    DiscToc toc;
    ASSERT_EQ(device->TableOfContents(toc), cdeNone);
    DiscToc ours;
    for (const ImageTrack& track : FOurs->Tracks())
        ours.Starts.push_back(track.Start);
    ours.LeadOut = FOurs->LeadOut();
    EXPECT_EQ(toc, ours);
    for (int n = 1; n <= tracks; ++n) {
        const ImageTrack& track = FOurs->Tracks()[std::size_t(n - 1)];
        qint64 start = 0, length = 0;
        EXPECT_EQ(device->TrackStart(n, start), cdeNone);
        EXPECT_EQ(device->TrackLength(n, length), cdeNone);
        EXPECT_EQ(start, cdtime::FramesToMs(track.Start + cdtime::LeadIn)) << n;
        EXPECT_EQ(length, cdtime::FramesToMs(track.Sectors)) << n;
    }
    qint64 ms = 0;
    EXPECT_EQ(device->TrackStart(tracks + 1, ms), cdeBadTrack);
    EXPECT_TRUE(cd->MediumPresent(u'A'));
    device->SetReadOffset(-12);
    EXPECT_EQ(device->SourceText(),
              QStringLiteral("disc image %1, read offset -12 samples, secure reads (paranoia)")
                  .arg(FCue));
}

// A digital play of the short second track: the CD line carries exactly its samples, read
// by the secure reader, and the play ends with its notice.
TEST_F(CdioImageTest, ATrackPlaysIntoTheCdLine) {
    CDLine line;
    std::mutex lock;
    QByteArray heard;
    const int listener = line.AddListener([&](const qint16* frames, qsizetype count) {
        std::lock_guard guard(lock);
        heard.append(reinterpret_cast<const char*>(frames), count * 4);
    });
    QString why;
    std::unique_ptr<CDAudio> cd = CreateCdioImageCDAudio(FCue, line, &why);
    ASSERT_TRUE(cd) << why.toStdString();
    int error = cdeNone;
    std::unique_ptr<CDAudioDevice> device = cd->Open(false, error);
    ASSERT_TRUE(device);
    std::optional<CDNotify> notice;
    QObject::connect(device.get(), &CDAudioDevice::Notify,
                     [&](CDNotify result) { notice = result; });
    qint64 start = 0, length = 0;
    ASSERT_EQ(device->TrackStart(2, start), cdeNone);
    ASSERT_EQ(device->TrackLength(2, length), cdeNone);
    ASSERT_EQ(device->Play(start, start + length, true), cdeNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.has_value(); }, 30000));
    EXPECT_EQ(*notice, CDNotify::Successful);
    line.RemoveListener(listener);
    const ImageTrack& two = FOurs->Tracks()[1];
    std::lock_guard guard(lock);
    EXPECT_EQ(heard.size(), two.Sectors * Bytes);
    EXPECT_TRUE(heard == Ours(two.Start, two.Sectors)) << "the played samples differ";
    EXPECT_EQ(device->ReadStats().ReReads, 0);
    EXPECT_EQ(device->ReadStats().Corrected, 0);
}

TEST_F(CdioImageTest, TheSecureReaderReadsAcrossATrackBoundaryAsOurReaderDoes) {
    auto shared = std::make_shared<SecureReads>();
    std::unique_ptr<SectorSource> source =
        CreateParanoiaSource(QFile::encodeName(FCue), true, shared);
    const qint64 boundary = FOurs->Tracks()[1].Start;
    // Forwards over two boundaries, then back again, as plays of one track after another do.
    for (const qint64 lsn : {boundary - 3, boundary + 1, qint64(FOurs->Tracks()[2].Start - 2),
                             qint64(0), boundary - 1}) {
        QByteArray bytes(6 * Bytes, '\0');
        ASSERT_TRUE(source->Read(lsn, 6, bytes.data())) << lsn;
        EXPECT_TRUE(bytes == Ours(lsn, 6)) << "sectors from " << lsn;
    }
    EXPECT_EQ(shared->ReReads, 0);
    EXPECT_EQ(shared->Corrected, 0);
    // A reader whose sheet libcdio cannot open reads nothing.
    std::unique_ptr<SectorSource> none = CreateParanoiaSource(
        QFile::encodeName(FDir.filePath(QStringLiteral("none.cue"))), true, shared);
    QByteArray bytes(Bytes, '\0');
    EXPECT_FALSE(none->Read(0, 1, bytes.data()));
}

// A drive whose reads lie `offset` samples after the disc's true samples: the reader makes
// up for it, so that every read holds the true samples, with silence for what lies before
// the disc's start or past its end.
TEST_F(CdioImageTest, TheSecureReaderAppliesTheReadOffset) {
    auto shared = std::make_shared<SecureReads>();
    std::unique_ptr<SectorSource> source =
        CreateParanoiaSource(QFile::encodeName(FCue), true, shared);
    const qint64 boundary = FOurs->Tracks()[1].Start;
    const qint64 end = FOurs->LeadOut();
    struct Case {
        int offset;
        qint64 lsn;
        int count;
    };
    for (const Case& c :
         {Case{30, boundary - 2, 4}, Case{-30, boundary - 2, 4}, Case{588 * 2 + 5, boundary, 3},
          Case{-30, 0, 2}, Case{30, end - 2, 2}, Case{0, end - 1, 1}}) {
        shared->OffsetSamples = c.offset;
        QByteArray bytes(c.count * Bytes, '\0');
        ASSERT_TRUE(source->Read(c.lsn, c.count, bytes.data())) << c.offset << " " << c.lsn;
        EXPECT_TRUE(bytes == Frames(c.lsn * 588 + c.offset, c.count * 588))
            << "offset " << c.offset << " from sector " << c.lsn;
    }
}

// A sound output that counts what it is given and paces nothing.
class CountingOutput : public SoundOutput {
public:
    struct Counts {
        std::atomic<int> Begins{0};
        std::atomic<qint64> Frames{0};
    };
    explicit CountingOutput(std::shared_ptr<Counts> counts) : FCounts(std::move(counts)) {}
    void Begin() override { ++FCounts->Begins; }
    bool Write(const qint16*, qsizetype count) override {
        FCounts->Frames += count;
        return true;
    }
    bool Finish(bool) override { return true; }
    void Interrupt() override {}

private:
    std::shared_ptr<Counts> FCounts;
};

// Stands for the recorder: a capture of the CD line in the CD's own format with a few small
// buffers, each queued again only when the GUI thread has taken what it holds.
class Capture : public QObject {
public:
    Capture(CDLine& line, int buffers, quint32 frames)
        : FService(line, 0), FMemory(std::size_t(buffers), std::vector<char>(frames * 4)),
          FHeaders(std::size_t(buffers)) {
        EXPECT_EQ(FService.Open(FDevice, WaveIn::WaveMapper, {2, 44100, 16}, this), wieNone);
        for (std::size_t i = 0; i < FHeaders.size(); ++i) {
            FHeaders[i].Data = FMemory[i].data();
            FHeaders[i].BufferLength = frames * 4;
            EXPECT_EQ(FDevice->Prepare(&FHeaders[i]), wieNone);
            EXPECT_EQ(FDevice->AddBuffer(&FHeaders[i]), wieNone);
        }
        EXPECT_EQ(FDevice->Start(), wieNone);
    }
    ~Capture() override {
        FRequeue = false;
        FDevice.reset();
        QCoreApplication::sendPostedEvents(this);
    }
    // Ends the capture: the partly filled buffer comes back too.
    void Stop() {
        FRequeue = false;
        EXPECT_EQ(FDevice->Reset(), wieNone);
        QCoreApplication::sendPostedEvents(this);
    }
    qint64 FramesLost() const { return FDevice->FramesLost(); }
    QByteArray Recorded;
    int BuffersBack = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != WaveInEvent::EventType()) return QObject::event(e);
        const auto* notice = static_cast<WaveInEvent*>(e);
        if (notice->NoticeKind != WaveInEvent::Data) return true;
        WaveHeader* h = notice->Header;
        Recorded.append(h->Data, h->BytesRecorded);
        ++BuffersBack;
        if (FRequeue) {
            EXPECT_EQ(FDevice->AddBuffer(h), wieNone);
        }
        return true;
    }

private:
    WaveInCDLine FService;
    std::unique_ptr<WaveInDevice> FDevice;
    std::vector<std::vector<char>> FMemory;
    std::vector<WaveHeader> FHeaders;
    bool FRequeue = true;
};

// A copy to files on a real drive, run on libcdio's image driver: the backend's fast plays of
// one track after another, read by the secure reader and taken by a capture whose buffers
// come back only as the GUI thread hands them over (back-pressure), give every track's true
// samples, with the read offset made up for, lose nothing and play nothing to the sound
// output.
TEST_F(CdioImageTest, AFastCopyOfEveryTrackIsTheDiscsSamplesAndPlaysNothing) {
    for (const int offset : {0, 667, -30}) {
        SCOPED_TRACE(offset);
        CDLine line;
        auto sound = std::make_shared<CountingOutput::Counts>();
        QString why;
        std::unique_ptr<CDAudio> cd = CreateCdioImageCDAudio(
            FCue, line, &why, [sound] { return std::make_unique<CountingOutput>(sound); });
        ASSERT_TRUE(cd) << why.toStdString();
        int error = cdeNone;
        std::unique_ptr<CDAudioDevice> device = cd->Open(false, error);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->SetTimeFormatMs(), cdeNone);
        device->SetReadOffset(offset);
        device->SetFastPlay(true);
        std::optional<CDNotify> notice;
        QObject::connect(device.get(), &CDAudioDevice::Notify,
                         [&](CDNotify result) { notice = result; });
        // Three buffers of 1000 frames: a track needs many rounds of them.
        Capture capture(line, 3, 1000);
        for (int n = 1; n <= 3; ++n) {
            qint64 start = 0, length = 0;
            ASSERT_EQ(device->TrackStart(n, start), cdeNone);
            ASSERT_EQ(device->TrackLength(n, length), cdeNone);
            notice.reset();
            ASSERT_EQ(device->Play(start, start + length, true), cdeNone);
            ASSERT_TRUE(QTest::qWaitFor([&] { return notice.has_value(); }, 60000)) << n;
            EXPECT_EQ(*notice, CDNotify::Successful) << n;
        }
        capture.Stop();
        EXPECT_EQ(capture.FramesLost(), 0);
        EXPECT_GT(capture.BuffersBack, 100) << "the buffers were not the limit";
        qint64 at = 0;
        for (const ImageTrack& track : FOurs->Tracks()) {
            const QByteArray got = capture.Recorded.mid(at, track.Sectors * Bytes);
            EXPECT_TRUE(got == Frames(track.Start * 588 + offset, track.Sectors * 588))
                << "track from sector " << track.Start << " differs";
            at += track.Sectors * Bytes;
        }
        EXPECT_EQ(capture.Recorded.size(), at);
        EXPECT_EQ(sound->Begins, 0);
        EXPECT_EQ(sound->Frames, 0);

        // The same device played in real time does use the output.
        device->SetFastPlay(false);
        qint64 start = 0, length = 0;
        ASSERT_EQ(device->TrackStart(2, start), cdeNone);
        ASSERT_EQ(device->TrackLength(2, length), cdeNone);
        notice.reset();
        ASSERT_EQ(device->Play(start, start + length, true), cdeNone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice.has_value(); }, 60000));
        EXPECT_EQ(sound->Frames, FOurs->Tracks()[1].Sectors * 588);
    }
}

// The gaps and the hidden track as the real-drive code has them on an image: libcdio's image
// driver gives each track's pregap (cdio_get_track_pregap_lsn) as our own reader does, the
// sectors before track 1 are read as the disc holds them, and a play may start there.
TEST_F(CdioImageTest, GapsAndTheSectorsBeforeTrackOneAreTheDiscs) {
    const QString cue = FDir.filePath(QStringLiteral("hidden.cue"));
    const QByteArray bin = discfiles::Samples(900 * 588, 11);
    ASSERT_TRUE(discfiles::WriteFile(FDir.filePath(QStringLiteral("hidden.bin")), bin));
    ASSERT_TRUE(
        discfiles::WriteFile(cue, "FILE \"hidden.bin\" BINARY\n"
                                  "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:04:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 00 00:06:00\n    INDEX 01 00:08:00\n"
                                  "  TRACK 03 AUDIO\n    INDEX 01 00:10:00\n"));
    QString why;
    std::unique_ptr<DiscImage> ours = OpenCueImage(cue, &why);
    ASSERT_TRUE(ours) << why.toStdString();
    std::vector<qint64> ourGaps;
    for (const ImageTrack& track : ours->Tracks())
        ourGaps.push_back(track.Pregap);
    EXPECT_EQ(ourGaps, (std::vector<qint64>{300, 150, 0}));

    CDLine line;
    std::mutex lock;
    QByteArray heard;
    const int listener = line.AddListener([&](const qint16* frames, qsizetype count) {
        std::lock_guard guard(lock);
        heard.append(reinterpret_cast<const char*>(frames), count * 4);
    });
    std::unique_ptr<CDAudio> cd = CreateCdioImageCDAudio(cue, line, &why);
    ASSERT_TRUE(cd) << why.toStdString();
    int error = cdeNone;
    std::unique_ptr<CDAudioDevice> device = cd->Open(false, error);
    ASSERT_TRUE(device);
    std::vector<qint64> gaps;
    ASSERT_EQ(device->Pregaps(gaps), cdeNone);
    EXPECT_EQ(gaps, ourGaps);

    QByteArray read(300 * Bytes, '\0');
    ASSERT_EQ(device->ReadAudio(0, 300, read.data()), cdeNone);
    EXPECT_TRUE(read == bin.left(300 * Bytes));
    // Through a read offset, as the secure reader reads: the samples 12 frames on.
    device->SetReadOffset(12);
    ASSERT_EQ(device->ReadAudio(0, 300, read.data()), cdeNone);
    EXPECT_TRUE(read == bin.mid(12 * 4, 300 * Bytes));
    device->SetReadOffset(0);

    std::optional<CDNotify> notice;
    QObject::connect(device.get(), &CDAudioDevice::Notify,
                     [&](CDNotify result) { notice = result; });
    qint64 start = 0;
    ASSERT_EQ(device->TrackStart(1, start), cdeNone);
    device->SetFastPlay(true);
    ASSERT_EQ(device->Play(cdtime::FramesToMs(cdtime::LeadIn), start, true), cdeNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.has_value(); }, 30000));
    EXPECT_EQ(*notice, CDNotify::Successful);
    line.RemoveListener(listener);
    std::lock_guard guard(lock);
    EXPECT_TRUE(heard == bin.left(300 * Bytes)) << heard.size();
}

} // namespace
