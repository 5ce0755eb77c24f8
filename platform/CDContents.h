#pragma once

// What a disc tells of itself beyond its track lengths: its table of contents in sectors and
// its CD-Text. Plain values, so that the layer's backends fill them and anyone may take them.

#include <QString>
#include <QtGlobal>
#include <vector>

namespace platform {

// Sectors of a disc's table of contents are logical (LSN): they start after the two-second
// lead-in that absolute addresses count.
constexpr qint64 LeadInSectors = 150;

struct DiscToc {
    // The disc's own number of the player's track 1 (the player numbers its tracks from 1).
    // On a mixed-mode disc that is its first audio track, 2.
    int FirstTrack = 1;
    // The start of each audio track, the player's tracks in order.
    std::vector<qint64> Starts;
    // Where the audio ends: the disc's lead-out, or on a CD-Extra disc the end of the audio
    // session in front of the data.
    qint64 LeadOut = 0;
    // A CD-Extra disc's data track, which follows the audio session and is no track of the
    // player; -1 when the disc has none.
    qint64 DataStart = -1;
    // Where that data track ends: the lead-out of the whole disc; -1 when it is not known.
    qint64 DiscEnd = -1;
    // A mixed-mode disc's data track, the disc's first track, in front of the audio: its
    // start; -1 when the disc has none. It is no track of the player, but the disc IDs of
    // MusicBrainz and freedb count it.
    qint64 LeadingData = -1;

    int Tracks() const { return int(Starts.size()); }
    int LastTrack() const { return FirstTrack + Tracks() - 1; }
    bool operator==(const DiscToc&) const = default;
};

struct CDTextTrack {
    QString Title;
    QString Performer;
    QString Songwriter;
    bool operator==(const CDTextTrack&) const = default;
};

// The texts of a disc, empty where it gives none.
struct CDText {
    QString Title;
    QString Performer;
    QString Songwriter;
    // A disc image's sheet may say when the disc was made ("REM DATE 1998"); the CD-Text of
    // a disc has no such field.
    QString Date;
    // Tracks[0] is the player's track 1; there may be fewer entries than tracks.
    std::vector<CDTextTrack> Tracks;

    // A title or a performer of the disc or of a track.
    bool HasNames() const {
        if (!Title.isEmpty() || !Performer.isEmpty()) return true;
        for (const CDTextTrack& track : Tracks)
            if (!track.Title.isEmpty() || !track.Performer.isEmpty()) return true;
        return false;
    }
    bool Empty() const {
        if (!Title.isEmpty() || !Performer.isEmpty() || !Songwriter.isEmpty() || !Date.isEmpty())
            return false;
        for (const CDTextTrack& track : Tracks)
            if (!(track == CDTextTrack())) return false;
        return true;
    }
    bool operator==(const CDText&) const = default;
};

} // namespace platform
