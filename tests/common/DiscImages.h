#pragma once

// Disc images of published discs for the tests of their identities: the table of contents the
// virtual drive gives for a CUE sheet beside files of the sizes it names (sparse, since only
// their sizes count); "Liquid" by Recoil, an enhanced CD, and the game disc "Mortal Kombat
// Trilogy", a mixed-mode CD, laid out as rippers lay them out.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/DiscImage.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"

namespace discimages {

using FileSizes = std::vector<std::pair<QString, qint64>>; // name, size in bytes

inline std::optional<platform::DiscToc> ImageToc(const FileSizes& files, const QByteArray& cue) {
    QTemporaryDir dir;
    for (const auto& [name, bytes] : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) return std::nullopt;
    }
    QFile sheet(dir.filePath(QStringLiteral("disc.cue")));
    if (!sheet.open(QIODevice::WriteOnly) || sheet.write(cue) != cue.size()) return std::nullopt;
    sheet.close();
    QString error;
    std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(sheet.fileName(), &error);
    EXPECT_TRUE(image) << error.toStdString();
    if (!image) return std::nullopt;
    platform::SimClock clock(1.0, platform::SimClock::Mode::Stepped);
    platform::CDLine line;
    platform::VirtualDrive drive(clock, line);
    drive.Load(std::move(image));
    int status = platform::cdeNone;
    const std::unique_ptr<platform::CDAudioDevice> device = drive.Open(false, status);
    platform::DiscToc toc;
    if (!device || device->TableOfContents(toc) != platform::cdeNone) return std::nullopt;
    return toc;
}

inline QByteArray CueTime(qint64 sectors) {
    return QString::asprintf("%02d:%02d:%02d", int(sectors / 4500), int(sectors / 75 % 60),
                             int(sectors % 75))
        .toLatin1();
}

// "TRACK nn AUDIO" with its INDEX 01 for each start, numbered from `first`.
inline QByteArray AudioTracks(const std::vector<qint64>& starts, int first = 1) {
    QByteArray out;
    for (size_t n = 0; n < starts.size(); ++n)
        out += "TRACK " + QByteArray::number(first + int(n)).rightJustified(2, '0') +
               " AUDIO\nINDEX 01 " + CueTime(starts[n]) + "\n";
    return out;
}

// "Liquid": ten audio tracks (their starts and the audio's end in logical sectors), and on the
// enhanced CD a data track from sector 281 585 to the disc's end at 333 651.
const std::vector<qint64> LiquidStarts = {0,      12617,  40337,  63075,  93260,
                                          117965, 151715, 184190, 215110, 247305};
constexpr qint64 LiquidAudioEnd = 270185;
constexpr qint64 LiquidDataSectors = 333651 - 281585;

struct Layout {
    const char* What;
    FileSizes Files;
    QByteArray Cue;
};

// The enhanced CD as images: the data in a file of its own or after the audio in one file, with
// or without the session gap in front of it.
inline std::vector<Layout> LiquidLayouts() {
    const QString bin = QStringLiteral("audio.bin");
    const QByteArray audio = "FILE \"audio.bin\" BINARY\n" + AudioTracks(LiquidStarts);
    const qint64 audioBytes = LiquidAudioEnd * 2352;
    return {
        {"the data in an ISO file beside the audio, no gap",
         {{bin, audioBytes}, {QStringLiteral("Data.iso"), LiquidDataSectors * 2048}},
         audio + "FILE \"Data.iso\" BINARY\nTRACK 11 MODE1/2048\nINDEX 01 00:00:00\n"},
        {"one file of raw sectors, the data straight after the audio",
         {{bin, audioBytes + LiquidDataSectors * 2352}},
         audio + "TRACK 11 MODE1/2352\nINDEX 01 " + CueTime(LiquidAudioEnd) + "\n"},
        {"one file, data sectors of 2048 bytes after the audio's",
         {{bin, audioBytes + LiquidDataSectors * 2048}},
         audio + "TRACK 11 MODE1/2048\nINDEX 01 " + CueTime(LiquidAudioEnd) + "\n"},
        {"the session gap as the data track's pregap, MODE2/2336 in a file of its own",
         {{bin, audioBytes}, {QStringLiteral("data.bin"), LiquidDataSectors * 2336}},
         audio +
             "FILE \"data.bin\" BINARY\nTRACK 11 MODE2/2336\nPREGAP 02:32:00\nINDEX 01 00:00:00\n"},
    };
}

// "Mortal Kombat Trilogy": the absolute start of each of its 29 tracks as a drive lists them,
// track 1 its data, and its lead-out. As published with ARver's notes on data tracks (its
// doc/data_track.md), beside the disc's AccurateRip ID that EAC computes.
const std::vector<qint64> MkTrilogyLbas = {
    150,    66728,  76502,  85963,  93760,  104048, 116066, 124743, 134206, 142916,
    151852, 160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746,
    226384, 232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674};
constexpr qint64 MkTrilogyLeadOut = 261976;

// The disc as images: its data in raw sectors in front of the audio in one file, in an ISO
// of its own, or an ISO that ends two seconds early with the audio's PREGAP after it.
inline std::vector<Layout> MkTrilogyLayouts() {
    constexpr qint64 data = 66728 - 150;
    const qint64 end = MkTrilogyLeadOut - 150;
    std::vector<qint64> inOne, afterData;
    for (size_t n = 1; n < MkTrilogyLbas.size(); ++n) {
        inOne.push_back(MkTrilogyLbas[n] - 150);
        afterData.push_back(MkTrilogyLbas[n] - 150 - data);
    }
    const QByteArray audio = "FILE \"audio.bin\" BINARY\n" + AudioTracks(afterData, 2);
    const QByteArray withPregap = "FILE \"audio.bin\" BINARY\nTRACK 02 AUDIO\nPREGAP 00:02:00\n" +
                                  AudioTracks(afterData, 2).mid(15);
    return {
        {"one BIN of raw sectors, the data track first",
         {{QStringLiteral("disc.bin"), end * 2352}},
         "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n" +
             AudioTracks(inOne, 2)},
        {"the data in an ISO of its own, the audio in a BIN after it",
         {{QStringLiteral("Data.iso"), data * 2048},
          {QStringLiteral("audio.bin"), (end - data) * 2352}},
         "FILE \"Data.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n" + audio},
        {"an ISO two seconds short, the audio's PREGAP after it",
         {{QStringLiteral("Data.iso"), (data - 150) * 2048},
          {QStringLiteral("audio.bin"), (end - data) * 2352}},
         "FILE \"Data.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n" + withPregap},
    };
}

} // namespace discimages
