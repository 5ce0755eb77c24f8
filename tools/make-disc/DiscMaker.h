#pragma once

// The disc-image maker: an audio CD as one BINARY file and its CUE sheet, either of
// synthesized music (the demo disc, test discs) or of wave files.

#include <QString>
#include <QStringList>
#include <vector>

namespace discmaker {

struct SynthOptions {
    // Silence before every track but the first, marked as the track's INDEX 00.
    double PregapSeconds = 0;
};

// Sectors of 1/75 second in a length, as the maker rounds it: to the nearest whole sector.
qint64 SecondsToSectors(double seconds);

// Writes NAME.bin and NAME.cue for `cuePath` NAME.cue: one track of each length, each with
// its own chord and melody, the same bytes for the same seed. False, with `error` set, when
// a length is not usable or a file cannot be written.
bool WriteSynthesizedDisc(const QString& cuePath, const std::vector<double>& trackSeconds,
                          quint32 seed, const SynthOptions& options, QString* error);

// Writes NAME.bin and NAME.cue with one track per wave file, in the order given, each
// padded with silence to a whole sector. The files must be 16-bit stereo PCM at 44100 Hz.
bool WriteDiscFromWaves(const QString& cuePath, const QStringList& wavFiles, QString* error);

} // namespace discmaker
