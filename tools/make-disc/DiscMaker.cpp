#include "make-disc/DiscMaker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/CueSheet.h"
#include "platform/DiscImage.h"
#include "platform/WaveHeader.h"

using namespace Qt::Literals::StringLiterals;
using platform::DiscImage;

namespace discmaker {

namespace {

constexpr int SampleRate = 44100;
constexpr int FramesPerSector = DiscImage::SectorBytes / 4;
constexpr qint64 MaxTrackSectors = 80 * 60 * platform::CueSectorsPerSecond;
constexpr int MaxTracks = 99;

// One BINARY file, written a piece at a time and put in place only when complete.
class BinWriter {
public:
    explicit BinWriter(const QString& path) : FFile(path) {}

    bool Open(QString* error) {
        if (FFile.open(QIODevice::WriteOnly)) return true;
        return Fail(error);
    }
    bool Write(const QByteArray& bytes, QString* error) {
        if (FFile.write(bytes) == bytes.size()) {
            FBytes += bytes.size();
            return true;
        }
        return Fail(error);
    }
    // Silence up to the end of the sector under way.
    bool PadSector(QString* error) {
        const qint64 rest =
            (DiscImage::SectorBytes - FBytes % DiscImage::SectorBytes) % DiscImage::SectorBytes;
        return Write(QByteArray(rest, '\0'), error);
    }
    bool Commit(QString* error) { return FFile.commit() || Fail(error); }
    qint64 Sector() const { return FBytes / DiscImage::SectorBytes; }

private:
    bool Fail(QString* error) {
        if (error)
            *error = QFileInfo(FFile.fileName()).fileName() + u": cannot be written: "_s +
                     FFile.errorString();
        return false;
    }

    QSaveFile FFile;
    qint64 FBytes = 0;
};

struct TrackPlace {
    qint64 Pregap = -1; // sector of INDEX 00, or -1
    qint64 Start = 0;   // sector of INDEX 01
};

// NAME.bin beside NAME.cue, or nothing when the sheet's name does not end in ".cue".
QString BinPath(const QString& cuePath, QString* error) {
    if (!cuePath.endsWith(u".cue"_s, Qt::CaseInsensitive) ||
        QFileInfo(cuePath).fileName().size() < 5) {
        if (error) *error = u"%1: the sheet's name must end in .cue"_s.arg(cuePath);
        return {};
    }
    return cuePath.chopped(4) + u".bin"_s;
}

bool WriteCue(const QString& cuePath, const QString& binPath, const std::vector<TrackPlace>& places,
              QString* error) {
    const QString binName = QFileInfo(binPath).fileName();
    if (binName.contains(u'"')) {
        if (error) *error = u"%1: a sheet cannot name a file with a quote in it"_s.arg(binName);
        return false;
    }
    QString text = u"REM Made by make-disc\nFILE \"%1\" BINARY\n"_s.arg(binName);
    for (size_t n = 0; n < places.size(); ++n) {
        text += u"  TRACK %1 AUDIO\n"_s.arg(int(n + 1), 2, 10, QChar(u'0'));
        if (places[n].Pregap >= 0)
            text += u"    INDEX 00 %1\n"_s.arg(platform::FormatCueTime(places[n].Pregap));
        text += u"    INDEX 01 %1\n"_s.arg(platform::FormatCueTime(places[n].Start));
    }
    QSaveFile out(cuePath);
    const QByteArray bytes = text.toUtf8();
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = QFileInfo(cuePath).fileName() + u": cannot be written: "_s + out.errorString();
    return false;
}

// splitmix64: small, and the same numbers on every compiler, unlike the standard
// distributions.
class Random {
public:
    explicit Random(quint64 seed) : FState(seed) {}
    quint64 Next() {
        quint64 z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }
    int Below(int n) { return int(Next() % quint64(n)); }

private:
    quint64 FState;
};

double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A track's music: a soft pad on a chord, an arpeggiated melody over it, a breath of noise.
class Voice {
public:
    Voice(quint32 seed, int track, qint64 frames)
        : FRandom((quint64(seed) << 8) ^ quint64(track) ^ 0xC0FFEEull), FFrames(frames) {
        // Roots walk a circle of pleasant keys, so neighbouring tracks never share one.
        static constexpr int Roots[] = {0, 7, 2, 9, 4, 11, 5, 10, 3, 8, 1, 6};
        const int root = 48 + Roots[(track + int(seed % 12)) % 12];
        const int third = FRandom.Below(2) == 0 ? 4 : 3;
        const int tones[] = {root, root + third, root + 7};
        for (int k = 0; k < 3; ++k)
            FPad[k] = NoteHz(tones[k]);
        const int steps[] = {0, third, 7, 12, 12 + third, 19, 24};
        for (double& note : FMelody)
            note = NoteHz(root + 12 + steps[FRandom.Below(7)]);
        FNoteFrames = (0.16 + 0.2 * FRandom.Uniform()) * SampleRate;
        FPan = 0.25 + 0.5 * FRandom.Uniform();
        const double seconds = double(frames) / SampleRate;
        FFadeFrames = std::max(1.0, std::min(0.6, seconds / 4) * SampleRate);
    }

    // The next `count` stereo frames as 16-bit little-endian samples.
    QByteArray Render(qint64 count) {
        QByteArray bytes(count * 4, Qt::Uninitialized);
        char* out = bytes.data();
        constexpr double Tau = 2 * std::numbers::pi;
        for (qint64 i = 0; i < count; ++i, ++FFrame) {
            const double t = double(FFrame) / SampleRate;
            double left = 0, right = 0;
            for (const double hz : FPad) {
                left += std::sin(Tau * hz * t);
                right += std::sin(Tau * hz * 1.002 * t); // a slight detune widens it
            }
            const double swell = 0.75 + 0.25 * std::sin(Tau * 0.2 * t);
            left *= 0.11 * swell;
            right *= 0.11 * swell;

            const qint64 note = qint64(double(FFrame) / FNoteFrames);
            const double since = (double(FFrame) - double(note) * FNoteFrames) / SampleRate;
            const double hz = FMelody[size_t(note % std::ssize(FMelody))];
            const double envelope = (1 - std::exp(-since * 80)) * std::exp(-since * 7);
            const double tone =
                envelope * (std::sin(Tau * hz * t) + 0.25 * std::sin(2 * Tau * hz * t)) * 0.34;
            left += tone * (1 - FPan);
            right += tone * FPan;

            FNoise = 0.9 * FNoise + 0.1 * (FRandom.Uniform() * 2 - 1);
            left += FNoise * 0.015;
            right += FNoise * 0.015;

            const double edge = std::min(double(FFrame), double(FFrames - 1 - FFrame));
            const double x = std::clamp(edge / FFadeFrames, 0.0, 1.0);
            const double fade = x * x * (3 - 2 * x);
            qToLittleEndian<qint16>(Sample(left * fade), out);
            qToLittleEndian<qint16>(Sample(right * fade), out + 2);
            out += 4;
        }
        return bytes;
    }

private:
    static qint16 Sample(double value) {
        return qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
    }

    Random FRandom;
    qint64 FFrames;
    qint64 FFrame = 0;
    double FPad[3] = {};
    double FMelody[8] = {};
    double FNoteFrames = 0;
    double FPan = 0.5;
    double FFadeFrames = 1;
    double FNoise = 0;
};

} // namespace

qint64 SecondsToSectors(double seconds) {
    return qint64(std::llround(seconds * platform::CueSectorsPerSecond));
}

bool WriteSynthesizedDisc(const QString& cuePath, const std::vector<double>& trackSeconds,
                          quint32 seed, const SynthOptions& options, QString* error) {
    auto fail = [error](const QString& what) {
        if (error) *error = what;
        return false;
    };
    if (trackSeconds.empty() || trackSeconds.size() > MaxTracks)
        return fail(u"a disc has 1 to %1 tracks, not %2"_s.arg(MaxTracks).arg(trackSeconds.size()));
    for (const double seconds : trackSeconds)
        if (!std::isfinite(seconds) || SecondsToSectors(seconds) < 1 ||
            SecondsToSectors(seconds) > MaxTrackSectors)
            return fail(u"a track of %1 seconds cannot be made; tracks last 1/75 s to 80 min"_s.arg(
                seconds));
    const double pregap = options.PregapSeconds;
    if (!std::isfinite(pregap) || pregap < 0 || pregap > 60)
        return fail(u"a pregap of %1 seconds cannot be made; pregaps last 0 to 60 s"_s.arg(pregap));
    const qint64 pregapSectors = SecondsToSectors(pregap);

    const QString binPath = BinPath(cuePath, error);
    if (binPath.isEmpty()) return false;
    BinWriter bin(binPath);
    if (!bin.Open(error)) return false;
    std::vector<TrackPlace> places;
    for (size_t n = 0; n < trackSeconds.size(); ++n) {
        TrackPlace place;
        if (n > 0 && pregapSectors > 0) {
            place.Pregap = bin.Sector();
            if (!bin.Write(QByteArray(pregapSectors * DiscImage::SectorBytes, '\0'), error))
                return false;
        }
        place.Start = bin.Sector();
        const qint64 frames = SecondsToSectors(trackSeconds[n]) * FramesPerSector;
        Voice voice(seed, int(n), frames);
        for (qint64 done = 0; done < frames;) {
            const qint64 count = std::min<qint64>(frames - done, SampleRate);
            if (!bin.Write(voice.Render(count), error)) return false;
            done += count;
        }
        places.push_back(place);
    }
    return bin.Commit(error) && WriteCue(cuePath, binPath, places, error);
}

bool WriteDiscFromWaves(const QString& cuePath, const QStringList& wavFiles, QString* error) {
    auto fail = [error](const QString& what) {
        if (error) *error = what;
        return false;
    };
    if (wavFiles.isEmpty() || wavFiles.size() > MaxTracks)
        return fail(u"a disc has 1 to %1 tracks, not %2"_s.arg(MaxTracks).arg(wavFiles.size()));
    const QString binPath = BinPath(cuePath, error);
    if (binPath.isEmpty()) return false;
    BinWriter bin(binPath);
    if (!bin.Open(error)) return false;
    std::vector<TrackPlace> places;
    for (const QString& path : wavFiles) {
        const QString name = QFileInfo(path).fileName();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(name + u": cannot be opened: "_s + in.errorString());
        const platform::WaveReader read = [&in](qint64 offset, qint64 count) {
            return in.seek(offset) ? in.read(count) : QByteArray();
        };
        QString wrong;
        const std::optional<platform::WaveData> data =
            platform::ParseWaveHeader(in.size(), read, &wrong);
        if (!data) return fail(name + u": "_s + wrong);
        const qint64 bytes = data->Bytes / 4 * 4;
        if (bytes == 0) return fail(name + u": holds no samples"_s);

        places.push_back({-1, bin.Sector()});
        if (!in.seek(data->Offset)) return fail(name + u": cannot be read: "_s + in.errorString());
        for (qint64 done = 0; done < bytes;) {
            const QByteArray piece = in.read(std::min<qint64>(bytes - done, 1 << 20));
            if (piece.isEmpty()) return fail(name + u": cannot be read: "_s + in.errorString());
            if (!bin.Write(piece, error)) return false;
            done += piece.size();
        }
        if (!bin.PadSector(error)) return false;
    }
    return bin.Commit(error) && WriteCue(cuePath, binPath, places, error);
}

} // namespace discmaker
