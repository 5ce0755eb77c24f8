// The hidden track before track 1: found where the sectors before track 1 hold audio, and
// not where they are digital silence, absent, or a mixed-mode disc's data; and read from the
// drive as the disc holds it.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cuesheet/HiddenTrack.h"
#include "platform/CDLine.h"
#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 SectorBytes = platform::DiscImage::SectorBytes;

// One disc and the answer expected for it. Hidden is the number of sectors before track 1, or 0
// for no hidden track.
struct Case {
    const char* What;
    QByteArray Bin;
    QByteArray Cue;
    qint64 Hidden; // what FindHiddenTrack says
};

// Makes `sectors` sectors of samples and zeroes the first `silentSectors`, which must not exceed
// `sectors`. `sound` is an offset in bytes, not samples, and -1 leaves the silence whole. It is
// set after the zeroing, which would otherwise wipe it out.
QByteArray WithSilence(qint64 silentSectors, qint64 sectors, int sound = -1) {
    QByteArray bytes = discfiles::Samples(sectors * 588, 3);
    std::memset(bytes.data(), 0, size_t(silentSectors * SectorBytes));
    // One sample that is not silence, as a quiet hidden track's first may be alone.
    if (sound >= 0) bytes[sound] = 1;
    return bytes;
}

TEST(HiddenTrack, FoundWhereTheSectorsBeforeTrackOneHoldAudio) {
    // Track 1 starts at 6 seconds, 6 * 75 = sector 450, so sectors 0 to 449 lie before it.
    const QByteArray hidden = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:06:00\n  TRACK 02 AUDIO\n    INDEX 01 00:08:00\n";
    // The lone sound is at byte 449 * 2352 + 2351 = 1058399, the very last before track 1, so a
    // search that stops a sector or a sample early misses it. The mixed-mode case has nonzero
    // bytes before its audio too, so its 0 must come from the track's type and not from silence.
    const Case cases[] = {
        {"audible before track 1", WithSilence(0, 800), hidden, 450},
        {"one sample of sound in the last sector before track 1",
         WithSilence(450, 800, int(449 * SectorBytes + 2351)), hidden, 450},
        {"digital silence before track 1", WithSilence(450, 800), hidden, 0},
        {"track 1 at the disc's first sector", WithSilence(0, 800),
         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 0},
        {"a mixed-mode disc's data before track 1", WithSilence(0, 800),
         "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        ASSERT_TRUE(discfiles::WriteFile(dir.filePath(u"disc.bin"_s), c.Bin));
        ASSERT_TRUE(discfiles::WriteFile(dir.filePath(u"disc.cue"_s), c.Cue));
        QString error;
        std::unique_ptr<platform::DiscImage> image =
            platform::OpenCueImage(dir.filePath(u"disc.cue"_s), &error);
        ASSERT_TRUE(image) << error.toStdString();
        platform::SimClock clock(1.0, platform::SimClock::Mode::Stepped);
        platform::CDLine line;
        platform::VirtualDrive drive(clock, line);
        // The image is gone after this, so the read below is checked against the case's own bytes.
        drive.Load(std::move(image));
        int status = platform::cdeNone;
        std::unique_ptr<platform::CDAudioDevice> device = drive.Open(false, status);
        ASSERT_TRUE(device);
        platform::DiscToc toc;
        ASSERT_EQ(device->TableOfContents(toc), platform::cdeNone);
        EXPECT_EQ(cuesheet::FindHiddenTrack(*device, toc, &error), c.Hidden);
        // Without a hidden track there is nothing to read back, and the buffer would be empty.
        if (c.Hidden == 0) continue;
        // The drive reads it as the disc holds it.
        QByteArray read(c.Hidden * SectorBytes, '\0');
        ASSERT_EQ(device->ReadAudio(0, c.Hidden, read.data()), platform::cdeNone);
        EXPECT_TRUE(read == c.Bin.left(c.Hidden * SectorBytes));
        // The last sector is valid but the one after it is the lead-out, so the request as a whole
        // is out of range. The buffer, sized for 450 sectors, has room for these two.
        EXPECT_EQ(device->ReadAudio(toc.LeadOut - 1, 2, read.data()), platform::cdeOutOfRange);
    }
}

// A title of nothing but spaces counts as none. The file name's base puts "00 " before the title,
// the number ahead of track 1.
TEST(HiddenTrack, IsNamedAsMusicBrainzNamesThePregapElseHiddenTrack) {
    EXPECT_EQ(cuesheet::HiddenTrackTitle(), u"Hidden track"_s);
    EXPECT_EQ(cuesheet::HiddenTrackTitle(u"  "_s), u"Hidden track"_s);
    EXPECT_EQ(cuesheet::HiddenTrackTitle(u"Untitled"_s), u"Untitled"_s);
    EXPECT_EQ(cuesheet::HiddenTrackFileBase(cuesheet::HiddenTrackTitle()), u"00 Hidden track"_s);
}

} // namespace
