#pragma once

// Standard output and standard error of a command, in UTF-8, written through at once.

#include <QByteArray>
#include <QString>

namespace cli {

void Out(const QByteArray& bytes);
void Out(const QString& text);
void Err(const QByteArray& bytes);
void Err(const QString& text);

// Standard output, or standard error, is a terminal.
bool OutIsTerminal();
bool ErrIsTerminal();
// The terminal's width in characters; 80 when it does not say.
int TerminalWidth();

} // namespace cli
