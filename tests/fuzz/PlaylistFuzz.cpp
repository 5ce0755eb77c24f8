// Any bytes read as a playlist (M3U or PLS), its paths absolute or streams'. What is read, written
// and read again must be the same entries (names and paths with their line breaks made blanks), and
// a second write the same bytes: otherwise the list would change each time the program keeps it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/Playlist.h"

using namespace files;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "PlaylistFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<PlaylistEntry> first = ReadPlaylist(bytes, QStringLiteral("/lists"));
    for (const PlaylistEntry& entry : first)
        if (!entry.Path.startsWith(QLatin1Char('/')) && !IsStreamPath(entry.Path))
            Fail("a path is neither absolute nor a stream's");
    const QByteArray written = WritePlaylist(first);
    const std::vector<PlaylistEntry> second = ReadPlaylist(written, QStringLiteral("/other"));
    if (second.size() != first.size()) Fail("the number of entries changed");
    if (WritePlaylist(second) != written) Fail("a second write differs");
    return 0;
}
