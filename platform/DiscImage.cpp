#include "platform/DiscImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "files/AudioDecoder.h"

#include "platform/CDTextPacks.h"
#include "platform/CueSheet.h"
#include "platform/WaveHeader.h"

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// A sheet is a page of text; anything larger is the wrong file.
constexpr qint64 MaxCueBytes = 1 << 20;
// Eight language blocks of 256 packs, a header and a little slack.
constexpr qint64 MaxCdTextBytes = 1 << 16;
constexpr int FrameBytes = 4; // one 16-bit stereo sample frame

struct AudioFile {
    QString Path;
    QString Name;      // for messages
    qint64 Offset = 0; // of its first sample byte
    qint64 Bytes = 0;  // of whole sample frames
    qint64 Sectors = 0;
    // Read through its decoder (FLAC, MP3, a wave file at another rate ...): Offset and Bytes
    // are then those of the decoded CD audio.
    bool Decoded = false;
    // Raw samples of big-endian bytes (MOTOROLA), swapped as they are read.
    bool Swapped = false;
};

// A file that holds nothing but a mixed-mode disc's leading data track: its sectors count, in
// the size its mode gives them; what they hold is never played.
bool MeasureDataFile(const CueFile& entry, int sectorBytes, AudioFile& file, QString* error) {
    if (entry.Type != CueFileType::Binary) {
        *error = file.Name + u": holds the data track but is no BINARY file"_s;
        return false;
    }
    file.Sectors = QFileInfo(file.Path).size() / sectorBytes;
    return true;
}

// A run of the disc's sectors: from one file, or silence that no file holds.
struct Segment {
    qint64 Lsn = 0;
    qint64 Count = 0;
    int File = -1; // -1: silence
    qint64 FileSector = 0;
};

class CueImage final : public DiscImage {
public:
    CueImage(QString name, std::vector<AudioFile> files, std::vector<Segment> segments,
             std::vector<ImageTrack> tracks, qint64 leadOut, qint64 dataStart, qint64 discEnd,
             qint64 leadingData, int firstNumber, CDText text)
        : FName(std::move(name)), FFiles(std::move(files)), FSegments(std::move(segments)),
          FTracks(std::move(tracks)), FLeadOut(leadOut), FDataStart(dataStart), FDiscEnd(discEnd),
          FLeadingData(leadingData), FFirstNumber(firstNumber), FText(std::move(text)) {}

    const std::vector<ImageTrack>& Tracks() const override { return FTracks; }
    qint64 LeadOut() const override { return FLeadOut; }
    QString Name() const override { return FName; }
    qint64 DataStart() const override { return FDataStart; }
    qint64 DiscEnd() const override { return FDiscEnd; }
    qint64 LeadingDataStart() const override { return FLeadingData; }
    int FirstTrackNumber() const override { return FFirstNumber; }
    CDText Text() const override { return FText; }
    bool Read(qint64 lsn, qint64 count, char* buffer, QString* error) override;

private:
    bool ReadFile(const Segment& segment, qint64 skip, qint64 count, char* buffer,
                  QString* error) const;

    bool ReadDecoded(const Segment& segment, qint64 skip, qint64 count, char* buffer,
                     QString* error) const;

    QString FName;
    std::vector<AudioFile> FFiles;
    // One decoder per decoded file, opened at its first read and kept, so that play going on
    // from where it stopped needs no seek. Reads may come from the play thread.
    mutable std::mutex FDecoding;
    mutable std::vector<std::unique_ptr<files::AudioDecoder>> FDecoders;
    std::vector<Segment> FSegments;
    std::vector<ImageTrack> FTracks;
    qint64 FLeadOut = 0;
    qint64 FDataStart = -1;
    qint64 FDiscEnd = -1;
    qint64 FLeadingData = -1;
    int FFirstNumber = 1;
    CDText FText;
};

bool CueImage::Read(qint64 lsn, qint64 count, char* buffer, QString* error) {
    if (lsn < 0 || count < 0 || lsn > FLeadOut - count) {
        if (error)
            *error = u"%1: %2 sectors from sector %3 are not all on the disc, which ends before "
                     "sector %4"_s.arg(QFileInfo(FName).fileName(), QString::number(count),
                                       QString::number(lsn), QString::number(FLeadOut));
        return false;
    }
    auto segment = std::upper_bound(FSegments.begin(), FSegments.end(), lsn,
                                    [](qint64 at, const Segment& s) { return at < s.Lsn; });
    --segment; // the first segment starts at 0, so there is one at or before lsn
    while (count > 0) {
        const qint64 skip = lsn - segment->Lsn;
        const qint64 n = std::min(count, segment->Count - skip);
        if (segment->File < 0)
            std::memset(buffer, 0, size_t(n * SectorBytes));
        else if (!ReadFile(*segment, skip, n, buffer, error))
            return false;
        buffer += n * SectorBytes;
        lsn += n;
        count -= n;
        ++segment;
    }
    return true;
}

// Each read opens the file anew: a file that was deleted or replaced since the disc was
// opened is then noticed, and reads share no state.
bool CueImage::ReadFile(const Segment& segment, qint64 skip, qint64 count, char* buffer,
                        QString* error) const {
    const AudioFile& file = FFiles[size_t(segment.File)];
    if (file.Decoded) return ReadDecoded(segment, skip, count, buffer, error);
    const qint64 from = (segment.FileSector + skip) * SectorBytes;
    const qint64 wanted = count * SectorBytes;
    // A wave file's samples may end inside its last sector: the rest is silence.
    const qint64 held = std::min(wanted, file.Bytes - from);
    auto fail = [&](const QString& what) {
        if (error) *error = file.Name + u": "_s + what;
        return false;
    };
    QFile in(file.Path);
    if (!in.open(QIODevice::ReadOnly)) return fail(u"cannot be opened: "_s + in.errorString());
    if (!in.seek(file.Offset + from)) return fail(u"cannot be read: "_s + in.errorString());
    const qint64 got = in.read(buffer, held);
    if (got < 0) return fail(u"cannot be read: "_s + in.errorString());
    if (got < held) return fail(u"has become shorter since the disc was opened"_s);
    if (file.Swapped)
        for (qint64 i = 0; i + 1 < held; i += 2)
            std::swap(buffer[i], buffer[i + 1]);
    std::memset(buffer + held, 0, size_t(wanted - held));
    return true;
}

bool CueImage::ReadDecoded(const Segment& segment, qint64 skip, qint64 count, char* buffer,
                           QString* error) const {
    const std::lock_guard lock(FDecoding);
    const size_t index = size_t(segment.File);
    const AudioFile& file = FFiles[index];
    if (FDecoders.size() < FFiles.size()) FDecoders.resize(FFiles.size());
    std::unique_ptr<files::AudioDecoder>& decoder = FDecoders[index];
    auto fail = [&](const QString& what) {
        if (error) *error = what;
        decoder.reset(); // opened afresh next time, in case the file comes back
        return false;
    };
    if (!decoder) {
        QString why;
        decoder = files::AudioDecoder::Open(file.Path, &why);
        if (!decoder) return fail(file.Name + u": "_s + why);
        if (decoder->Frames() * FrameBytes < file.Bytes)
            return fail(file.Name + u": has become shorter since the disc was opened"_s);
    }
    const qint64 frame = (segment.FileSector + skip) * SectorBytes / FrameBytes;
    const qint64 wanted = count * SectorBytes / FrameBytes;
    const qint64 held = std::clamp<qint64>(file.Bytes / FrameBytes - frame, 0, wanted);
    auto* out = reinterpret_cast<qint16*>(buffer);
    if (held > 0) {
        if (!decoder->Seek(frame)) return fail(decoder->Error());
        for (qint64 done = 0; done < held;) {
            const qint64 got = decoder->Read(out + 2 * done, held - done);
            if (got < 0) return fail(decoder->Error());
            if (got == 0)
                return fail(file.Name + u": has become shorter since the disc was opened"_s);
            done += got;
        }
    }
    std::memset(buffer + held * FrameBytes, 0, size_t((wanted - held) * FrameBytes));
    return true;
}

// The entry of `folder` called `name`, or else the one whose name matches it without regard
// to case; empty when there is none, with `alike` set to the number of case matches.
QString InFolder(const QDir& folder, const QString& name, qsizetype* alike) {
    *alike = 0;
    const QString path = folder.filePath(name);
    if (QFileInfo::exists(path)) return path;
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList matches;
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) matches += entry;
    *alike = matches.size();
    return matches.size() == 1 ? folder.filePath(matches.front()) : QString();
}

} // namespace

QString FindSheetFile(const QDir& folder, const QString& name, QString* why) {
    QString named = name;
    if (named.contains(u'\\') && !QFileInfo::exists(folder.filePath(named)))
        named.replace(u'\\', u'/');
    const QFileInfo info(QDir::cleanPath(folder.filePath(named)));
    qsizetype alike = 0;
    QString path = InFolder(info.dir(), info.fileName(), &alike);
    if (path.isEmpty() && alike == 0) {
        const QString base =
            name.sliced(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
        if (base.size() < name.size() && !base.isEmpty() && base != u"." && base != u"..") {
            path = InFolder(folder, base, &alike);
            if (path.isEmpty()) {
                *why = alike == 0
                           ? u"the file \"%1\" is missing, and so is \"%2\" beside the sheet"_s.arg(
                                 name, base)
                           : u"the file \"%1\" is missing, and %2 names beside the sheet differ "
                             "from \"%3\" only in case"_s.arg(name, QString::number(alike), base);
                return {};
            }
        }
    }
    if (path.isEmpty()) {
        *why = alike == 0
                   ? u"the file \"%1\" is missing"_s.arg(name)
                   : u"the file \"%1\" is missing, and %2 names differ from it only in case"_s.arg(
                         name, QString::number(alike));
        return {};
    }
    if (!QFileInfo(path).isFile()) {
        *why = u"\"%1\" is not a file"_s.arg(name);
        return {};
    }
    return path;
}

namespace {

// Where a BINARY file's sectors or a WAVE file's samples are. A file whose audio is followed by
// data sectors of another size (`mixed`) is not a whole number of audio sectors, and only the
// audio in front matters. What the file holds decides over the sheet's word for it: sheets say
// BINARY of wave, FLAC and MP3 files too, and raw samples have no header.
bool MeasureFile(const CueFile& entry, bool mixed, AudioFile& file, QString* error) {
    auto fail = [&](const QString& what) {
        *error = file.Name + u": "_s + what;
        return false;
    };
    QFile in(file.Path);
    if (!in.open(QIODevice::ReadOnly)) return fail(u"cannot be opened: "_s + in.errorString());
    const qint64 size = in.size();
    CueFileType type = entry.Type;
    if (type == CueFileType::Binary || type == CueFileType::Motorola) {
        switch (AudioContainerOf(in.peek(ContainerHeadBytes))) {
        case AudioContainer::Wave:
            type = CueFileType::Wave;
            break;
        case AudioContainer::Other:
            type = CueFileType::Decoded;
            break;
        case AudioContainer::None:
            break;
        }
    }
    if (type == CueFileType::Binary || type == CueFileType::Motorola) {
        file.Swapped = type == CueFileType::Motorola;
        if (size % DiscImage::SectorBytes != 0 && !mixed)
            return fail(u"its %1 bytes are not a whole number of %2-byte sectors"_s.arg(size).arg(
                DiscImage::SectorBytes));
        file.Offset = 0;
        file.Bytes = size / DiscImage::SectorBytes * DiscImage::SectorBytes;
    } else {
        // A wave file of CD audio in the plain header is read as it lies; every other file of
        // audio (an extensible header, another rate or format, FLAC, MP3 ...) is decoded.
        std::optional<WaveData> data;
        QString wrong;
        if (type == CueFileType::Wave) {
            const WaveReader read = [&in](qint64 offset, qint64 count) {
                return in.seek(offset) ? in.read(count) : QByteArray();
            };
            data = ParseWaveHeader(size, read, &wrong);
        }
        if (data) {
            file.Offset = data->Offset;
            file.Bytes = data->Bytes / FrameBytes * FrameBytes;
        } else {
            in.close();
            QString why;
            const std::unique_ptr<files::AudioDecoder> decoder =
                files::AudioDecoder::Open(file.Path, &why);
            if (!decoder) return fail(wrong.isEmpty() ? why : wrong);
            file.Decoded = true;
            file.Offset = 0;
            file.Bytes = decoder->Frames() * FrameBytes;
        }
    }
    file.Sectors = (file.Bytes + DiscImage::SectorBytes - 1) / DiscImage::SectorBytes;
    return true;
}

// Sectors of a CD-Extra disc's data from `from` (an index of its first data track) to the end
// of the sheet's last file: the data runs to the end of its files, each file's sectors of the
// size its data track's mode gives. -1 when a file of the data is missing or holds no raw
// sectors.
qint64 DataSectors(const CueSheet& sheet, size_t audio, const CueIndex& from, const QDir& folder,
                   const std::vector<AudioFile>& laidOut) {
    const std::vector<CueTrack>& tracks = sheet.Tracks;
    const CueTrack& first = tracks[audio];
    auto sizeOf = [&](int f) -> qint64 {
        if (sheet.Files[size_t(f)].Type != CueFileType::Binary) return -1;
        QString why;
        const QString path = size_t(f) < laidOut.size()
                                 ? laidOut[size_t(f)].Path
                                 : FindSheetFile(folder, sheet.Files[size_t(f)].Name, &why);
        if (path.isEmpty()) return -1;
        return QFileInfo(path).size();
    };
    // In a file that also holds audio, the sectors in front of the data track are audio ones.
    const bool withAudio =
        std::any_of(tracks.begin(), tracks.begin() + qsizetype(audio),
                    [&](const CueTrack& t) { return t.Index01.File == from.File; });
    const CueIndex& begin = first.Index00.Present() ? first.Index00 : first.Index01;
    const qint64 audioSectors = !withAudio                ? 0
                                : begin.File == from.File ? begin.Sector
                                                          : from.Sector;
    const qint64 offset = audioSectors * DiscImage::SectorBytes +
                          (from.Sector - audioSectors) * first.DataSectorBytes;
    qint64 size = sizeOf(from.File);
    if (size < offset) return -1;
    qint64 sectors = (size - offset) / first.DataSectorBytes;
    int bytes = first.DataSectorBytes;
    for (int f = from.File + 1; f < int(sheet.Files.size()); ++f) {
        // A file's sectors are those of the data track that begins in it.
        for (size_t n = audio + 1; n < tracks.size(); ++n) {
            const CueIndex& at =
                tracks[n].Index00.Present() ? tracks[n].Index00 : tracks[n].Index01;
            if (at.File == f) {
                bytes = tracks[n].DataSectorBytes;
                break;
            }
        }
        if ((size = sizeOf(f)) < 0) return -1;
        sectors += size / bytes;
    }
    // Silence that the sheet puts around the data tracks, in no file.
    for (size_t n = audio; n < tracks.size(); ++n)
        sectors += (n > audio ? tracks[n].Pregap : 0) + tracks[n].Postgap;
    return sectors;
}

// The CD-Text packs of a CDTEXTFILE; nothing when the file is missing or unreadable, since
// the disc plays as well without its text.
CDText ReadCdTextFile(const QDir& folder, const QString& name) {
    QString why;
    const QString path = name.isEmpty() ? QString() : FindSheetFile(folder, name, &why);
    if (path.isEmpty()) return {};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || in.size() > MaxCdTextBytes) return {};
    return ReadCDTextPacks(in.read(MaxCdTextBytes));
}

// The sheet's own text lines, and for what they leave out the CD-Text file's. The file
// numbers its tracks as the sheet does; the image's count from 1.
CDText DiscText(const CueSheet& sheet, size_t lead, size_t audio, const CDText& file) {
    auto either = [](const QString& own, const QString& other) {
        return own.isEmpty() ? other : own;
    };
    CDText text;
    text.Title = either(sheet.Title, file.Title);
    text.Performer = either(sheet.Performer, file.Performer);
    text.Songwriter = either(sheet.Songwriter, file.Songwriter);
    text.Date = sheet.Date;
    const int first = sheet.Tracks.front().Number;
    for (size_t n = lead; n < audio; ++n) {
        const CueTrack& track = sheet.Tracks[n];
        const size_t at = size_t(first - 1) + n;
        const CDTextTrack other = at < file.Tracks.size() ? file.Tracks[at] : CDTextTrack();
        text.Tracks.push_back({either(track.Title, other.Title),
                               either(track.Performer, other.Performer),
                               either(track.Songwriter, other.Songwriter)});
    }
    while (!text.Tracks.empty() && text.Tracks.back() == CDTextTrack())
        text.Tracks.pop_back();
    return text;
}

} // namespace

std::unique_ptr<DiscImage> OpenCueImage(const QString& cuePath, QString* error) {
    const QFileInfo cueInfo(cuePath);
    const QString cueName = cueInfo.fileName();
    QString why;
    auto fail = [&](const QString& what) -> std::unique_ptr<DiscImage> {
        if (error) *error = what;
        return nullptr;
    };
    auto failSheet = [&](const QString& what) { return fail(cueName + u": "_s + what); };
    auto failLine = [&](int line, const QString& what) {
        return failSheet(u"line %1: "_s.arg(line) + what);
    };

    QFile in(cuePath);
    if (!cueInfo.isFile() && cueInfo.exists()) return failSheet(u"is not a file"_s);
    if (!in.open(QIODevice::ReadOnly)) return failSheet(u"cannot be opened: "_s + in.errorString());
    if (in.size() > MaxCueBytes) return failSheet(u"is too large to be a CUE sheet"_s);
    const QByteArray bytes = in.read(MaxCueBytes + 1);
    if (bytes.size() > MaxCueBytes) return failSheet(u"is too large to be a CUE sheet"_s);
    if (in.error() != QFileDevice::NoError)
        return failSheet(u"cannot be read: "_s + in.errorString());
    // The names decide how the sheet's text is read, found as the disc will find them.
    const QDir folder = cueInfo.absoluteDir();
    QHash<QString, bool> found;
    const auto exists = [&](const QString& name) {
        auto known = found.constFind(name);
        if (known == found.cend()) {
            QString ignored;
            known = found.insert(name, !FindSheetFile(folder, name, &ignored).isEmpty());
        }
        return *known;
    };
    const std::optional<CueSheet> sheet = ParseCue(bytes, &why, exists);
    if (!sheet) return failSheet(why);

    const std::vector<CueTrack>& tracks = sheet->Tracks;
    // A mixed-mode disc's data track comes first: the audio tracks are those after it, and
    // what stands in front of the first of them is data, never played.
    const size_t lead = tracks.front().Data() ? 1 : 0;
    // The data session of a CD-Extra disc follows the audio: the audio ends where the first
    // data track after it begins, and files of data alone need not be there.
    const size_t audio = size_t(std::find_if(tracks.begin() + qsizetype(lead), tracks.end(),
                                             [](const CueTrack& t) { return t.Data(); }) -
                                tracks.begin());
    const CueTrack* data = audio < tracks.size() ? &tracks[audio] : nullptr;
    auto firstIndexOf = [](const CueTrack& track) -> const CueIndex& {
        return track.Index00.Present() ? track.Index00 : track.Index01;
    };
    size_t needed = sheet->Files.size();
    if (data) {
        const CueIndex& begin = firstIndexOf(*data);
        needed = std::max(size_t(tracks[audio - 1].Index01.File) + 1,
                          size_t(begin.File) + (begin.Sector > 0 ? 1 : 0));
    }

    auto firstAudio = [&]() -> const CueIndex& { return firstIndexOf(tracks[lead]); };
    if (lead > 0 && firstAudio().File == tracks.front().Index01.File &&
        tracks.front().DataSectorBytes != DiscImage::SectorBytes)
        return failLine(tracks[lead].Line,
                        u"TRACK %1 shares its file with the data track before it, whose sectors "
                        "are not of %2 bytes"_s.arg(tracks[lead].Number, 2, 10, QChar(u'0'))
                            .arg(DiscImage::SectorBytes));

    // The files, laid end to end: each one's first sector follows the last of the one before.
    std::vector<AudioFile> files;
    std::vector<qint64> base; // of each file laid out, and where the next one would start
    qint64 total = 0;
    for (size_t f = 0; f < needed; ++f) {
        const CueFile& entry = sheet->Files[f];
        AudioFile file;
        file.Path = FindSheetFile(folder, entry.Name, &why);
        // A rip of the audio lists the data track it did not copy, saying how long it is.
        const bool leading = lead > 0 && int(f) < firstAudio().File;
        if (file.Path.isEmpty() && leading && firstAudio().File == 1 &&
            sheet->DataTrackLength > 0) {
            file.Name = entry.Name;
            file.Sectors = sheet->DataTrackLength;
            base.push_back(total);
            total += file.Sectors;
            files.push_back(std::move(file));
            continue;
        }
        if (file.Path.isEmpty()) return failLine(entry.Line, why);
        file.Name = QFileInfo(file.Path).fileName();
        const bool mixed = data && data->DataSectorBytes != DiscImage::SectorBytes &&
                           firstIndexOf(*data).File == int(f);
        QString wrong;
        // Files in front of the first audio track's hold the leading data track alone.
        if (leading) {
            if (!MeasureDataFile(entry, tracks.front().DataSectorBytes, file, &wrong))
                return fail(wrong);
        } else if (!MeasureFile(entry, mixed, file, &wrong)) {
            return fail(wrong);
        }
        base.push_back(total);
        total += file.Sectors;
        files.push_back(std::move(file));
    }
    base.push_back(total);

    // An index past the end of its file; a data track may begin where the audio's file ends.
    auto pastEnd = [&](const CueIndex& index, int number, bool audioIndex) {
        const AudioFile& file = files[size_t(index.File)];
        if (index.Sector < file.Sectors || (!audioIndex && index.Sector == file.Sectors))
            return false;
        why =
            u"INDEX %1 %2 is past the end of %3, which is %4 long"_s.arg(number, 2, 10, QChar(u'0'))
                .arg(FormatCueTime(index.Sector), file.Name, FormatCueTime(file.Sectors));
        return true;
    };
    for (size_t n = lead; n < audio; ++n) {
        const CueTrack& track = tracks[n];
        if (track.Index00.Present() && pastEnd(track.Index00, 0, true))
            return failLine(track.Index00.Line, why);
        if (pastEnd(track.Index01, 1, true)) return failLine(track.Index01.Line, why);
    }
    if (data) {
        const CueIndex& begin = firstIndexOf(*data);
        if (size_t(begin.File) < files.size() &&
            pastEnd(begin, data->Index00.Present() ? 0 : 1, false))
            return failLine(begin.Line, why);
    }
    auto streamAt = [&](const CueIndex& index) { return base[size_t(index.File)] + index.Sector; };
    const qint64 audioEnd = data ? streamAt(firstIndexOf(*data)) : total;

    // The silence of PREGAP and POSTGAP lines, in the order it stands between the files'
    // sectors: a track's PREGAP before its first index, its POSTGAP before the next track's.
    struct Gap {
        qint64 At;
        qint64 Sectors;
    };
    std::vector<Gap> gaps;
    // The leading data track's own silence counts where the disc has it.
    if (lead > 0) {
        if (tracks.front().Pregap > 0)
            gaps.push_back({streamAt(firstIndexOf(tracks.front())), tracks.front().Pregap});
        if (tracks.front().Postgap > 0)
            gaps.push_back({streamAt(firstAudio()), tracks.front().Postgap});
    }
    for (size_t n = lead; n < audio; ++n) {
        const qint64 next = n + 1 < audio ? streamAt(firstIndexOf(tracks[n + 1])) : audioEnd;
        if (streamAt(tracks[n].Index01) >= next)
            return failLine(tracks[n].Line,
                            u"TRACK %1 has no audio of its own: the next index starts where its "
                            "INDEX 01 does"_s.arg(tracks[n].Number, 2, 10, QChar(u'0')));
        if (tracks[n].Pregap > 0)
            gaps.push_back({streamAt(firstIndexOf(tracks[n])), tracks[n].Pregap});
        if (tracks[n].Postgap > 0) gaps.push_back({next, tracks[n].Postgap});
    }

    std::vector<Segment> segments;
    qint64 lsn = 0;
    qint64 cursor = 0;
    // What stands in front of the first audio track is the leading data: silence to the player.
    const qint64 dataEnd = lead > 0 ? streamAt(firstAudio()) : 0;
    auto addFiles = [&](qint64 to) {
        for (size_t f = 0; f < files.size() && cursor < to; ++f) {
            const qint64 fileEnd = std::min(to, base[f] + files[f].Sectors);
            while (cursor < fileEnd) {
                const bool data = cursor < dataEnd;
                const qint64 end = data ? std::min(fileEnd, dataEnd) : fileEnd;
                segments.push_back({lsn, end - cursor, data ? -1 : int(f), cursor - base[f]});
                lsn += end - cursor;
                cursor = end;
            }
        }
    };
    for (const Gap& gap : gaps) {
        addFiles(gap.At);
        segments.push_back({lsn, gap.Sectors, -1, 0});
        lsn += gap.Sectors;
    }
    addFiles(audioEnd);
    const qint64 leadOut = lsn;

    // A stream position's sector on the disc: after all the silence that comes before it.
    auto lsnOf = [&](qint64 at) {
        qint64 silence = 0;
        for (const Gap& gap : gaps)
            if (gap.At <= at) silence += gap.Sectors;
        return at + silence;
    };
    // The player numbers the tracks from 1, as the catalogue's disc key and the copy run do,
    // whatever the sheet's first number.
    std::vector<ImageTrack> table;
    for (size_t n = lead; n < audio; ++n) {
        const qint64 start = lsnOf(streamAt(tracks[n].Index01));
        // The pregap starts at INDEX 00, or where the silence of a PREGAP does (the silence
        // counts in lsnOf at the first index already); an audio disc's track 1 has all
        // the sectors before it.
        const qint64 gapStart =
            n == 0 ? 0 : lsnOf(streamAt(firstIndexOf(tracks[n]))) - tracks[n].Pregap;
        table.push_back({int(n - lead) + 1, start, 0, start - gapStart});
    }
    for (size_t n = 0; n < table.size(); ++n)
        table[n].Sectors = (n + 1 < table.size() ? table[n + 1].Start : leadOut) - table[n].Start;

    // Where a data INDEX 01 stands in a file after those laid out, its start is not known
    // here; the data's first index is the nearest place that is.
    // The disc ends where its data does.
    qint64 dataStart = -1;
    qint64 discEnd = -1;
    if (data) {
        const CueIndex& at =
            size_t(data->Index01.File) < base.size() ? data->Index01 : firstIndexOf(*data);
        dataStart = lsnOf(streamAt(at)) + data->Pregap;
        const qint64 sectors = DataSectors(*sheet, audio, at, folder, files);
        if (sectors > 0)
            discEnd = dataStart + sectors;
        else if (sheet->DataTrackLength > 0)
            discEnd = dataStart + sheet->DataTrackLength;
    }

    const qint64 leadingData = lead > 0 ? lsnOf(streamAt(tracks.front().Index01)) : -1;
    const CDText text = DiscText(*sheet, lead, audio, ReadCdTextFile(folder, sheet->CdTextFile));
    return std::make_unique<CueImage>(cuePath, std::move(files), std::move(segments),
                                      std::move(table), leadOut, dataStart, discEnd, leadingData,
                                      tracks[lead].Number, text);
}

} // namespace platform
