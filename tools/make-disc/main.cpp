// make-disc: writes an audio CD image, NAME.bin and NAME.cue.
//   make-disc OUT.cue --seed N --tracks 12.5,7,20 [--pregap 2]
//   make-disc OUT.cue --wav a.wav b.wav ...

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "make-disc/DiscMaker.h"

using namespace Qt::Literals::StringLiterals;

namespace {

int Usage(const QString& problem) {
    std::fprintf(
        stderr,
        "make-disc: %s\n"
        "usage: make-disc OUT.cue --seed N --tracks SECONDS,SECONDS,... [--pregap SECONDS]\n"
        "       make-disc OUT.cue --wav A.wav B.wav ...\n",
        qUtf8Printable(problem));
    return 2;
}

bool ParseSeconds(const QString& text, double& seconds) {
    bool ok = false;
    seconds = text.toDouble(&ok);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) return Usage(u"too few arguments"_s);
    const QString cue = args[0];

    QString error;
    bool ok = false;
    if (args[1] == u"--wav") {
        if (args.size() < 3) return Usage(u"--wav needs at least one wave file"_s);
        ok = discmaker::WriteDiscFromWaves(cue, args.mid(2), &error);
    } else {
        std::optional<quint32> seed;
        std::vector<double> tracks;
        discmaker::SynthOptions options;
        for (qsizetype i = 1; i < args.size(); i += 2) {
            if (i + 1 >= args.size()) return Usage(args[i] + u" needs a value"_s);
            const QString& value = args[i + 1];
            if (args[i] == u"--seed") {
                const quint32 number = value.toUInt(&ok);
                if (!ok) return Usage(u"the seed \"%1\" is not a number"_s.arg(value));
                seed = number;
            } else if (args[i] == u"--tracks") {
                for (const QString& part : value.split(u',')) {
                    double seconds = 0;
                    if (!ParseSeconds(part.trimmed(), seconds))
                        return Usage(u"the track length \"%1\" is not a number"_s.arg(part));
                    tracks.push_back(seconds);
                }
            } else if (args[i] == u"--pregap") {
                if (!ParseSeconds(value, options.PregapSeconds))
                    return Usage(u"the pregap \"%1\" is not a number"_s.arg(value));
            } else {
                return Usage(u"unknown option \"%1\""_s.arg(args[i]));
            }
        }
        if (!seed) return Usage(u"--seed is missing"_s);
        if (tracks.empty()) return Usage(u"--tracks is missing"_s);
        ok = discmaker::WriteSynthesizedDisc(cue, tracks, *seed, options, &error);
    }
    if (!ok) {
        std::fprintf(stderr, "make-disc: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}
