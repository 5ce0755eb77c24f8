#pragma once

// AccurateRip: the disc's identity in the database, the database's file for a disc (a "dBAR"
// file of one response per pressing that its users copied), and what that file says of one
// copied track.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "platform/CDContents.h"

namespace verify {

// The disc's three identities and its count of audio tracks, which together name its file.
struct ArDiscIds {
    int Tracks = 0;
    quint32 Id1 = 0;
    quint32 Id2 = 0;
    quint32 Cddb = 0;

    // "dBAR-010-00164419-00b9f6e2-9e11600b.bin"
    QString FileName() const;
    // The file's place under the service's address: the last three hex digits of Id1, last
    // first, as folders ("/9/1/4/dBAR-....bin").
    QString Path() const;
    // "010-00164419-00b9f6e2-9e11600b", as the log shows it.
    QString Text() const;
    bool operator==(const ArDiscIds&) const = default;
};

// The freedb ID of tracks starting at `starts` (absolute frames, lead-in included) on a disc
// whose lead-out is at `leadOut` (absolute).
quint32 FreedbId(const std::vector<qint64>& starts, qint64 leadOut);

// The identities of a disc by its table of contents. A CD-Extra disc counts its audio tracks
// and the disc's own lead-out (past the data track) for Id1 and Id2, and its data track too
// for the freedb ID, as AccurateRip's own programs do; so does a mixed-mode disc, whose data
// track comes first and whose audio tracks are numbered from 1 for Id2. A data track less than a
// session gap after the audio (a disc image that left the gap out) is counted where the disc has
// it, the gap after the audio's lead-out. Where the table does not know the end of the data track,
// the lead-out of the audio is taken. Nothing for a table without tracks.
std::optional<ArDiscIds> AccurateRipIds(const platform::DiscToc& toc);

struct ArEntry {
    int Confidence = 0; // how many copies of this pressing gave the checksum
    quint32 Crc = 0;
    quint32 Frame450Crc = 0;
};

struct ArResponse {
    ArDiscIds Ids; // as the response gives them
    std::vector<ArEntry> Entries;
};

// The responses of a dBAR file, in their order. Nothing, with `error` said in a few words,
// when the file is cut short or cannot be one.
std::optional<std::vector<ArResponse>> ParseDbar(const QByteArray& bytes, QString* error = nullptr);

// The entry (from 1) of a response of the database that stands for the player's track
// `track`: a mixed-mode disc's responses give their first entry to its data track, so that
// its last audio track has none.
int ArEntryNumber(const platform::DiscToc& toc, int track);

// What the database says of one track.
struct ArVerdict {
    enum class Kind { NotChecked, NotInDatabase, Accurate, Mismatch };
    Kind Result = Kind::NotChecked;
    // Accurate: the copies that agree with ours; Mismatch: the copies in the database.
    int Confidence = 0;
    // NotChecked: why not ("offline").
    QString Why;

    // "accurately ripped (confidence N)", "not in the database", "does NOT match (N other
    // copies)", or "not checked (why)".
    QString Text() const;
};

// The verdict on the track of entry `track` (from 1, ArEntryNumber) of the disc `ids` whose
// checksums came out `v1` and `v2`, by the responses of its dBAR file. Responses of another
// disc are passed over.
ArVerdict Judge(const std::vector<ArResponse>& responses, const ArDiscIds& ids, int track,
                quint32 v1, quint32 v2);

} // namespace verify
