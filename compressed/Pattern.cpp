// File names from a pattern: "{albumartist}/{album}/{track:02} {title}".

#include <QRegularExpression>
#include <vector>

#include "app/Frame.h"
#include "compressed/Compressor.h"
#include "run/CopyRun.h"

namespace compressed {
namespace {

// Room for a name in every file system we meet (255 bytes), with what the run and the queue
// add to it: " (2)", the extension and the partial file's dot and ".part".
constexpr int MaxPartBytes = 200;

struct TPiece {
    bool Field = false;
    QString Text; // the literal, or the field's value (empty when not known)
};

QString Padded(int value, const QString& spec) {
    if (value <= 0) return QString();
    // "02": at least two digits, zeros in front.
    if (spec.size() >= 2 && spec.front() == QLatin1Char('0')) {
        bool ok = false;
        const int width = spec.mid(1).toInt(&ok);
        if (ok && width > 0 && width <= 9)
            return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
    }
    return QString::number(value);
}

// The value of a field, empty when it is not known; false for a name that is no field.
bool FieldValue(const QString& name, const QString& spec, const TTags& tags, QString& value) {
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const bool numeric = name == u"track" || name == u"tracktotal" || name == u"disc";
    if (!spec.isNull() &&
        (!numeric || !QRegularExpression(QStringLiteral("^\\d+$")).match(spec).hasMatch()))
        return false;
    if (name == u"title")
        value = tags.Title;
    else if (name == u"artist")
        value = tags.Artist;
    else if (name == u"album")
        value = tags.Album;
    else if (name == u"albumartist")
        value = tags.AlbumArtist;
    else if (name == u"year") {
        const QRegularExpressionMatch match = year.match(tags.Date.trimmed());
        value = match.hasMatch() ? match.captured() : tags.Date;
    } else if (name == u"track")
        value = Padded(tags.Track, spec);
    else if (name == u"tracktotal")
        value = Padded(tags.TrackTotal, spec);
    else if (name == u"disc")
        value = Padded(tags.Disc, spec);
    else
        return false;
    value = value.trimmed();
    return true;
}

std::vector<TPiece> Pieces(const QString& part, const TTags& tags) {
    std::vector<TPiece> pieces{{}};
    static const QRegularExpression field(QStringLiteral("\\{([a-z]+)(?::([^{}]*))?\\}"));
    qsizetype at = 0;
    for (const QRegularExpressionMatch& match : field.globalMatch(part)) {
        QString value;
        if (!FieldValue(match.captured(1), match.captured(2), tags, value)) continue;
        pieces.back().Text += part.mid(at, match.capturedStart() - at);
        pieces.push_back({true, value});
        pieces.push_back({});
        at = match.capturedEnd();
    }
    pieces.back().Text += part.mid(at);
    return pieces; // literal, field, literal, ..., field, literal
}

// A field that is not known takes along the brackets around it, then the separator that
// would dangle, and the pattern's text before the first field and after the last go with
// those fields.
QString Assemble(std::vector<TPiece> pieces) {
    const size_t fields = pieces.size() / 2;
    if (fields == 0) return pieces.front().Text;
    const auto known = [&](size_t f) { return !pieces[2 * f + 1].Text.isEmpty(); };
    bool any = false;
    for (size_t f = 0; f < fields; ++f)
        any = any || known(f);
    if (!any) return QString();

    static const QString open = QStringLiteral("([{<"), close = QStringLiteral(")]}>");
    for (size_t f = 0; f < fields; ++f) {
        QString& before = pieces[2 * f].Text;
        QString& after = pieces[2 * f + 2].Text;
        if (known(f) || before.isEmpty() || after.isEmpty()) continue;
        const qsizetype kind = open.indexOf(before.back());
        if (kind >= 0 && after.front() == close[kind]) {
            before.chop(1);
            after.remove(0, 1);
        }
    }

    QString text;
    if (known(0)) text += pieces.front().Text;
    long last = -1;
    for (size_t f = 0; f < fields; ++f) {
        if (!known(f)) continue;
        if (last >= 0) text += pieces[2 * size_t(last) + 2].Text;
        text += pieces[2 * f + 1].Text;
        last = long(f);
    }
    if (known(fields - 1)) text += pieces.back().Text;
    return text;
}

// Cuts a name to MaxPartBytes of UTF-8, between characters.
QString Shortened(const QString& name) {
    if (name.toUtf8().size() <= MaxPartBytes) return name;
    QString cut;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size();
        const QString character = name.mid(i, pair ? 2 : 1);
        bytes += int(character.toUtf8().size());
        if (bytes > MaxPartBytes) break;
        cut += character;
        if (pair) ++i;
    }
    return cut.trimmed();
}

} // namespace

QString PathFromPattern(const QString& pattern, const TTags& tags, const QString& folder,
                        bool forWindows) {
    const QStringList parts = pattern.split(QLatin1Char('/'));
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Cut first: a cut may leave a trailing dot, which Windows' rule then takes off.
        QString name =
            SafeFileName(Shortened(Assemble(Pieces(parts[i], tags)).trimmed()), forWindows);
        const bool file = i == parts.size() - 1;
        // The file itself always has a name: the one its wave would have.
        if (name.isEmpty() && file)
            name = tags.Track > 0 ? QStringLiteral("Track ") + QString::number(tags.Track)
                                  : QStringLiteral("Track");
        if (!name.isEmpty()) names.append(name);
    }
    return JoinPath(folder, names.join(QLatin1Char('/')));
}

QString DefaultPattern() {
    return QStringLiteral("{albumartist}/{album}/{track:02} {title}");
}

QString DiscSetPattern() {
    return QStringLiteral("{albumartist}/{album}/{disc}-{track:02} {title}");
}

QString PatternFor(const QString& pattern, const TTags& tags) {
    return tags.Disc > 0 && tags.DiscTotal > 1 && pattern == DefaultPattern() ? DiscSetPattern()
                                                                              : pattern;
}

} // namespace compressed
