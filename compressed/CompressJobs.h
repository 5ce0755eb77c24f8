#pragma once

// The parts of a copy run to compressed files that need no window: the tags of a track from
// the disc player's names and album data, and the path of its file.

#include <QSet>
#include <QString>

#include "compressed/Compressor.h"

namespace discinfo {
struct AlbumData;
}

// "Corvelle <version>": the comment of every file the program makes.
QString ProgramComment();

// The tags of track `track` of a disc of `totalTracks`: its name as the title ("Track n" when
// it has none, as its wave file is called), the track's artist (the album's where it has no
// own), the album's title, artist, year and disc of its set, and the program as the comment.
compressed::TTags TrackTags(int track, const QString& name, const discinfo::AlbumData& album,
                            int totalTracks);

// The tags of the file at `path` of the audio files source, the `number`-th of the `total`
// files a run makes: while the row's `name` is still the one its tags made ("artist -
// title"), the title and artist are the tags' own; a name the user typed is the title.
// No album: the files come from anywhere.
compressed::TTags FileTrackTags(int number, int total, const QString& name, const QString& path);

// The file for `tags` below `folder` from `pattern` (through PatternFor), with the format's
// extension, made unique
// among the paths of `used` (which it joins) as wave names are in a run: " (2)", " (3)" ...
// before the extension. A pattern that leaves no file name gives the track's "Track n".
// Every part of the path follows Windows' rules when the folder's drive takes no other
// names (a USB stick, a phone, a network share).
QString CompressedTarget(const QString& pattern, const compressed::TTags& tags,
                         compressed::TFormat format, const QString& folder, QSet<QString>& used);
