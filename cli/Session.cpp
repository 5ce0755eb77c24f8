/*
 * Sets up what a command needs before it works: the platform with its settings and disc, the
 * choice of that disc from the arguments, and the wording of common usage errors. DiscOf yields
 * the kind of disc and the path that InstallPlatform takes. OneSource and CheckRelease look at the
 * arguments alone and return a message, empty when all is well, leaving it to the caller to report
 * it. InstallPlatform reports its own failures through Fault.
 */
#include "cli/Session.h"

#include <QFileInfo>

#include "app/Settings.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/DiscFacts.h"
#include "cli/Output.h"
#include "platform/ReadOnlyHive.h"

namespace cli {

// After false the message is already out and no platform has been installed, so the caller only
// has to stop.
bool InstallPlatform(const TCommand& command, const ParsedArgs& args,
                     platform::CommandLineSetup::Disc from, const QString& path,
                     bool filesToTheCard) {
    platform::CommandLineSetup setup;
    setup.From = from;
    setup.Path = path;
    setup.FilesToTheCard = filesToTheCard;
    const QString file = args.Value(QStringLiteral("settings"));
    if (args.Has(QStringLiteral("settings"))) {
        QString problem;
        // The file is read once beforehand so that a failure ends the command with its reason
        // before a hive is built on it.
        if (!platform::ReadSettingsFile(file, &problem)) {
            Fault(command, QStringLiteral("The settings cannot be read: ") + problem);
            return false;
        }
        setup.Hive = platform::CreateSectionFileHive(file, SettingsKeyPath, SettingsSection);
    } else {
        // The user's own configuration is wrapped read-only, so the command's settings come from
        // it without being changed.
        setup.Hive = platform::CreateReadOnlyHive(platform::CreateFileHive(platform::ConfigHome()));
    }
    QString error;
    std::unique_ptr<platform::Platform> made =
        platform::CreateCommandLinePlatform(std::move(setup), &error);
    if (!made) {
        Fault(command, error);
        return false;
    }
    platform::Platform::Install(std::move(made));
    ResetSettingsErrorReport();
    return true;
}

void Fault(const TCommand& command, const QString& text) {
    // Both texts go into one arg call, which fills the places in a single pass; chained calls
    // would also replace a "%1" occurring inside a file name.
    Err(QStringLiteral("corvelle %1: %2\n").arg(command.Name, text));
}

// `files` tells whether positional arguments count as a source of their own. With --drive and
// --image both given the text begins "--drive and --image name two sources".
QString OneSource(const ParsedArgs& args, const QStringList& options, bool files) {
    QStringList given;
    for (const QString& option : options)
        if (args.Has(option)) given << QStringLiteral("--") + option;
    if (files && !args.Positional.isEmpty()) given << QStringLiteral("files");
    if (given.size() <= 1) return {};
    return QStringLiteral("%1 name two sources; give one").arg(given.join(QStringLiteral(" and ")));
}

QString CheckRelease(const ParsedArgs& args) {
    const QString release = args.Value(QStringLiteral("release"));
    if (args.Has(QStringLiteral("release")) && !IsReleaseId(release))
        return QStringLiteral("--release: \"%1\" is not a MusicBrainz release ID").arg(release);
    return {};
}

bool IsDrive(platform::CommandLineSetup::Disc from) {
    using Disc = platform::CommandLineSetup::Disc;
    // As the windows choose, the drive is taken when CORVELLE_DISC names no image.
    return from == Disc::Drive ||
           (from == Disc::AsTheWindows && qEnvironmentVariableIsEmpty("CORVELLE_DISC"));
}

// `path` is written only for a named drive or image and keeps the caller's value otherwise.
// --drive wins if both are present, so a conflict has to be caught by OneSource.
platform::CommandLineSetup::Disc DiscOf(const ParsedArgs& args, QString& path) {
    using Disc = platform::CommandLineSetup::Disc;
    if (args.Has(QStringLiteral("drive"))) {
        path = args.Value(QStringLiteral("drive"));
        return Disc::Drive;
    }
    if (args.Has(QStringLiteral("image"))) {
        // Named in full, as the copy log and the messages name it.
        path = QFileInfo(args.Value(QStringLiteral("image"))).absoluteFilePath();
        return Disc::Image;
    }
    return Disc::AsTheWindows;
}

} // namespace cli
