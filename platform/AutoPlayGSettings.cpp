#include "platform/AutoPlayGSettings.h"

#include <QProcess>

namespace platform {

namespace {

const QString kSchema = QStringLiteral("org.gnome.desktop.media-handling");
const QString kKey = QStringLiteral("autorun-x-content-ignore");
const QString kAudioCd = QStringLiteral("x-content/audio-cdda");

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

class Reader {
public:
    explicit Reader(const QString& text) : FText(text) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    QChar Peek() const { return AtEnd() ? QChar() : FText.at(FPos); }
    bool Take(QChar c) {
        if (AtEnd() || Peek() != c) return false;
        ++FPos;
        return true;
    }
    bool TakeWord(QLatin1String word) {
        if (!QStringView(FText).mid(FPos).startsWith(word)) return false;
        FPos += word.size();
        return true;
    }
    void SkipSpace() {
        while (!AtEnd() && FText.at(FPos).isSpace())
            ++FPos;
    }

    // A quoted string with GVariant's escapes: \uXXXX, \UXXXXXXXX, the C letters, and a
    // backslash before any other character standing for that character.
    std::optional<QString> String() {
        const QChar quote = Peek();
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) return std::nullopt;
        ++FPos;
        QString out;
        while (!AtEnd()) {
            const QChar c = FText.at(FPos++);
            if (c == quote) return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (AtEnd()) return std::nullopt;
            const QChar e = FText.at(FPos++);
            switch (e.unicode()) {
            case 'a':
                out += QChar(0x07);
                break;
            case 'b':
                out += QChar(0x08);
                break;
            case 'f':
                out += QChar(0x0c);
                break;
            case 'n':
                out += QChar(0x0a);
                break;
            case 'r':
                out += QChar(0x0d);
                break;
            case 't':
                out += QChar(0x09);
                break;
            case 'v':
                out += QChar(0x0b);
                break;
            case 'u':
            case 'U': {
                const int digits = e == QLatin1Char('u') ? 4 : 8;
                if (FPos + digits > FText.size()) return std::nullopt;
                const QStringView hex = QStringView(FText).mid(FPos, digits);
                // toUInt() would also take a sign or blanks; an escape has hex digits only.
                for (QChar h : hex)
                    if (!IsHexDigit(h)) return std::nullopt;
                const uint code = hex.toUInt(nullptr, 16);
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
                const char32_t ucs4 = code;
                out += QString::fromUcs4(&ucs4, 1);
                FPos += digits;
                break;
            }
            default:
                out += e;
                break;
            }
        }
        return std::nullopt;
    }

private:
    const QString& FText;
    qsizetype FPos = 0;
};

QString Quote(const QString& item) {
    QString out = QStringLiteral("'");
    for (QChar c : item) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case 0x07:
            out += QLatin1String("\\a");
            break;
        case 0x08:
            out += QLatin1String("\\b");
            break;
        case 0x0c:
            out += QLatin1String("\\f");
            break;
        case 0x0a:
            out += QLatin1String("\\n");
            break;
        case 0x0d:
            out += QLatin1String("\\r");
            break;
        case 0x09:
            out += QLatin1String("\\t");
            break;
        case 0x0b:
            out += QLatin1String("\\v");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

class GSettingsAutoPlay : public AutoPlay {
public:
    GSettingsAutoPlay(const QString& program, int timeoutMs)
        : FProgram(program), FTimeout(timeoutMs) {}

    // A setting changed for this run is put back even when nobody asked for it.
    ~GSettingsAutoPlay() override { Restore(); }

    void Suppress() override {
        if (FKept || !KeyExists()) return;
        const std::optional<QString> current = Run({QStringLiteral("get"), kSchema, kKey});
        if (!current) return;
        // A value we cannot read is left alone rather than overwritten.
        const std::optional<QStringList> found = ParseGVariantStringArray(*current);
        if (!found || found->contains(kAudioCd)) return;
        QStringList changed = *found;
        changed << kAudioCd;
        if (Run({QStringLiteral("set"), kSchema, kKey, PrintGVariantStringArray(changed)}))
            FKept = *found;
    }

    void Restore() override {
        if (!FKept) return;
        Run({QStringLiteral("set"), kSchema, kKey, PrintGVariantStringArray(*FKept)});
        FKept.reset();
    }

private:
    bool KeyExists() {
        const std::optional<QString> keys = Run({QStringLiteral("list-keys"), kSchema});
        return keys && keys->split(QLatin1Char('\n')).contains(kKey);
    }

    // The program's standard output when it ran to a successful end within the timeout.
    std::optional<QString> Run(const QStringList& arguments) {
        QProcess process;
        process.setProgram(FProgram);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(FTimeout)) return std::nullopt;
        if (!process.waitForFinished(FTimeout)) {
            process.kill();
            process.waitForFinished(FTimeout);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString FProgram;
    int FTimeout;
    std::optional<QStringList> FKept; // the list as found, while ours is in force
};

} // namespace

std::optional<QStringList> ParseGVariantStringArray(const QString& text) {
    Reader in(text);
    in.SkipSpace();
    // gsettings marks an empty array with its type, since "[]" alone has none.
    if (in.TakeWord(QLatin1String("@as"))) in.SkipSpace();
    if (!in.Take(QLatin1Char('['))) return std::nullopt;
    QStringList items;
    in.SkipSpace();
    if (!in.Take(QLatin1Char(']'))) {
        for (;;) {
            std::optional<QString> item = in.String();
            if (!item) return std::nullopt;
            items << *item;
            in.SkipSpace();
            if (in.Take(QLatin1Char(']'))) break;
            if (!in.Take(QLatin1Char(','))) return std::nullopt;
            in.SkipSpace();
        }
    }
    in.SkipSpace();
    if (!in.AtEnd()) return std::nullopt;
    return items;
}

QString PrintGVariantStringArray(const QStringList& items) {
    if (items.isEmpty()) return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString& item : items)
        quoted << Quote(item);
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

std::unique_ptr<AutoPlay> CreateGSettingsAutoPlay(const QString& program, int timeoutMs) {
    return std::make_unique<GSettingsAutoPlay>(program, timeoutMs);
}

} // namespace platform
