#pragma once

// A copy run's plan: a plain value, made before the run by a front end (the control panel from
// its windows, a command from its options and the stored settings) and handed to the engine,
// which checks it and runs it. It names the source, the tracks in the order they are copied
// with their names and the album they belong to, what each output makes and where, and how
// the run goes.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cassette/CassPlan.h"
#include "compressed/Compressor.h"
#include "discinfo/AlbumData.h"
#include "files/FileList.h"
#include "wave/Audio.h"

namespace run {

// The recorder's format: the wave files' own, or CD audio for waves that only serve encoders.
struct TWaveFormat {
    TBPS Bits = TBPS::_16;
    TChannels Channels = TChannels::Stereo;
    quint16 Rate = 44100;
    bool operator==(const TWaveFormat&) const = default;
};

// Wave files of the tracks, named after them.
struct TWavePlan {
    QString Folder;
    TWaveFormat Format;
};

// A compressed file of each track, encoded behind the recording.
struct TCompressedPlan {
    std::optional<compressed::TFormat> Format; // nothing: no format is chosen
    int Quality = 0;                           // on the format's scale; may be out of it
    QString Pattern;                           // the files' paths below Folder
    QString Folder;
    bool ReplayGain = true;
    int Jobs = 1; // files encoded at once
};

// A RealAudio file of each track, made by the outside encoder behind the recording: the
// encoder, its codec (or, for the newest generation, target and format) and what it writes.
struct TRealAudioPlan {
    QString Folder;
    QString Encoder; // the encoder's path
    QString Codec;   // the codec's name, as the encoder's generation lists it
    int Target = 0;
    int Format = 0;
    bool RealPlayer5 = false;
    QString Title, Author, Copyright;
    bool PerfectPlay = false;
    bool SelectiveRecord = false;
};

// The tape: the planner's sides, and the silence before and between the tracks of a side.
struct TCassettePlan {
    cassette::TPlan Plan;
    cassette::TTapeSpacing Spacing;
};

struct TPlan {
    enum class TSource {
        Disc,  // the disc in the CD device the engine was given
        Files, // the audio files, made into a disc of their own and played through its drive
    };
    TSource Source = TSource::Disc;
    // The files of a run of the audio files: track n is Files[n - 1].
    std::vector<files::FileRow> Files;

    // What the run copies, in order: the source's track numbers and, with a cassette, its
    // side markers (-1 after side one, -2 after side two).
    std::vector<int> Order;
    // The tracks' names: Names[n - 1] is track n's, as the user or a source gave it (empty
    // for a track without one, whose file is "Track n").
    QStringList Names;
    // The disc's album, and its number of tracks: the tags of its compressed files.
    discinfo::AlbumData Album;
    int TotalTracks = 0;

    std::optional<TWavePlan> Wave;
    std::optional<TCompressedPlan> Compressed;
    std::optional<TRealAudioPlan> RealAudio;
    std::optional<TCassettePlan> Cassette;

    // Copy as fast as the disc is read, where the outputs allow: files alone, recorded from the
    // CD line. A tape always records in real time, and so does a sound card's input.
    bool Fast = true;
    // The drive's read offset in samples, which digital reads make up for.
    int ReadOffset = 0;
    // The screen saver is held off from the start until nothing works for the run any more.
    bool DisableScreenSaver = false;
    // Where the copy log goes; empty: no log (a cassette alone makes no file to keep one by).
    QString LogFolder;

    // The tracks are recorded to wave files, for one output or more.
    bool Records() const { return Wave || Compressed || RealAudio; }
    // The track's name; empty when it has none.
    QString Name(int track) const { return track >= 1 ? Names.value(track - 1) : QString(); }
};

// Where the copy log of a run goes, as the windows have always kept it: beside the wave files,
// else beside the RealAudio files, else the compressed ones.
QString LogFolderOf(const TPlan& plan);

} // namespace run
