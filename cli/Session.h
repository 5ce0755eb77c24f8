#pragma once

// What every command that reads a disc or the settings shares: the platform it runs on, and
// how it tells its faults.

#include <QString>
#include <QStringList>

#include "platform/CommandLinePlatform.h"

namespace cli {

struct TCommand;
struct ParsedArgs;

// Installs the command line's platform for a command: the disc `from` (and `path`), and the
// settings file of --settings, else the windows' own, read only; audio files played to the
// sound card in real time when `filesToTheCard`. False, with the reason on
// standard error, when the disc or the settings file cannot be had.
bool InstallPlatform(const TCommand& command, const ParsedArgs& args,
                     platform::CommandLineSetup::Disc from, const QString& path = {},
                     bool filesToTheCard = false);

// "corvelle NAME: text" on standard error.
void Fault(const TCommand& command, const QString& text);

// A usage problem when the arguments name more than one source: of the `options` (without
// their "--") and, when `files`, the positional arguments. Empty when they name one or none.
QString OneSource(const ParsedArgs& args, const QStringList& options, bool files);
// A usage problem when --release names no release ID.
QString CheckRelease(const ParsedArgs& args);
// The disc is read from a CD drive, which is waited for a while to be ready.
bool IsDrive(platform::CommandLineSetup::Disc from);
// How long a command waits for a drive's disc to be ready.
inline constexpr int DriveReadyMs = 10000;

// The disc of --drive or --image, with its path; else as the windows choose.
platform::CommandLineSetup::Disc DiscOf(const ParsedArgs& args, QString& path);

} // namespace cli
