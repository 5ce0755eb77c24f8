#include "cli/Commands.h"

#include "cli/Args.h"

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;

TOption Settings() {
    return {u"settings"_s,
            {},
            u"FILE"_s,
            u"read the settings from FILE in place of the windows' own settings file"_s};
}
TOption Help() {
    return {u"help"_s, u'h', {}, u"show this help and exit"_s};
}
TOption Drive() {
    return {u"drive"_s, {}, u"DEVICE"_s, u"the CD drive at DEVICE (/dev/sr0)"_s};
}
TOption Image() {
    return {u"image"_s, {}, u"SHEET"_s, u"the disc image of the CUE sheet SHEET"_s};
}
TOption Release() {
    return {u"release"_s,
            {},
            u"MBID"_s,
            u"of several MusicBrainz releases that hold the disc, take the names of this one "
            u"(by default the first)"_s};
}
TOption NoLookup() {
    return {u"no-lookup"_s, {}, {}, u"do not ask MusicBrainz for the disc's names"_s};
}
TOption Json(const QString& what) {
    return {u"json"_s, {}, {}, what};
}
TOption Quiet() {
    return {u"quiet"_s, u'q', {}, u"print nothing but faults"_s};
}

// What rip and convert say of their run after the options.
QString RunNotes() {
    return u"The outputs, their folders, the pattern and the quality default to the windows' "
           u"stored settings. Progress is one line per track on a terminal, plain lines "
           u"elsewhere; --json prints one object per event. Ctrl-C aborts the run as the abort "
           u"button does, a second Ctrl-C at once. Exit status: 0 done, 1 failed or aborted, 2 "
           u"bad usage, 3 done but a track did not verify."_s;
}

// The options of a copy run, shared by rip and convert.
std::vector<TOption> RunOptions() {
    return {
        {u"to"_s,
         {},
         u"FORMATS"_s,
         u"what to make, separated by commas: wav, one of flac, opus, vorbis and mp3, and ra "
         u"(RealAudio); by default the outputs the control panel has ticked"_s},
        {u"quality"_s,
         {},
         u"Q"_s,
         u"the compressed format's quality: FLAC level 0-8, Opus kb/s 6-256, Vorbis 0-10, MP3 "
         u"V0-V9 or a constant rate of 32-320 kb/s"_s},
        {u"output"_s, {}, u"DIR"_s, u"the folder the files go to"_s},
        {u"pattern"_s,
         {},
         u"P"_s,
         u"the names of compressed files, such as \"{albumartist}/{album}/{track:02} {title}\""_s},
        {u"tracks"_s, {}, u"LIST"_s, u"the tracks to copy, such as 1,3-5; by default all"_s},
        {u"real-time"_s, {}, {}, u"copy at the source's own pace, not as fast as it reads"_s},
        {u"jobs"_s, {}, u"N"_s, u"encode up to N files at once"_s},
    };
}

TCommand MakeInfo() {
    TCommand c;
    c.Name = u"info"_s;
    c.Synopsis = {u"[--drive DEVICE | --image SHEET | --toc TOC] [OPTION]..."_s};
    c.Summary = u"show a disc's table of contents, disc IDs, CD-Text and names"_s;
    c.Description =
        u"Show what is known of a disc: its table of contents, its MusicBrainz, AccurateRip and "
        u"freedb disc IDs, its CD-Text, what the catalogue keeps for it and the MusicBrainz "
        u"releases that hold it, and the names it comes up with, taken as the windows take them: "
        u"the catalogue's, else the disc's CD-Text or sheet, else MusicBrainz's."_s;
    c.Options = {Drive(),
                 Image(),
                 {u"toc"_s,
                  {},
                  u"TOC"_s,
                  u"a table of contents in libdiscid's form, \"FIRST LAST LEADOUT OFFSET...\": the "
                  u"first and last track numbers, the lead-out and each track's start, in sectors "
                  u"(150 for a first track at the disc's start)"_s},
                 Release(),
                 NoLookup(),
                 Json(u"print one JSON object"_s),
                 Settings(),
                 Help()};
    c.Notes = u"Without --drive, --image or --toc the disc is the image that CORVELLE_DISC names, "
              u"else the one in the first CD drive. MusicBrainz is asked unless --no-lookup is "
              u"given, and its answer waited for up to the network's timeout."_s;
    return c;
}

TCommand MakeTape() {
    TCommand c;
    c.Name = u"tape"_s;
    c.Synopsis = {u"[--drive DEVICE | --image SHEET] [OPTION]..."_s,
                  u"FILE|FOLDER|PLAYLIST... [OPTION]..."_s};
    c.Summary = u"plan a cassette of a disc or of audio files, and write its J-card"_s;
    c.Description =
        u"Plan a cassette as the cassette planner does: the named tracks of a disc (every track "
        u"when none is named), or the audio files given, spread over the two sides of a tape, "
        u"with the sides' totals, the time left on each and the tracks that do not fit."_s;
    c.Options = {
        Drive(),
        Image(),
        {u"length"_s,
         {},
         u"TAPE"_s,
         u"the tape: C46, C60, C90, C120 ... or its whole length in minutes"_s},
        {u"fit"_s,
         {},
         u"order|best"_s,
         u"fill side A and then side B in the list's order, or so that the sides hold the most"_s},
        {u"gap"_s, {}, u"SECONDS"_s, u"silence between two tracks, 0 to 10"_s},
        {u"leader"_s, {}, u"SECONDS"_s, u"silence before the first track of a side, 0 to 15"_s},
        {u"jcard"_s, {}, u"FILE.pdf"_s, u"write the tape's J-card to FILE.pdf"_s},
        {u"play"_s,
         {},
         {},
         u"play the tape's tracks in real time, with the prompts to start, turn and stop the "
         u"tape on the terminal (Enter goes on)"_s},
        {u"title"_s, {}, u"TEXT"_s, u"the J-card's title (by default the album's)"_s},
        {u"level"_s,
         {},
         u"off|track|album"_s,
         u"play each track as it is, bring each to the target, or each album, so that its "
         u"tracks keep their levels"_s},
        {u"target"_s, {}, u"LUFS"_s, u"the tape's loudness, -23 to -12"_s},
        {u"leader-tone"_s,
         {},
         u"SECONDS"_s,
         u"begin each side's leader with that much calibration tone"_s},
        {u"tone"_s,
         {},
         {},
         u"play the calibration tone, 1 kHz at the target, until Enter, to set the deck's "
         u"record level"_s},
        {u"device"_s,
         {},
         u"NAME"_s,
         u"the sound output to play to, by its name (by default the one the windows chose)"_s},
        {u"sides-to"_s,
         {},
         u"DIR"_s,
         u"write each side as one wave file, \"Side A.wav\" and \"Side B.wav\", into DIR"_s},
        Release(),
        NoLookup(),
        Json(u"print the plan as one JSON object"_s),
        Settings(),
        Help(),
    };
    c.Positional = true;
    c.Notes =
        u"Without a source the disc is the image that CORVELLE_DISC names, else the one in "
        u"the first CD drive. A FOLDER gives its audio files in name order, a PLAYLIST (.m3u, "
        u".m3u8) its entries. The tape, the fit, the gap and the leader default to the "
        u"planner's stored settings, and so do the level, the target and the leader's tone. The "
        u"tracks on the tape are measured (the disc read as fast as it goes, the files decoded) "
        u"when the sides are written or --level or --target is given, and each shows its gain. "
        u"The disc's names come as in the windows; MusicBrainz is "
        u"asked when the stored MusicBrainz Lookup option is on, unless --no-lookup is "
        u"given. With --play the tape is recorded as the windows' cassette run records it: "
        u"the tracks play at the disc's pace, with the leader and the gaps, and the command "
        u"waits at each prompt for a line of input (\"a\" aborts); --json then prints the "
        u"run's events, one object a line, in place of the plan."_s;
    return c;
}

TCommand MakeRip() {
    TCommand c;
    c.Name = u"rip"_s;
    c.Synopsis = {u"[--drive DEVICE | --image SHEET] [OPTION]..."_s};
    c.Summary = u"copy a disc"_s;
    c.Description =
        u"Copy the tracks of a disc to wave files, to files of one compressed format and to "
        u"RealAudio files, as the windows' copy run makes them, with the copy log beside them "
        u"and each track checked with AccurateRip. The names come as in the windows: the "
        u"catalogue's, else the disc's CD-Text or sheet, else MusicBrainz's, whose answer is "
        u"waited for up to the network's timeout."_s;
    c.Options = {Drive(), Image()};
    for (const TOption& o : RunOptions())
        c.Options.push_back(o);
    c.Options.push_back({u"offset"_s, {}, u"N"_s, u"the drive's read offset in samples"_s});
    c.Options.push_back(Release());
    c.Options.push_back(NoLookup());
    c.Options.push_back(Json(u"print the run's events as JSON, one object a line"_s));
    c.Options.push_back(Quiet());
    c.Options.push_back(Settings());
    c.Options.push_back(Help());
    c.Notes = RunNotes() +
              u" Without --drive or --image the disc is the image that CORVELLE_DISC names, else "
              u"the one in the first CD drive. The names are stored in the catalogue as the "
              u"windows store them, unless the windows are open."_s;
    return c;
}

TCommand MakeConvert() {
    TCommand c;
    c.Name = u"convert"_s;
    c.Synopsis = {u"FILE|FOLDER|PLAYLIST... [OPTION]..."_s};
    c.Summary = u"copy audio files"_s;
    c.Description =
        u"Copy audio files as the windows' audio files source does: each file played as a track "
        u"of a disc of its own and made into the files asked for. A FOLDER gives its audio files "
        u"in name order, a PLAYLIST (.m3u, .m3u8, .pls) its entries with their names."_s;
    c.Options = RunOptions();
    c.Options.push_back(Json(u"print the run's events as JSON, one object a line"_s));
    c.Options.push_back(Quiet());
    c.Options.push_back(Settings());
    c.Options.push_back(Help());
    c.Positional = true;
    c.Notes = RunNotes();
    return c;
}

} // namespace

const TCommand& InfoCommand() {
    static const TCommand c = MakeInfo();
    return c;
}
const TCommand& TapeCommand() {
    static const TCommand c = MakeTape();
    return c;
}
const TCommand& RipCommand() {
    static const TCommand c = MakeRip();
    return c;
}
const TCommand& ConvertCommand() {
    static const TCommand c = MakeConvert();
    return c;
}

const std::vector<const TCommand*>& Commands() {
    static const std::vector<const TCommand*> commands = {&RipCommand(), &ConvertCommand(),
                                                          &InfoCommand(), &TapeCommand()};
    return commands;
}

const TCommand* FindCommand(const QString& name) {
    for (const TCommand* c : Commands())
        if (c->Name == name) return c;
    return nullptr;
}

QString UsageText(const TCommand& command) {
    QString text;
    for (qsizetype i = 0; i < command.Synopsis.size(); ++i)
        text += (i == 0 ? u"Usage: "_s : u"       "_s) + u"corvelle "_s + command.Name + u' ' +
                command.Synopsis[i] + u'\n';
    return text;
}

QString UsageError(const TCommand& command, const QString& problem) {
    return u"corvelle %1: %2\n"_s.arg(command.Name, problem) + UsageText(command) +
           u"Try 'corvelle %1 --help' for more.\n"_s.arg(command.Name);
}

QString HelpText(const TCommand& command) {
    QString text = UsageText(command) + u'\n' + Wrap(command.Description, 79) + u"\n\n"_s +
                   u"Options:\n"_s + OptionsHelp(command.Options);
    if (!command.Notes.isEmpty()) text += u'\n' + Wrap(command.Notes, 79) + u'\n';
    return text;
}

QString ProgramUsage() {
    return u"Usage: corvelle [COMMAND [OPTION]...]\n"_s;
}

QString ProgramHelp() {
    QString text = ProgramUsage() + u'\n' +
                   Wrap(u"Corvelle copies the tracks of an audio CD, a disc image or audio files "
                        u"to wave, FLAC, Opus, Vorbis, MP3 and RealAudio files and to a cassette. "
                        u"Without a command it opens its windows."_s,
                        79) +
                   u"\n\nCommands:\n"_s;
    for (const TCommand* c : Commands())
        text += u"  %1  "_s.arg(c->Name, -6) + Wrap(c->Summary, 79, 10, 10) + u'\n';
    text += u"\nOptions:\n"_s +
            OptionsHelp({{u"help"_s, u'h', {}, u"show this help and exit"_s},
                         {u"version"_s, {}, {}, u"show the version and exit"_s}}) +
            u'\n' +
            Wrap(u"Run 'corvelle COMMAND --help' for a command's options. Exit status: 0 done, 1 "
                 u"the command could not do its work (a run failed or was aborted), 2 bad usage, "
                 u"3 done but a track did not verify."_s,
                 79) +
            u'\n';
    return text;
}

QString VersionText() {
    return u"Corvelle "_s + QStringLiteral(CORVELLE_VERSION) + u'\n';
}

} // namespace cli
