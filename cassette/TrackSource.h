#pragma once

// The audio of a tape's tracks, read as fast as the source gives it: what the tracks'
// loudness is measured from and the sides are rendered from, apart from the run's plays. A
// track is whole sectors of CD audio, as a run plays it: a disc's track up to the next one, an
// audio file's up to its last sector, filled with silence. Made on the GUI thread, then used by
// one thread at a time.

#include <QString>
#include <QtGlobal>
#include <memory>

#include "platform/CDContents.h"

namespace platform {
class DiscImage;
class SectorSource;
} // namespace platform

namespace cassette {

class TTrackSource {
public:
    static constexpr int Rate = 44100;

    virtual ~TTrackSource() = default;
    // Tracks count from 1.
    virtual int Tracks() const = 0;
    // Stereo frames of a track; 0 for a number that is no track.
    virtual qint64 Frames(int track) const = 0;
    // Reads frames [from, from + count) of the track, interleaved left then right, into `out`;
    // false, with `why` in words for the user, when the source cannot give them.
    virtual bool Read(int track, qint64 from, qint64 count, qint16* out, QString* why) = 0;
};

// The tracks of a disc whose table is `toc`, read from its sectors.
std::unique_ptr<TTrackSource> DiscTrackSource(std::unique_ptr<platform::SectorSource> sectors,
                                              const platform::DiscToc& toc);
// The tracks of a disc image: a CUE sheet's, or the audio files' (files::MakeFilesImage).
std::unique_ptr<TTrackSource> ImageTrackSource(std::unique_ptr<platform::DiscImage> image);

} // namespace cassette
