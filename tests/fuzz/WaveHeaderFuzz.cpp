// Any bytes, read as the head of a file of their own size or of a larger one, either give a
// range of samples inside the file, after the RIFF header and a chunk header, or an error;
// and are the head of a wave file, of another file of audio, or of raw samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/WaveHeader.h"

using namespace platform;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "WaveHeaderFuzz: %s\n", what);
    std::abort();
}

void Check(const QByteArray& head, qint64 fileSize) {
    QString error;
    const std::optional<WaveData> wave = ParseWaveHeader(head, fileSize, &error);
    if (!wave) {
        if (error.isEmpty()) Fail("a refusal without a reason");
        return;
    }
    if (wave->Offset < 44) Fail("samples inside the headers");
    if (wave->Bytes < 0 || wave->Offset + wave->Bytes > fileSize) Fail("samples past the end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Any head is one kind of file or another; a wave file's is told by its RIFF header.
    const AudioContainer kind = AudioContainerOf(bytes);
    if (kind == AudioContainer::Wave &&
        bytes.sliced(std::min<qsizetype>(8, size)).left(4) != "WAVE")
        Fail("a wave file without WAVE");
    Check(bytes, bytes.size());
    // The same bytes as the start of a file that goes on: a reader that runs out early.
    Check(bytes, bytes.size() + 1 + (size > 0 ? data[0] * 4096 : 0));
    return 0;
}
