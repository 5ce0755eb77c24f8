#pragma once

// Where a run without wave output records its waves: a hidden folder of its own inside the
// output folder, so that the waves never take the place of a file the run did not make
// (the user's own "Track 2.wav"), while the RealAudio and compressed files made of them
// still take the tracks' names. The program makes each folder itself and removes it once
// nothing needs its waves; a wave that is kept (its file could not be made, an abort left it)
// goes out into the output folder, under a name no file there has.

#include <QString>
#include <map>
#include <utility>
#include <vector>

class TWorkFolders {
public:
    // The working folder inside `output`: the one an earlier run still has waves in, else a
    // new one. Empty, with `error` saying why, when none can be made.
    QString For(const QString& output, QString* error);
    // Is `path` a wave in one of the working folders?
    bool Holds(const QString& path) const;
    // The wave at `path`, kept for good, leaves its working folder for the output folder:
    // under its own name, or with " (2)", " (3)" ... when a file there has that name. Its
    // new path; `path` itself when it is no wave of ours or cannot be moved.
    QString Surface(const QString& path);
    // Nothing needs the waves any more: every file left in the working folders goes out as
    // Surface moves it, and each folder that is then empty goes. The files moved: where
    // each was, and where it is.
    std::vector<std::pair<QString, QString>> Settle();

private:
    std::map<QString, QString> FFolders; // output folder -> its working folder
};

// Removes the working folders a killed run left inside `output`: a folder of ours by its
// name and owner, with the waves in it, once every one of them has been untouched for an
// hour (a Corvelle still at work keeps writing its own). Whatever else is in such a folder
// stays, and the folder with it. Looks at `output` alone, not below it. The folders removed.
int SweepStaleWorkFolders(const QString& output);

// Moves `from` to `to` unless `to` exists, which is never replaced, even by a file that
// appears there meanwhile. 0, or the errno of the failure (EEXIST when `to` is taken).
int MoveWithoutReplacing(const QString& from, const QString& to);
