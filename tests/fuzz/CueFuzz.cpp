// Any bytes either give a sheet the image can lay out (tracks numbered within 1..99 on from
// the first one's number, each with an INDEX 01 in a file of the sheet or, for a data track, at
// least an INDEX 00, audio first (or after one data track) and data only after it, indexes in
// order within each file) or
// an error that says where: a sheet that breaks these would
// misplace tracks or index past the file list. The reading that file names decide keeps
// them too.

#include <QHash>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/CueSheet.h"

using namespace platform;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "CueFuzz: %s\n", what);
    std::abort();
}

void Check(const std::optional<CueSheet>& sheet, const QString& error) {
    if (!sheet) {
        if (!error.startsWith(u"line ") && !error.startsWith(u"the sheet "))
            Fail("an error that does not say where");
        return;
    }
    if (!error.isEmpty()) Fail("an error beside a sheet");
    if (sheet->Tracks.empty()) Fail("a sheet without tracks");
    if (sheet->Encoding.isEmpty()) Fail("a sheet read in no encoding");
    const int files = int(sheet->Files.size());
    for (const CueFile& file : sheet->Files)
        if (file.Name.isEmpty()) Fail("a file without a name");

    CueIndex last;
    const int first = sheet->Tracks.front().Number;
    if (first < 1 || first + int(sheet->Tracks.size()) - 1 > 99) Fail("a track number past 1..99");
    // One data track may come first (a mixed-mode disc), but audio must follow it.
    const size_t audioFrom = sheet->Tracks.front().Data() ? 1 : 0;
    if (audioFrom >= sheet->Tracks.size() || sheet->Tracks[audioFrom].Data())
        Fail("a disc whose audio does not come first or after one data track");
    for (size_t n = 0; n < sheet->Tracks.size(); ++n) {
        const CueTrack& track = sheet->Tracks[n];
        if (track.Number < 1 || track.Number > 99) Fail("a track number past 1..99");
        if (n > audioFrom && sheet->Tracks[n - 1].Data() && !track.Data()) Fail("audio after data");
        const CueIndex& start = track.Index01.Present() ? track.Index01 : track.Index00;
        if (!start.Present() || start.File >= files) Fail("a track without a start");
        if (!track.Index01.Present() && !track.Data()) Fail("audio without an INDEX 01");
        if (track.Pregap < 0 || track.Postgap < 0) Fail("a negative gap");
        for (const CueIndex& index : {track.Index00, track.Index01}) {
            if (!index.Present()) continue;
            if (index.File >= files || index.Sector < 0) Fail("an index outside the files");
            if (index.File < last.File) Fail("an index in a file before the last one");
            if (index.File == last.File && index.Sector < last.Sector)
                Fail("an index before the one above it");
            last = index;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    Check(ParseCue(bytes, &error), error);
    // Names found by a rule of their own, so that readings compete.
    error.clear();
    Check(ParseCue(bytes, &error, [](const QString& name) { return qHash(name) % 3 == 0; }), error);
    return 0;
}
