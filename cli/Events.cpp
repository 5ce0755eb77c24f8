/*
 * Turns an event of a copy run into one line of JSON. EventJson takes the mask of fields for the
 * event's kind from FieldsOf and writes a field only when its bit is set and its value is known,
 * so a value that does not belong to the kind is not printed. The names of events and verdicts are
 * fixed words, and VerdictFails tests for one that VerdictName gives.
 */
#include "cli/Events.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;

// The fields each kind of event has.
enum Field : unsigned {
    // Each value is a bit of its own, so that FieldsOf can join them with "|"; a new field needs
    // the next free bit, 512, and a line in EventJson.
    FTrack = 1,
    FFile = 2,
    FPercent = 4,
    FSpeed = 8,
    FSecondsLeft = 16,
    FFormat = 32,
    FVerdict = 64,
    FOutcome = 128,
    FMessage = 256,
};

unsigned FieldsOf(EventKind kind) {
    switch (kind) {
    case EventKind::RunStarted:
        return FMessage;
    case EventKind::TrackStarted:
        return FTrack | FFile | FMessage;
    case EventKind::Progress:
        return FTrack | FPercent | FSpeed | FSecondsLeft;
    case EventKind::TrackDone:
        return FTrack | FFile;
    case EventKind::FileDone:
        return FTrack | FFile | FFormat;
    case EventKind::FileFailed:
        return FTrack | FFile | FFormat | FMessage;
    case EventKind::Prompt:
        return FMessage;
    case EventKind::FramesLost:
        return FTrack | FMessage;
    case EventKind::Verified:
        return FTrack | FVerdict | FMessage;
    case EventKind::RunEnded:
        return FOutcome | FFile | FMessage;
    }
    // A kind without a case has no fields, and its line would carry only "event".
    return 0;
}

} // namespace

QString EventName(EventKind kind) {
    switch (kind) {
    case EventKind::RunStarted:
        return u"run-started"_s;
    case EventKind::TrackStarted:
        return u"track-started"_s;
    case EventKind::Progress:
        return u"progress"_s;
    case EventKind::TrackDone:
        return u"track-done"_s;
    case EventKind::FileDone:
        return u"file-done"_s;
    case EventKind::FileFailed:
        return u"file-failed"_s;
    case EventKind::Prompt:
        return u"prompt"_s;
    case EventKind::FramesLost:
        return u"frames-lost"_s;
    case EventKind::Verified:
        return u"verified"_s;
    case EventKind::RunEnded:
        return u"run-ended"_s;
    }
    return {};
}

QByteArray EventJson(const Event& e) {
    const unsigned fields = FieldsOf(e.Kind);
    QJsonObject o{{u"event"_s, EventName(e.Kind)}};
    auto text = [&](Field field, const QString& name, const QString& value) {
        if ((fields & field) && !value.isEmpty()) o[name] = value;
    };
    // An unset number is left out, but a known zero is printed. 12.345 becomes 123.45, rounds to
    // 123 and is written as 12.3.
    auto number = [&](Field field, const QString& name, const std::optional<double>& value) {
        // Tenths are what a person reads of these; more digits would be noise.
        if ((fields & field) && value) o[name] = std::round(*value * 10) / 10;
    };
    if ((fields & FTrack) && e.Track > 0) o[u"track"_s] = e.Track;
    text(FFile, u"file"_s, e.File);
    number(FPercent, u"percent"_s, e.Percent);
    number(FSpeed, u"speed"_s, e.Speed);
    number(FSecondsLeft, u"seconds_left"_s, e.SecondsLeft);
    text(FFormat, u"format"_s, e.Format);
    text(FVerdict, u"verdict"_s, e.Verdict);
    text(FOutcome, u"outcome"_s, e.Outcome);
    text(FMessage, u"message"_s, e.Message);
    // Compact output has no line breaks and those within a text are escaped, so the newline added
    // here is the only one and ends the event.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString VerdictName(verify::ArVerdict::Kind kind) {
    using Kind = verify::ArVerdict::Kind;
    switch (kind) {
    case Kind::Accurate:
        return u"accurate"_s;
    case Kind::Mismatch:
        return u"mismatch"_s;
    case Kind::NotInDatabase:
        return u"not-in-database"_s;
    case Kind::NotChecked:
        break;
    }
    return u"not-checked"_s;
}

// Must keep to the word VerdictName gives for Mismatch. A track not in the database or not checked
// does not count as failed.
bool VerdictFails(const QString& verdict) {
    return verdict == u"mismatch"_s;
}

} // namespace cli
