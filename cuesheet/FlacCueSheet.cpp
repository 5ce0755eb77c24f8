/*
 * Writes a disc's layout into the metadata of a FLAC file, once as a CUESHEET block and once as a
 * tag with the sheet's text. EmbedCueSheet first has CueSheetBlock build and check the block from
 * ImageRangeOf and ImageIndexesOf, so that a table that makes no cue sheet fails before the file
 * is opened. It then reads the file's metadata into a chain, takes old blocks out, puts the new
 * ones in and writes the chain back; the file stays as it was until that last call.
 */
#include "cuesheet/FlacCueSheet.h"

#include <FLAC/metadata.h>
#include <QFile>
#include <cstring>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace cuesheet {

namespace {

// A CD sector lasts 1/75 second, and 44100 / 75 = 588 samples per channel. Every place given in
// sectors becomes a FLAC offset by this factor.
constexpr FLAC__uint64 SectorSamples = 588;
// The number the format gives a CD's lead-out track.
constexpr FLAC__byte LeadOutTrack = 170;

struct ChainDelete {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDelete {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};
struct BlockDelete {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using Block = std::unique_ptr<FLAC__StreamMetadata, BlockDelete>;

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// The CD's cue sheet of the image: offsets in samples from the file's start, a track's
// offset at its first index, its indexes from there; the lead-in is what comes before the
// file on the disc, so that the offsets tell the disc's own addresses.
Block CueSheetBlock(const SheetDisc& disc, QString* error) {
    Block block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET));
    if (!block) {
        Fail(error, u"out of memory"_s);
        return nullptr;
    }
    FLAC__StreamMetadata_CueSheet& sheet = block->data.cue_sheet;
    const ImageRange range = ImageRangeOf(disc.Toc);
    // Cut to one byte less than the field: the new block starts zeroed, so the text always keeps
    // its closing zero.
    const QByteArray catalog =
        disc.Catalog.toLatin1().left(int(sizeof sheet.media_catalog_number) - 1);
    std::memcpy(sheet.media_catalog_number, catalog.constData(), size_t(catalog.size()));
    // The 150 sectors are the two seconds before a disc's first sector: with First at 0 the
    // lead-in is 150 * 588 = 88200 samples. On a mixed-mode disc First also counts what lies
    // before the audio.
    sheet.lead_in = FLAC__uint64(range.First + 150) * SectorSamples;
    sheet.is_cd = true;
    const std::vector<ImageIndexes> places = ImageIndexesOf(disc);
    unsigned at = 0;
    for (size_t n = 0; n < places.size(); ++n, ++at) {
        const ImageIndexes& place = places[n];
        if (!FLAC__metadata_object_cuesheet_insert_blank_track(block.get(), at)) {
            Fail(error, u"out of memory"_s);
            return nullptr;
        }
        // Taken only after the insertion, which may move the track array and would leave an
        // earlier reference dangling.
        FLAC__StreamMetadata_CueSheet_Track& track = sheet.tracks[at];
        // The track starts at its pregap when that is in the file. With Index00 at 1000 and
        // Index01 at 1150, the offset is 1000 * 588 = 588000, index 0 lies at 0 and index 1 at 150
        // * 588 = 88200.
        const qint64 first = place.Index00 >= 0 ? place.Index00 : place.Index01;
        track.number = FLAC__byte(place.Number);
        track.offset = FLAC__uint64(first) * SectorSamples;
        track.type = 0;
        const SheetTrack own = n < disc.Tracks.size() ? disc.Tracks[n] : SheetTrack();
        track.pre_emphasis = own.PreEmphasis;
        const QByteArray isrc = own.Isrc.toLatin1();
        // The field takes exactly 12 characters; a code of another length is left out, and the
        // zeroed field then means no ISRC.
        if (isrc.size() == 12) std::memcpy(track.isrc, isrc.constData(), 12);
        unsigned index = 0;
        if (place.Index00 >= 0) {
            FLAC__metadata_object_cuesheet_track_insert_blank_index(block.get(), at, index);
            sheet.tracks[at].indices[index++] = {0, 0};
        }
        FLAC__metadata_object_cuesheet_track_insert_blank_index(block.get(), at, index);
        sheet.tracks[at].indices[index] = {FLAC__uint64(place.Index01 - first) * SectorSamples, 1};
    }
    if (!FLAC__metadata_object_cuesheet_insert_blank_track(block.get(), at)) {
        Fail(error, u"out of memory"_s);
        return nullptr;
    }
    // The loop left `at` one past the last audio track, so the lead-out closes the list; its
    // offset is the image's whole length.
    sheet.tracks[at].number = LeadOutTrack;
    sheet.tracks[at].offset = FLAC__uint64(range.Sectors) * SectorSamples;
    const char* violation = nullptr;
    // With `true` the library checks the stricter rules for a CD, not just those for any cue
    // sheet, and names the first one broken in `violation`.
    if (!FLAC__format_cuesheet_is_legal(&sheet, true, &violation)) {
        Fail(error, u"the disc's table makes no CD cue sheet: "_s + QString::fromLatin1(violation));
        return nullptr;
    }
    return block;
}

} // namespace

bool EmbedCueSheet(const QString& path, const SheetDisc& disc, const QByteArray& sheetText,
                   QString* error) {
    Block cue = CueSheetBlock(disc, error);
    if (!cue) return false;
    std::unique_ptr<FLAC__Metadata_Chain, ChainDelete> chain(FLAC__metadata_chain_new());
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDelete> it(FLAC__metadata_iterator_new());
    if (!chain || !it) return Fail(error, u"out of memory"_s);
    const QByteArray name = QFile::encodeName(path);
    auto chainError = [&] {
        // Asking for the status also resets it in the chain, so it is read once per failure.
        return Fail(
            error, QString::fromLatin1(
                       FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]));
    };
    if (!FLAC__metadata_chain_read(chain.get(), name.constData())) return chainError();

    // Out with any sheet and comments block before; the comments come back with the tag.
    Block comments;
    FLAC__metadata_iterator_init(it.get(), chain.get());
    do {
        const FLAC__MetadataType type = FLAC__metadata_iterator_get_block_type(it.get());
        if (type == FLAC__METADATA_TYPE_CUESHEET) {
            // The block becomes padding of its size and the iterator steps back to the block
            // before it, so the loop's next step lands on that padding and skips nothing.
            FLAC__metadata_iterator_delete_block(it.get(), true);
        } else if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !comments) {
            // The chain owns the block and frees it on deletion, hence the copy beforehand. It
            // keeps the file's other tags.
            comments.reset(
                FLAC__metadata_object_clone(FLAC__metadata_iterator_get_block(it.get())));
            if (!comments) return Fail(error, u"out of memory"_s);
            FLAC__metadata_iterator_delete_block(it.get(), true);
        }
    } while (FLAC__metadata_iterator_next(it.get()));
    if (!comments) comments.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // The first `true` replaces every CUESHEET tag already there; the `false` hands the entry's
    // memory to the comments block instead of copying it.
    if (!comments ||
        !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "CUESHEET",
                                                                        sheetText.constData()) ||
        !FLAC__metadata_object_vorbiscomment_replace_comment(comments.get(), entry, true, false))
        return Fail(error, u"out of memory"_s);

    // Both right after the stream's own information, the comments first as taggers put them.
    FLAC__metadata_iterator_init(it.get(), chain.get());
    // The iterator is back at the first block, the stream information, and moves on to each block
    // it inserts: the cue sheet therefore follows the comments.
    if (!FLAC__metadata_iterator_insert_block_after(it.get(), comments.get())) return chainError();
    // The chain owns the block only once the insertion succeeded, so the pointer lets go here and
    // not before; on failure it still frees the block.
    comments.release();
    if (!FLAC__metadata_iterator_insert_block_after(it.get(), cue.get())) return chainError();
    cue.release();
    // Gathers the padding, with the room of the deleted blocks, into one block at the end, where
    // the write can draw on it. The iterator is invalid from here on.
    FLAC__metadata_chain_sort_padding(chain.get());
    if (!FLAC__metadata_chain_write(chain.get(), true, false)) return chainError();
    return true;
}

} // namespace cuesheet
