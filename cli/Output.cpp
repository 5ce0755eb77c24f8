/*
 * Hands whole blocks of bytes to the C streams and flushes after each, so that output shows at
 * once even through a pipe.
 */
#include "cli/Output.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

void Write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void Out(const QByteArray& bytes) {
    Write(stdout, bytes);
}
void Out(const QString& text) {
    Write(stdout, text.toUtf8());
}
void Err(const QByteArray& bytes) {
    Write(stderr, bytes);
}
void Err(const QString& text) {
    Write(stderr, text.toUtf8());
}

bool OutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}
bool ErrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int TerminalWidth() {
    // The call fails when standard output is no terminal, and a terminal may report 0 columns;
    // both give 80.
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace cli
