#pragma once

// The options of the commands that copy, `rip` and `convert`, read into a plain value over the
// stored settings, with every check that needs no disc and no folder. The run engine takes it
// from there: it checks the folders and the encoder, and runs.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "compressed/Compressor.h"

namespace cli {

struct TCommand;
struct ParsedArgs;

// What a run makes: wave files, files of one compressed format, RealAudio files, in any
// combination the control panel allows.
struct TOutputs {
    bool Wave = false;
    std::optional<compressed::TFormat> Compressed;
    bool RealAudio = false;
    bool Any() const { return Wave || Compressed || RealAudio; }
    bool operator==(const TOutputs&) const = default;
};

// What the stored settings choose, as the control panel and the compressed files window read
// them: the ticked outputs, the compressed format and its quality, the drive's read offset.
struct TRunDefaults {
    bool ToWave = false, ToRealAudio = false, ToCompressed = false;
    QString FormatName = QStringLiteral("flac"); // as stored; may name no format
    std::optional<int> Quality;                  // as stored; nothing when none is
    int ReadOffset = 0;
};
TRunDefaults StoredRunDefaults();

struct TRunOptions {
    // rip: the disc (--drive, --image; both empty: as the windows choose)
    QString Drive;
    QString Image;
    // convert: FILE, FOLDER and PLAYLIST arguments
    QStringList Files;
    TOutputs Outputs;
    int Quality = 0;         // of Outputs.Compressed, on its format's scale; 0 without one
    QString Output;          // empty: each output's stored folder
    QString Pattern;         // empty: the stored pattern
    std::vector<int> Tracks; // in order, each once; empty: every track
    int ReadOffset = 0;      // samples
    QString Release;         // empty: the first release, when several
    bool Lookup = true;
    bool RealTime = false;
    int Jobs = 1;
    bool Json = false;
    bool Quiet = false;
};

// --to's list: "wav", one of "flac", "opus", "vorbis" and "mp3", and "ra", separated by commas.
std::optional<TOutputs> OutputsOf(const QString& text, QString* problem);
// --quality on the scale of `format`: FLAC level 0-8, Opus kb/s 6-256, Vorbis 0-10, MP3 "V0"
// to "V9" (or 0-9) or a constant rate of 32-320 kb/s that MP3 has.
std::optional<int> QualityOf(compressed::TFormat format, const QString& text, QString* problem);
// --tracks: numbers and ranges from 1 to 99 separated by commas ("1,3-5"), in order, each once.
std::optional<std::vector<int>> TracksOf(const QString& text, QString* problem);

// The options of `command` (RipCommand() or ConvertCommand()) over `stored`. Nothing, with
// `problem` in words for a usage error, when one of them cannot be taken.
std::optional<TRunOptions> RunOptionsOf(const TCommand& command, const ParsedArgs& args,
                                        const TRunDefaults& stored, QString* problem);

} // namespace cli
