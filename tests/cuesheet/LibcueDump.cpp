// What libcue reads in a CUE sheet, one line for the disc and one per track, fields apart by
// tabs. A program of its own: libcue's cdtext_get shares its name with libcdio's, which the
// tests' own programs link.

#include <cstdio>
#include <libcue.h>

namespace {

const char* Text(const char* value) {
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* in = std::fopen(argv[1], "r");
    if (!in) return 1;
    Cd* cd = cue_parse_file(in);
    std::fclose(in);
    if (!cd) return 1;
    Cdtext* text = cd_get_cdtext(cd);
    std::printf("disc\t%s\t%s\t%s\t%s\n", Text(cdtext_get(PTI_TITLE, text)),
                Text(cdtext_get(PTI_PERFORMER, text)), Text(cdtext_get(PTI_SONGWRITER, text)),
                Text(rem_get(REM_DATE, cd_get_rem(cd))));
    for (int n = 1; n <= cd_get_ntrack(cd); ++n) {
        const Track* track = cd_get_track(cd, n);
        Cdtext* own = track_get_cdtext(track);
        std::printf(
            "track\t%d\t%s\t%ld\t%ld\t%ld\t%s\t%d\t%d\t%s\t%s\t%s\n",
            track_get_mode(track) == MODE_AUDIO ? 1 : 0, Text(track_get_filename(track)),
            track_get_start(track), track_get_zero_pre(track), track_get_index(track, 0),
            Text(track_get_isrc(track)), track_is_set_flag(track, FLAG_PRE_EMPHASIS) ? 1 : 0,
            track_is_set_flag(track, FLAG_COPY_PERMITTED) ? 1 : 0, Text(cdtext_get(PTI_TITLE, own)),
            Text(cdtext_get(PTI_PERFORMER, own)), Text(cdtext_get(PTI_SONGWRITER, own)));
    }
    cd_delete(cd);
    return 0;
}
