#pragma once

// An audio file of any format libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 ...),
// or FLAC in Ogg (through libFLAC, since libsndfile does not read it), read as CD audio: 44100 Hz
// 16-bit stereo frames, interleaved left then right. A file at another rate is converted on the
// fly; a mono file plays on both channels, and of more than two channels the first two are taken.
// Nothing of the file is held beyond what one read needs. Not thread-safe: one reader at a time.

#include <QString>
#include <QtGlobal>
#include <memory>

namespace files {

class AudioDecoder {
public:
    static constexpr int Rate = 44100;

    // Nothing, with `why` in words for the user, when the file cannot be read as audio.
    static std::unique_ptr<AudioDecoder> Open(const QString& path, QString* why);
    ~AudioDecoder();

    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Frames the file lasts at 44100 Hz.
    qint64 Frames() const;
    // The file's own rate and channels.
    int SourceRate() const;
    int SourceChannels() const;
    // The frame the next read starts at.
    qint64 Position() const;
    // Moves to `frame` (0 .. Frames()); false when the file cannot seek there. In a file at
    // another rate the conversion starts afresh from there.
    bool Seek(qint64 frame);
    // Reads up to `count` frames into `out` (2 x count samples); the number read, 0 at the
    // end, -1 with Error() set when the file fails. A file whose decoder ends before the
    // length its header gives is cut short, and fails there; only the few frames a rate
    // conversion may fall short by at the very end are made up with silence.
    qint64 Read(qint16* out, qint64 count);
    QString Error() const;

private:
    struct State;
    explicit AudioDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> F;
};

// The title and artist a file's tags give it (a wave file's RIFF INFO list where it has no
// other tag with a title); empty where it has none.
struct FileTags {
    QString Title;
    QString Artist;
    QString Album;
    QString AlbumArtist;
};
FileTags ReadFileTags(const QString& path);

// The name a file's tags give it: "artist - title", or the title alone; empty when the file
// has no title tag.
QString TagName(const QString& path);
QString TagName(const FileTags& tags);

// The name of a row for the file: its tags' name, else its file name without extension.
QString DisplayName(const QString& path);

} // namespace files
