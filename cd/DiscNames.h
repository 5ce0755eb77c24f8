#pragma once

// The disc key and the names item kept under it in the catalogue, and the key of the disc's
// album data beside it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "cd/CompactDisc.h"

// One last digit of each track's length in milliseconds, a blank and the total; empty
// without tracks.
QString DiscKeyOf(const std::vector<TTrackLength>& lengths);

// The key of a disc's album data: its disc key and " album". Disc keys hold nothing but
// digits and one blank, so no disc's names are ever looked up under it. Empty for an empty
// disc key.
QString AlbumKeyOf(const QString& discKey);

// Stored text: Windows-1252 when every character fits and those bytes cannot be taken for
// UTF-8, UTF-8 otherwise; read back as UTF-8 when valid, else as Windows-1252.
QByteArray EncodeAnsi(const QString& text);
QString DecodeAnsi(const QByteArray& bytes);

// Where the disc catalogue is: "Corvelle.cds" beside a build tree or a portable copy that this
// user can write to, else in the user's data folder. Its name is the program's own whatever
// the program file is called (the link "corvelle", a copy renamed), so that the names kept in
// it are found by every start.
QString CataloguePath();

// Every name followed by CR LF, the last one included.
QByteArray NamesItem(const QStringList& names);
// The lines of an item, split at CR, LF or the pair; a final line break ends the last line.
QStringList SplitNames(const QByteArray& item);
