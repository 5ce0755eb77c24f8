#include "cd/DiscNames.h"

#include <QStringDecoder>

namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined keep their C1 code.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == c) return 0x80 + i;
    return -1;
}

} // namespace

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

QByteArray EncodeAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = Cp1252Byte(c.unicode());
        if (b < 0) return text.toUtf8();
        out.append(char(b));
    }
    return out;
}

QString DecodeAnsi(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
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
