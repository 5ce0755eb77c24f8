// The command line's arguments without a process: the option reader, the tables of contents
// in libdiscid's form, the tape's options and the options of the commands that copy.

#include <QFile>
#include <gtest/gtest.h>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/DiscFacts.h"
#include "cli/RunOptions.h"
#include "cli/Tape.h"

using namespace Qt::Literals::StringLiterals;

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const std::vector<cli::TOption> Known = {
    {u"drive"_s, {}, u"DEVICE"_s, u"a drive"_s},
    {u"json"_s, {}, {}, u"JSON"_s},
    {u"offset"_s, {}, u"N"_s, u"samples"_s},
    {u"quiet"_s, u'q', {}, u"quiet"_s},
};

TEST(CommandArgs, OptionsAndTheirValues) {
    struct Case {
        QStringList args;
        bool positional;
        std::map<QString, QString> options;
        QStringList rest;
    };
    const Case cases[] = {
        {{u"--drive"_s, u"/dev/sr1"_s, u"--json"_s},
         false,
         {{u"drive"_s, u"/dev/sr1"_s}, {u"json"_s, {}}},
         {}},
        {{u"--drive=/dev/sr1"_s}, false, {{u"drive"_s, u"/dev/sr1"_s}}, {}},
        // A value is the next argument, whatever it looks like.
        {{u"--offset"_s, u"-6"_s}, false, {{u"offset"_s, u"-6"_s}}, {}},
        {{u"-q"_s, u"a.flac"_s, u"--"_s, u"--json"_s},
         true,
         {{u"quiet"_s, {}}},
         {u"a.flac"_s, u"--json"_s}},
        {{u"--offset"_s, u"1"_s, u"--offset=2"_s}, false, {{u"offset"_s, u"2"_s}}, {}},
        {{u"-"_s}, true, {}, {u"-"_s}},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<cli::ParsedArgs> parsed =
            cli::ParseArgs(c.args, Known, c.positional, &error);
        ASSERT_TRUE(parsed) << c.args.join(u' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(parsed->Options, c.options) << c.args.join(u' ').toStdString();
        EXPECT_EQ(parsed->Positional, c.rest) << c.args.join(u' ').toStdString();
    }
}

TEST(CommandArgs, BadUsageSaysWhatIsWrong) {
    struct Case {
        QStringList args;
        bool positional;
        QString error;
    };
    const Case cases[] = {
        {{u"--bogus"_s}, false, u"unknown option --bogus"_s},
        {{u"-x"_s}, false, u"unknown option -x"_s},
        {{u"-qq"_s}, false, u"unknown option -qq"_s},
        {{u"--drive"_s}, false, u"--drive needs a value (DEVICE)"_s},
        {{u"--json=yes"_s}, false, u"--json takes no value"_s},
        {{u"stray"_s}, false, u"unexpected argument \"stray\""_s},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(cli::ParseArgs(c.args, Known, c.positional, &error))
            << c.args.join(u' ').toStdString();
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandArgs, HelpIsWrappedAndAligned) {
    EXPECT_EQ(cli::Wrap(u"one two three four"_s, 9), u"one two\nthree\nfour"_s);
    EXPECT_EQ(cli::Wrap(u"one two three"_s, 12, 4, 6), u"one\n    two\n    three"_s);
    EXPECT_EQ(cli::Wrap(u"one two three"_s, 13, 4, 6), u"one two\n    three"_s);
    for (const cli::TCommand* command :
         {&cli::InfoCommand(), &cli::TapeCommand(), &cli::RipCommand(), &cli::ConvertCommand()}) {
        const QString help = cli::HelpText(*command);
        EXPECT_TRUE(help.startsWith(u"Usage: corvelle "_s + command->Name + u' '));
        for (const QString& line : help.split(u'\n'))
            EXPECT_LE(line.size(), 79) << line.toStdString();
        for (const cli::TOption& option : command->Options)
            EXPECT_TRUE(help.contains(u"--"_s + option.Name)) << option.Name.toStdString();
    }
}

// The manual page and the completion script name every option of every command, as the man
// page writes them (its hyphens escaped) and as bash completes them.
TEST(CommandArgs, TheManualAndTheCompletionKnowEveryOption) {
    auto read = [](const char* path) {
        QFile file(QString::fromUtf8(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(file.readAll());
    };
    const QString manual = read(CORVELLE_MAN_PAGE);
    const QString completion = read(CORVELLE_COMPLETION);
    for (const cli::TCommand* command : cli::Commands()) {
        const qsizetype section = manual.indexOf(u".SS \"%1\""_s.arg(command->Name));
        ASSERT_GE(section, 0) << command->Name.toStdString();
        const QString own = manual.mid(section, manual.indexOf(u".SS"_s, section + 1) - section);
        EXPECT_TRUE(completion.contains(u"\n        %1)\n"_s.arg(command->Name)))
            << command->Name.toStdString();
        for (const cli::TOption& option : command->Options) {
            // The hyphens in the name escaped as roff wants a minus sign written, or only the
            // one after "no".
            const QString escaped = u"\\-\\-"_s + QString(option.Name).replace(u"-"_s, u"\\-"_s);
            const QString written =
                u"\\-\\-"_s + QString(option.Name).replace(u"no-"_s, u"no\\-"_s);
            const bool everyCommand = option.Name == u"settings"_s || option.Name == u"help"_s;
            const QString& text = everyCommand ? manual : own;
            EXPECT_TRUE(text.contains(escaped) || text.contains(written))
                << command->Name.toStdString() << " --" << option.Name.toStdString();
            EXPECT_TRUE(completion.contains(u"--"_s + option.Name))
                << command->Name.toStdString() << " --" << option.Name.toStdString();
        }
    }
}

TEST(CommandArgs, TablesOfContentsInLibdiscidsForm) {
    // libdiscid's own example of a 22-track disc; the MusicBrainz form with "+" as well.
    const QString published =
        u"1 22 303602 150 9700 25887 39297 53795 63735 77517 94877 107270 123552 135522 148422 "
        u"161197 174790 192022 205545 218010 228700 239590 255470 266932 288750"_s;
    for (const QString& text : {published, QString(published).replace(u' ', u'+')}) {
        QString error;
        const std::optional<platform::DiscToc> toc = cli::ParseToc(text, &error);
        ASSERT_TRUE(toc) << error.toStdString();
        EXPECT_EQ(toc->FirstTrack, 1);
        EXPECT_EQ(toc->Tracks(), 22);
        EXPECT_EQ(toc->Starts.front(), 0);
        EXPECT_EQ(toc->LeadOut, 303602 - 150);
        EXPECT_EQ(cli::TocText(*toc), published);
        // Each length as the CD device gives it, up to the next start.
        EXPECT_EQ(cli::TrackLengthsOf(*toc).front().Ms, (9700 - 150) * 1000 / 75);
        EXPECT_EQ(cli::TrackLengthsOf(*toc).back().Ms, (303602 - 288750) * 1000 / 75);
    }
    const std::pair<QString, QString> bad[] = {
        {u"1 2 3"_s, u"a table of contents is FIRST LAST LEADOUT and a start for each track"_s},
        {u"1 3 9000 150 300"_s, u"2 track starts for tracks 1 to 3"_s},
        {u"0 1 9000 150"_s, u"the tracks must be numbered from 1 to 99"_s},
        {u"1 2 9000 150 100"_s, u"a track starts at 100, within the lead-in (before 150)"_s},
        {u"1 2 9000 4000 300"_s, u"the track starts are not in order"_s},
        {u"1 2 900 150 1000"_s, u"the lead-out comes before the last track's end"_s},
        {u"1 x 9000 150"_s, u"\"x\" is not a number of the table"_s},
    };
    for (const auto& [text, why] : bad) {
        QString error;
        EXPECT_FALSE(cli::ParseToc(text, &error)) << text.toStdString();
        EXPECT_EQ(error, why) << text.toStdString();
    }
}

TEST(CommandArgs, TapeOptions) {
    EXPECT_EQ(cli::SideMinutesOf(u"C90"_s), 45);
    EXPECT_EQ(cli::SideMinutesOf(u"c46"_s), 23);
    EXPECT_EQ(cli::SideMinutesOf(u"121"_s), 60);
    EXPECT_EQ(cli::SideMinutesOf(u"1200"_s), 600);
    for (const QString& bad : {u"C"_s, u"1"_s, u"1202"_s, u"C-60"_s, u"90 min"_s, u""_s})
        EXPECT_FALSE(cli::SideMinutesOf(bad)) << bad.toStdString();

    const cli::TTapeSettings stored{30, cassette::TFit::Best, {2, 3}};
    auto parse = [&](const QStringList& args, QString* problem = nullptr) {
        const auto parsed = cli::ParseArgs(args, cli::TapeCommand().Options, true, nullptr);
        return cli::TapeSettingsOf(*parsed, stored, problem);
    };
    const std::optional<cli::TTapeSettings> same = parse({});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->SideMinutes, 30);
    EXPECT_EQ(same->Fit, cassette::TFit::Best);
    EXPECT_EQ(same->Spacing.Gap, 2);
    const std::optional<cli::TTapeSettings> given =
        parse({u"--length=C120"_s, u"--fit=order"_s, u"--gap=0"_s, u"--leader"_s, u"15"_s});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->SideMinutes, 60);
    EXPECT_EQ(given->Fit, cassette::TFit::Order);
    EXPECT_EQ(given->Spacing.Gap, 0);
    EXPECT_EQ(given->Spacing.Leader, 15);
    QString problem;
    EXPECT_FALSE(parse({u"--gap=11"_s}, &problem));
    EXPECT_EQ(problem, u"--gap: \"11\" is not a whole number of seconds from 0 to 10"_s);
    EXPECT_FALSE(parse({u"--leader=-1"_s}, &problem));
    EXPECT_FALSE(parse({u"--fit=even"_s}, &problem));
    EXPECT_EQ(problem, u"--fit: \"even\" is neither order nor best"_s);

    // The tape's sound: the stored values, the options over them, the tone inside the leader.
    EXPECT_EQ(same->Level, cassette::TLevelMode::Album);
    EXPECT_EQ(same->Target, -18);
    const std::optional<cli::TTapeSettings> sound =
        parse({u"--level"_s, u"Track"_s, u"--target=-12"_s, u"--leader-tone=3"_s});
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Level, cassette::TLevelMode::Track);
    EXPECT_EQ(sound->Target, -12);
    EXPECT_EQ(sound->ToneSeconds, 3);
    cli::TTapeSettings toned = stored;
    toned.ToneSeconds = 3;
    const auto shorter =
        cli::ParseArgs({u"--leader=1"_s}, cli::TapeCommand().Options, true, nullptr);
    EXPECT_EQ(cli::TapeSettingsOf(*shorter, toned, nullptr)->ToneSeconds, 1);
    EXPECT_FALSE(parse({u"--leader-tone=4"_s}, &problem));
}

// --to, --quality and --tracks on their own.
TEST(RunOptions, FormatsQualitiesAndTracks) {
    using compressed::TFormat;
    const std::optional<cli::TOutputs> all = cli::OutputsOf(u"wav, FLAC,ra"_s, nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (cli::TOutputs{true, TFormat::Flac, true}));
    EXPECT_EQ(*cli::OutputsOf(u"opus"_s, nullptr), (cli::TOutputs{false, TFormat::Opus, false}));
    QString problem;
    EXPECT_FALSE(cli::OutputsOf(u"flac,mp3"_s, &problem));
    EXPECT_EQ(problem, u"--to: one compressed format at a time, not flac and mp3"_s);
    EXPECT_FALSE(cli::OutputsOf(u"wav,,ra"_s, &problem));
    EXPECT_FALSE(cli::OutputsOf(u"aac"_s, &problem));
    EXPECT_EQ(problem, u"--to: \"aac\" is none of wav, flac, opus, vorbis, mp3 and ra"_s);

    struct Quality {
        TFormat format;
        QString text;
        std::optional<int> value;
    };
    const Quality qualities[] = {
        {TFormat::Flac, u"0"_s, 0},     {TFormat::Flac, u"8"_s, 8},
        {TFormat::Flac, u"9"_s, {}},    {TFormat::Flac, u"5.5"_s, {}},
        {TFormat::Opus, u"160"_s, 160}, {TFormat::Opus, u"96k"_s, 96},
        {TFormat::Opus, u"5"_s, {}},    {TFormat::Opus, u"257"_s, {}},
        {TFormat::Vorbis, u"10"_s, 10}, {TFormat::Vorbis, u"-1"_s, {}},
        {TFormat::Mp3, u"V0"_s, 0},     {TFormat::Mp3, u"v9"_s, 9},
        {TFormat::Mp3, u"2"_s, 2},      {TFormat::Mp3, u"320"_s, 320},
        {TFormat::Mp3, u"128k"_s, 128}, {TFormat::Mp3, u"V10"_s, {}},
        {TFormat::Mp3, u"150"_s, {}},   {TFormat::Mp3, u"16"_s, {}},
    };
    for (const Quality& q : qualities)
        EXPECT_EQ(cli::QualityOf(q.format, q.text, nullptr), q.value)
            << compressed::FormatName(q.format).toStdString() << " " << q.text.toStdString();
    EXPECT_FALSE(cli::QualityOf(TFormat::Mp3, u"150"_s, &problem));
    EXPECT_EQ(problem, u"--quality: MP3 has no constant rate of 150 kb/s"_s);

    EXPECT_EQ(*cli::TracksOf(u"5,1,3-4,4"_s, nullptr), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(*cli::TracksOf(u"99"_s, nullptr), std::vector<int>{99});
    for (const QString& bad : {u"0"_s, u"100"_s, u"3-1"_s, u"1,,2"_s, u"a"_s, u"1-"_s, u"+2"_s})
        EXPECT_FALSE(cli::TracksOf(bad, nullptr)) << bad.toStdString();
}

// The whole option set of rip and convert over the stored settings.
TEST(RunOptions, OverTheStoredSettings) {
    using compressed::TFormat;
    cli::TRunDefaults stored;
    stored.ToWave = true;
    stored.ToCompressed = true;
    stored.FormatName = u"vorbis"_s;
    stored.Quality = 3;
    stored.ReadOffset = 6;
    auto parse = [&](const cli::TCommand& command, const QStringList& args, QString* problem) {
        QString error;
        const auto parsed = cli::ParseArgs(args, command.Options, command.Positional, &error);
        EXPECT_TRUE(parsed) << error.toStdString();
        return cli::RunOptionsOf(command, *parsed, stored, problem);
    };
    QString problem;
    const auto asStored = parse(cli::RipCommand(), {}, &problem);
    ASSERT_TRUE(asStored) << problem.toStdString();
    EXPECT_EQ(asStored->Outputs, (cli::TOutputs{true, TFormat::Vorbis, false}));
    EXPECT_EQ(asStored->Quality, 3);
    EXPECT_EQ(asStored->ReadOffset, 6);
    EXPECT_TRUE(asStored->Lookup);
    EXPECT_EQ(asStored->Jobs, 1);

    // Another format starts at its own default, as the compressed files window does.
    const auto other =
        parse(cli::RipCommand(),
              {u"--to=flac"_s, u"--image=a.cue"_s, u"--offset=-472"_s, u"--tracks=2-3"_s,
               u"--real-time"_s, u"--no-lookup"_s,
               u"--release=0a1b2c3d-0000-4000-8000-000000000001"_s, u"--jobs=4"_s, u"--json"_s},
              &problem);
    ASSERT_TRUE(other) << problem.toStdString();
    EXPECT_EQ(other->Outputs, (cli::TOutputs{false, TFormat::Flac, false}));
    EXPECT_EQ(other->Quality, compressed::DefaultQuality(TFormat::Flac));
    EXPECT_EQ(other->Image, u"a.cue"_s);
    EXPECT_EQ(other->ReadOffset, -472);
    EXPECT_EQ(other->Tracks, (std::vector<int>{2, 3}));
    EXPECT_TRUE(other->RealTime);
    EXPECT_FALSE(other->Lookup);
    EXPECT_EQ(other->Jobs, 4);
    EXPECT_TRUE(other->Json);

    const auto files = parse(cli::ConvertCommand(),
                             {u"a.flac"_s, u"music/"_s, u"--to"_s, u"mp3,wav"_s, u"--quality=V0"_s,
                              u"--output=/tmp/out"_s, u"--pattern={title}"_s, u"-q"_s},
                             &problem);
    ASSERT_TRUE(files) << problem.toStdString();
    EXPECT_EQ(files->Files, (QStringList{u"a.flac"_s, u"music/"_s}));
    EXPECT_EQ(files->Quality, 0);
    EXPECT_EQ(files->Output, u"/tmp/out"_s);
    EXPECT_EQ(files->Pattern, u"{title}"_s);
    EXPECT_TRUE(files->Quiet);

    struct Bad {
        const cli::TCommand* command;
        QStringList args;
        QString problem;
    };
    const Bad bad[] = {
        {&cli::RipCommand(),
         {u"--drive=/dev/sr0"_s, u"--image=a.cue"_s},
         u"--drive and --image name two sources; give one"_s},
        {&cli::RipCommand(),
         {u"--to=wav"_s, u"--quality=5"_s},
         u"--quality is a compressed format's, and the run makes none"_s},
        {&cli::RipCommand(),
         {u"--to=flac"_s, u"--quality=V2"_s},
         u"--quality: \"V2\" is not a FLAC level from 0 to 8"_s},
        {&cli::RipCommand(),
         {u"--to=wav"_s, u"--pattern={title}"_s},
         u"--pattern names compressed files, and the run makes none"_s},
        {&cli::RipCommand(),
         {u"--offset=6.5"_s},
         u"--offset: \"6.5\" is not a read offset of -44100 to 44100 samples"_s},
        {&cli::RipCommand(), {u"--jobs=0"_s}, u"--jobs: \"0\" is not a number from 1 to 64"_s},
        {&cli::RipCommand(),
         {u"--release=abc"_s},
         u"--release: \"abc\" is not a MusicBrainz release ID"_s},
        {&cli::RipCommand(), {u"--output="_s}, u"--output needs a value"_s},
        {&cli::ConvertCommand(),
         {u"--to=wav"_s},
         u"no files to convert: give FILE, FOLDER or PLAYLIST"_s},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(parse(*b.command, b.args, &problem)) << b.args.join(u' ').toStdString();
        EXPECT_EQ(problem, b.problem);
    }
    // Nothing ticked and nothing asked for, or a stored format that is none.
    stored = {};
    EXPECT_FALSE(parse(cli::RipCommand(), {}, &problem));
    EXPECT_EQ(problem, u"nothing to make: give --to (wav, flac, opus, vorbis, mp3, ra)"_s);
    stored.ToCompressed = true;
    stored.FormatName = u"aac"_s;
    EXPECT_FALSE(parse(cli::RipCommand(), {}, &problem));
    EXPECT_TRUE(parse(cli::RipCommand(), {u"--to=ra"_s}, &problem));
}

} // namespace
