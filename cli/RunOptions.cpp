/*
 * Turns parsed arguments and stored defaults into one TRunOptions value, or into nothing plus a
 * message for the user. RunOptionsOf goes through the options in turn and hands the lists and
 * scales to OutputsOf, QualityOf and TracksOf, whose message it passes on. The outputs are settled
 * first, since the checks of --quality and --pattern depend on whether a compressed format was
 * chosen. The first problem ends the reading, so one message is reported at a time. Only
 * StoredRunDefaults reads the settings here; the rest works on the values it is given.
 */
#include "cli/RunOptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "app/Settings.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/DiscFacts.h"
#include "cli/Session.h"

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;
using compressed::TFormat;

// The constant rates of MPEG-1 layer III, which LAME writes as asked.
constexpr int Mp3Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// A read offset beyond a second of audio is a typing mistake, not a drive's.
constexpr int MostOffset = 44100;
// The upper bound of --jobs, taken inclusively: 64 passes, 65 is refused.
constexpr int MostJobs = 64;

// Lets a caller report and return in one statement: the empty optional is the failure and the text
// says why. A null `problem` is allowed and drops the text.
template <class T> std::optional<T> Fail(QString* problem, const QString& why) {
    if (problem) *problem = why;
    return std::nullopt;
}

// Stricter than toInt alone, which reports a failure as 0 and so could not be told from a typed 0.
// With nine digits at most, the largest value is 999999999, which fits an int, so neither the
// conversion nor a later std::abs can overflow. Spaces are refused, so callers trim first.
std::optional<int> WholeNumber(const QString& text) {
    static const QRegularExpression form(u"^[+-]?[0-9]{1,9}$"_s);
    if (!form.match(text).hasMatch()) return std::nullopt;
    return text.toInt();
}

// The wording completes QualityOf's "is not ..." message. MP3 leaves the switch and takes the
// return below it, so every path returns a text.
QString ScaleOf(TFormat format) {
    switch (format) {
    case TFormat::Flac:
        return u"a FLAC level from 0 to 8"_s;
    case TFormat::Opus:
        return u"an Opus rate from 6 to 256 kb/s"_s;
    case TFormat::Vorbis:
        return u"a Vorbis quality from 0 to 10"_s;
    case TFormat::Mp3:
        break;
    }
    return u"an MP3 quality from V0 to V9, or a constant rate of 32 to 320 kb/s"_s;
}

} // namespace

// Every read names its own fallback, so a store without these values gives no outputs, "flac", no
// quality and offset 0.
TRunDefaults StoredRunDefaults() {
    TRunDefaults d;
    TSettingsGroup store;
    d.ToWave = ReadFlag(SettingsSection, u"To Wave"_s, false);
    d.ToRealAudio = ReadFlag(SettingsSection, u"To RealAudio"_s, false);
    d.ToCompressed = ReadFlag(SettingsSection, u"To Compressed"_s, false);
    d.FormatName = ReadText(SettingsSection, u"Compressed Format"_s, d.FormatName);
    // Read as text first, because a missing quality must stay apart from a stored 0, which is a
    // real choice such as FLAC level 0. ReadNumber alone would give 0 for both.
    const QString quality = ReadText(SettingsSection, u"Compressed Quality"_s, QString());
    if (!quality.isEmpty()) d.Quality = ReadNumber(SettingsSection, u"Compressed Quality"_s, 0);
    d.ReadOffset = ReadNumber(SettingsSection, u"Read Offset"_s, 0);
    return d;
}

// Case and spaces around a name do not matter, so " WAV, flac" gives Wave and Flac. One unknown
// name refuses the whole list.
std::optional<TOutputs> OutputsOf(const QString& text, QString* problem) {
    TOutputs outputs;
    for (const QString& part : text.split(u',')) {
        const QString name = part.trimmed().toLower();
        TFormat format;
        if (name == u"wav"_s || name == u"wave"_s) {
            outputs.Wave = true;
        } else if (name == u"ra"_s) {
            outputs.RealAudio = true;
        } else if (compressed::FormatFromName(name, format)) {
            // Naming the same format twice is harmless: "flac,flac" passes, while "flac,mp3" is
            // refused because a run holds a single compressed format.
            if (outputs.Compressed && *outputs.Compressed != format)
                return Fail<TOutputs>(problem,
                                      u"--to: one compressed format at a time, not %1 and %2"_s.arg(
                                          compressed::FormatName(*outputs.Compressed), name));
            outputs.Compressed = format;
        } else {
            return Fail<TOutputs>(
                problem, u"--to: \"%1\" is none of wav, flac, opus, vorbis, mp3 and ra"_s.arg(
                             part.trimmed()));
        }
    }
    return outputs;
}

// The result is one int for both MP3 scales: 0 to 9 means V0 to V9, and anything above 9 is a
// constant rate in kb/s. "V2" and "2" both give 2, "192k" gives 192.
std::optional<int> QualityOf(TFormat format, const QString& text, QString* problem) {
    QString value = text.trimmed();
    auto bad = [&] {
        return Fail<int>(problem, u"--quality: \"%1\" is not %2"_s.arg(text, ScaleOf(format)));
    };
    if (format == TFormat::Mp3 && value.startsWith(u'V', Qt::CaseInsensitive)) {
        const std::optional<int> v = WholeNumber(value.mid(1));
        // The length test allows exactly one character after the V. Without it "V+5" and "V05"
        // would pass as 5.
        if (!v || *v < 0 || *v > 9 || value.size() != 2) return bad();
        return *v;
    }
    // The k is dropped only for the formats measured in kb/s; with FLAC or Vorbis it stays and
    // makes WholeNumber refuse the text.
    if (format == TFormat::Opus || format == TFormat::Mp3) {
        if (value.endsWith(u"k"_s, Qt::CaseInsensitive)) value.chop(1);
    }
    const std::optional<int> n = WholeNumber(value);
    if (!n || !compressed::ValidQuality(format, *n)) return bad();
    // Being within the range is not enough for a constant rate: 100 is not in Mp3Rates, so it gets
    // its own message rather than the general one about the scale. Values up to 9 skip the table,
    // being V qualities.
    if (format == TFormat::Mp3 && *n > 9 &&
        std::find(std::begin(Mp3Rates), std::end(Mp3Rates), *n) == std::end(Mp3Rates))
        return Fail<int>(problem, u"--quality: MP3 has no constant rate of %1 kb/s"_s.arg(*n));
    return *n;
}

// The set sorts and removes duplicates, so "3-5,1,4" gives 1, 3, 4, 5.
std::optional<std::vector<int>> TracksOf(const QString& text, QString* problem) {
    std::set<int> tracks;
    // WholeNumber accepts a plus sign, which makes no sense in a track number, so it is refused
    // here.
    auto track = [](const QString& t) -> std::optional<int> {
        const std::optional<int> n = WholeNumber(t.trimmed());
        if (!n || *n < 1 || *n > 99 || t.trimmed().startsWith(u'+')) return std::nullopt;
        return n;
    };
    for (const QString& part : text.split(u',')) {
        // The first dash splits the part, and a single number counts as a range of one. "-3" has
        // nothing before its dash, "3-" nothing after it and "5-3" runs backwards, so all three
        // are refused. An empty part, as after a trailing comma, fails too.
        const qsizetype dash = part.indexOf(u'-');
        const std::optional<int> first = track(dash < 0 ? part : part.left(dash));
        const std::optional<int> last = dash < 0 ? first : track(part.mid(dash + 1));
        if (!first || !last || *last < *first)
            return Fail<std::vector<int>>(
                problem, u"--tracks: \"%1\" is no track from 1 to 99, nor a range of them"_s.arg(
                             part.trimmed()));
        for (int n = *first; n <= *last; ++n)
            tracks.insert(n);
    }
    return std::vector<int>(tracks.begin(), tracks.end());
}

std::optional<TRunOptions> RunOptionsOf(const TCommand& command, const ParsedArgs& args,
                                        const TRunDefaults& stored, QString* problem) {
    const bool rip = command.Name == u"rip"_s;
    TRunOptions o;
    QString why;
    auto fail = [&](const QString& text) { return Fail<TRunOptions>(problem, text); };
    if (rip) {
        if (QString two = OneSource(args, {u"drive"_s, u"image"_s}, false); !two.isEmpty())
            return fail(two);
        o.Drive = args.Value(u"drive"_s);
        o.Image = args.Value(u"image"_s);
        // Empty Drive and Image mean that neither was given, so an option with an empty value must
        // be refused here or it would pass for an absent one.
        if ((args.Has(u"drive"_s) && o.Drive.isEmpty()) ||
            (args.Has(u"image"_s) && o.Image.isEmpty()))
            return fail(u"--drive and --image need a device or a sheet"_s);
    } else {
        o.Files = args.Positional;
        if (o.Files.isEmpty()) return fail(u"no files to convert: give FILE, FOLDER or PLAYLIST"_s);
    }

    if (args.Has(u"to"_s)) {
        const std::optional<TOutputs> outputs = OutputsOf(args.Value(u"to"_s), &why);
        if (!outputs) return fail(why);
        o.Outputs = *outputs;
    } else {
        // --to replaces the stored outputs as a whole and is not added to them: with a stored wave
        // tick, "--to flac" makes no wave files.
        o.Outputs.Wave = stored.ToWave;
        o.Outputs.RealAudio = stored.ToRealAudio;
        if (stored.ToCompressed) {
            TFormat format;
            // The stored name matters only when the compressed output is ticked and --to is
            // absent, so a bad name does not stop a run that has no use for it.
            if (!compressed::FormatFromName(stored.FormatName.trimmed().toLower(), format))
                return fail(u"the stored compressed format \"%1\" is none of flac, opus, vorbis "
                            u"and mp3: give --to"_s.arg(stored.FormatName));
            o.Outputs.Compressed = format;
        }
    }
    if (!o.Outputs.Any())
        return fail(u"nothing to make: give --to (wav, flac, opus, vorbis, mp3, ra)"_s);

    if (args.Has(u"quality"_s)) {
        if (!o.Outputs.Compressed)
            return fail(u"--quality is a compressed format's, and the run makes none"_s);
        const std::optional<int> q =
            QualityOf(*o.Outputs.Compressed, args.Value(u"quality"_s), &why);
        if (!q) return fail(why);
        o.Quality = *q;
    } else if (o.Outputs.Compressed) {
        // The stored quality belongs to the stored format; another format starts at its own
        // default, as the compressed files window does.
        TFormat storedFormat;
        const bool same =
            compressed::FormatFromName(stored.FormatName.trimmed().toLower(), storedFormat) &&
            storedFormat == *o.Outputs.Compressed;
        // A stored quality that is missing or off the scale gives way to the default silently,
        // unlike a bad --quality, which ends the command. storedFormat is read only once `same` is
        // true, as FormatFromName may not have set it otherwise.
        o.Quality =
            same && stored.Quality && compressed::ValidQuality(storedFormat, *stored.Quality)
                ? *stored.Quality
                : compressed::DefaultQuality(*o.Outputs.Compressed);
    }

    // An empty Output or Pattern stands for the stored one, so a blank value is refused here
    // before it could be mistaken for that.
    for (const char* name : {"output", "pattern"}) {
        const QString option = QString::fromLatin1(name);
        if (args.Has(option) && args.Value(option).trimmed().isEmpty())
            return fail(u"--%1 needs a value"_s.arg(option));
    }
    o.Output = args.Value(u"output"_s);
    o.Pattern = args.Value(u"pattern"_s);
    if (args.Has(u"pattern"_s) && !o.Outputs.Compressed)
        return fail(u"--pattern names compressed files, and the run makes none"_s);

    if (args.Has(u"tracks"_s)) {
        const std::optional<std::vector<int>> tracks = TracksOf(args.Value(u"tracks"_s), &why);
        if (!tracks) return fail(why);
        o.Tracks = *tracks;
    }
    o.ReadOffset = stored.ReadOffset;
    // Given, the option replaces the stored offset, sign included: "-667" gives -667, and 44101 is
    // refused.
    if (args.Has(u"offset"_s)) {
        const std::optional<int> offset = WholeNumber(args.Value(u"offset"_s).trimmed());
        if (!offset || std::abs(*offset) > MostOffset)
            return fail(u"--offset: \"%1\" is not a read offset of -%2 to %2 samples"_s.arg(
                args.Value(u"offset"_s), QString::number(MostOffset)));
        o.ReadOffset = *offset;
    }
    if (args.Has(u"jobs"_s)) {
        const std::optional<int> jobs = WholeNumber(args.Value(u"jobs"_s).trimmed());
        if (!jobs || *jobs < 1 || *jobs > MostJobs)
            return fail(u"--jobs: \"%1\" is not a number from 1 to %2"_s.arg(
                args.Value(u"jobs"_s), QString::number(MostJobs)));
        o.Jobs = *jobs;
    }
    if (QString bad = CheckRelease(args); !bad.isEmpty()) return fail(bad);
    o.Release = args.Value(u"release"_s);
    o.Lookup = !args.Has(u"no-lookup"_s);
    o.RealTime = args.Has(u"real-time"_s);
    o.Json = args.Has(u"json"_s);
    o.Quiet = args.Has(u"quiet"_s);
    return o;
}

} // namespace cli
