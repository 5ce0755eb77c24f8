#include "cd/DiscNames.h"

#include <QStringDecoder>
#include <optional>

#include "platform/Cp1252.h"
#include "platform/Places.h"
#include "platform/Platform.h"

QString DiscKeyOf(const std::vector<TTrackLength>& lengths) {
    if (lengths.empty()) return {};
    QString key;
    qint64 sum = 0;
    for (const TTrackLength& t : lengths) {
        key += QString::number(t.Ms).right(1);
        sum += t.Ms;
    }
    return key + QLatin1Char(' ') + QString::number(sum);
}

QString AlbumKeyOf(const QString& discKey) {
    return discKey.isEmpty() ? QString() : discKey + QStringLiteral(" album");
}

QString CataloguePath() {
    const QString name = QStringLiteral("Corvelle.cds");
    const QString beside =
        platform::FolderBesideProgram(platform::Platform::Get().System().ProgramFile());
    if (!beside.isEmpty()) return beside + name;
    return platform::UserDataFolder() + QLatin1Char('/') + name;
}

namespace {

std::optional<QString> FromUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

} // namespace

QByteArray EncodeAnsi(const QString& text) {
    const std::optional<QByteArray> ansi = platform::EncodeCp1252(text);
    // Windows-1252 bytes that are valid UTF-8 ("\xC9\xA0" for "É ") would be read back as
    // other text, so they go in UTF-8, as text outside the code page does. ASCII is the same
    // bytes either way.
    if (!ansi || FromUtf8(*ansi)) return text.toUtf8();
    return *ansi;
}

QString DecodeAnsi(const QByteArray& bytes) {
    if (std::optional<QString> text = FromUtf8(bytes)) return *text;
    return platform::DecodeCp1252(bytes);
}

QByteArray NamesItem(const QStringList& names) {
    QString text;
    for (const QString& name : names)
        text += name + QStringLiteral("\r\n");
    return EncodeAnsi(text);
}

QStringList SplitNames(const QByteArray& item) {
    const QString text = DecodeAnsi(item);
    QStringList lines;
    QString line;
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            open = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines << line;
    return lines;
}
