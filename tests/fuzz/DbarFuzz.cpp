// Any bytes read as a dBAR file are either refused with a reason, or give responses that
// account for every byte, each with one entry per track it names; judging a track by them
// gives one of the database's own verdicts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "verify/AccurateRip.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "DbarFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto responses = verify::ParseDbar(bytes, &error);
    if (!responses) {
        if (error.isEmpty()) Fail("refused without a reason");
        return 0;
    }
    qsizetype accounted = 0;
    for (const verify::ArResponse& r : *responses) {
        if (r.Ids.Tracks <= 0 || int(r.Entries.size()) != r.Ids.Tracks)
            Fail("a response with other entries than its tracks");
        accounted += 13 + 9 * qsizetype(r.Entries.size());
    }
    if (accounted != bytes.size()) Fail("bytes left over or read twice");
    if (responses->empty()) return 0;
    const verify::ArDiscIds ids = responses->front().Ids;
    for (int track = 0; track <= ids.Tracks + 1; ++track) {
        const verify::ArVerdict v = verify::Judge(*responses, ids, track, 1, 2);
        if (v.Result == verify::ArVerdict::Kind::NotChecked) Fail("a file that checks nothing");
        if (v.Result != verify::ArVerdict::Kind::NotInDatabase && v.Confidence <= 0)
            Fail("a verdict without copies");
    }
    return 0;
}
