// Any answer reads into a result of one of its three kinds: releases, each with one title
// and one artist per track of the disc and its place among the release's discs, if known; or
// no match or a failure, with its reason and no release.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "discinfo/MusicBrainzAnswer.h"

using discinfo::LookupResult;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "MusicBrainzFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int tracks : {3, 4}) {
        const LookupResult result = discinfo::ParseDiscIdAnswer(
            body, QStringLiteral("TestDisc4Tracks.Compilation-"), tracks);
        if (result.Result == LookupResult::Outcome::Releases) {
            if (result.Releases.empty()) Fail("releases without a release");
            for (const discinfo::Release& r : result.Releases) {
                if (r.TrackCount != tracks || r.TrackTitles.size() != tracks ||
                    r.TrackArtists.size() != tracks)
                    Fail("a release with other tracks than the disc's");
                if (r.Year < 0 || r.Year > 9999) Fail("a year out of range");
                if (r.Disc == 0 ? r.Discs != 0 : r.Disc < 1 || r.Disc > r.Discs)
                    Fail("a disc that is not one of its release's");
            }
        } else if (!result.Releases.empty() || result.Reason.isEmpty()) {
            Fail("no releases without a reason, or releases with one");
        }
    }
    return 0;
}
