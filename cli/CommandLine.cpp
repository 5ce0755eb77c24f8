#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Info.h"
#include "cli/Output.h"
#include "cli/Run.h"
#include "cli/Tape.h"
#include "platform/Platform.h"

namespace cli {

using namespace Qt::Literals::StringLiterals;

bool IsCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    const QByteArray first(argv[1]);
    if (first == "--help" || first == "-h" || first == "--version") return true;
    return !first.startsWith('-');
}

int Main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString first = args.value(0);
    if (first == u"--version"_s) {
        Out(VersionText());
        return ExitDone;
    }
    if (first == u"--help"_s || first == u"-h"_s) {
        Out(ProgramHelp());
        return ExitDone;
    }
    const TCommand* command = FindCommand(first);
    if (!command) {
        Err(u"corvelle: unknown command \"%1\"\n"_s.arg(first) + ProgramUsage() +
            u"Try 'corvelle --help' for the commands.\n"_s);
        return ExitUsage;
    }
    QString problem;
    std::optional<ParsedArgs> parsed =
        ParseArgs(args.mid(1), command->Options, command->Positional, &problem);
    if (parsed && parsed->Has(u"help"_s)) {
        Out(HelpText(*command));
        return ExitDone;
    }
    if (parsed)
        problem = command == &InfoCommand()   ? CheckInfo(*parsed)
                  : command == &TapeCommand() ? CheckTape(*parsed)
                  : command == &RipCommand()  ? CheckRip(*parsed)
                                              : CheckConvert(*parsed);
    if (!parsed || !problem.isEmpty()) {
        Err(UsageError(*command, problem));
        return ExitUsage;
    }

    // Only a J-card needs a GUI application, and only Qt's offscreen platform: Qt draws the
    // text of a PDF with the fonts a GUI application has.
    const bool gui = command == &TapeCommand() && parsed->Has(u"jcard"_s);
    if (gui) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The arguments are the command's, read above: Qt is given none to act on.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QGuiApplication>(qtArgc, qtArgv)
            : std::make_unique<QCoreApplication>(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(u"Corvelle"_s);
    QCoreApplication::setOrganizationName(u"Velmora"_s);
    const int status = command == &InfoCommand()   ? RunInfo(*parsed)
                       : command == &TapeCommand() ? RunTape(*parsed)
                       : command == &RipCommand()  ? RunRip(*parsed)
                                                   : RunConvert(*parsed);
    platform::Platform::Uninstall();
    return status;
}

} // namespace cli
