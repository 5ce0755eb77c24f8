// Any bytes give the texts of one block or nothing: at most 99 tracks, never a block without
// a title or a performer, and the same answer every time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/CDTextPacks.h"

using namespace platform;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "CDTextFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const CDText text = ReadCDTextPacks(bytes);
    if (text.Tracks.size() > 99) Fail("more than 99 tracks");
    if (!text.Empty() && !text.HasNames()) Fail("a block without names");
    if (!text.Date.isEmpty()) Fail("a date from packs, which carry none");
    if (!(ReadCDTextPacks(bytes) == text)) Fail("another answer the second time");
    return 0;
}
