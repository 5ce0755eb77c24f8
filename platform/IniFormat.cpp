#include "platform/IniFormat.h"

#include <QHash>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

QString Escape(const QString& text, bool escapeEquals) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'=':
            if (escapeEquals) {
                out += u"\\=";
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
    return out;
}

// Decodes one line; nothing when it is not valid UTF-8. Each line gets its own decoder, so
// a bad sequence cannot run into the next line; a byte order mark inside a line is text.
std::optional<QString> DecodeLine(QByteArrayView line) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(line);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The index of the first "=" that no backslash escapes, or -1.
qsizetype SplitPoint(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\')
            ++i;
        else if (line[i] == u'=')
            return i;
    }
    return -1;
}

} // namespace

QString EscapeIniName(const QString& name) {
    return Escape(name, true);
}

QString EscapeIniValue(const QString& value) {
    return Escape(value, false);
}

std::optional<QString> UnescapeIni(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i].unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'=':
            out += u'=';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

IniSection ParseIni(const QByteArray& bytes) {
    IniSection section;
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);

    QHash<QString, size_t> places;
    bool first = true;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (raw.endsWith('\r')) raw.chop(1);
        const bool header = std::exchange(first, false) && raw.startsWith('[') && raw.endsWith(']');
        if (raw.isEmpty()) continue;

        const std::optional<QString> line = DecodeLine(raw);
        if (!line) {
            ++section.Skipped;
            continue;
        }
        if (header) {
            // The header names the section. The hive goes by the file's name, so a header
            // that does not decode only costs the name.
            if (std::optional<QString> name = UnescapeIni(QStringView(*line).sliced(1).chopped(1)))
                section.Name = *name;
            else
                ++section.Skipped;
            continue;
        }
        const qsizetype split = SplitPoint(*line);
        std::optional<QString> name, value;
        if (split >= 0) {
            name = UnescapeIni(QStringView(*line).first(split));
            value = UnescapeIni(QStringView(*line).sliced(split + 1));
        }
        if (!name || !value) {
            ++section.Skipped;
            continue;
        }
        if (const auto it = places.constFind(*name); it != places.constEnd()) {
            section.Values[*it].second = std::move(*value);
        } else {
            places.insert(*name, section.Values.size());
            section.Values.emplace_back(std::move(*name), std::move(*value));
        }
    }
    return section;
}

QByteArray FormatIni(const QString& section, const IniValues& values) {
    QString text;
    text += u'[' + EscapeIniValue(section) + u"]\n"_s;
    for (const auto& [name, value] : values)
        text += EscapeIniName(name) + u'=' + EscapeIniValue(value) + u'\n';
    return text.toUtf8();
}

} // namespace platform
