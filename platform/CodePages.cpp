#include "platform/CodePages.h"

#include <uchardet.h>

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/Cp1252.h"

namespace platform {

namespace {

// The letters beyond ASCII (in lower case) of the languages whose machines write each Windows
// Latin code page. German is written everywhere, and its letters stand in every page.
constexpr const char16_t* Western[] = {
    u"áéíóúüñ",          // Spanish, Galician, Basque
    u"áâãàçéêíóôõú",     // Portuguese
    u"àâæçéèêëîïôœùûüÿ", // French
    u"àèéìíîòóùú",       // Italian
    u"àçéèíïòóúü",       // Catalan
    u"äöüß",             // German
    u"áàâäéèêëíïóôöúûü", // Dutch
    u"æøåéèêóòô",        // Danish, Norwegian
    u"åäöé",             // Swedish
    u"åäöšž",            // Finnish
    u"áðéíóúýþæö",       // Icelandic
    u"áðíóúýæø",         // Faroese
    u"áéíóú",            // Irish
    u"âêîôûáéíóúäëïöü",  // Welsh
    u"çë",               // Albanian
};
constexpr const char16_t* Central[] = {
    u"áčďéěíňóřšťúůýž",   // Czech
    u"áäčďéíĺľňóôŕšťúýž", // Slovak
    u"ąćęłńóśźż",         // Polish
    u"áéíóöőúüű",         // Hungarian
    u"čšž",               // Slovenian
    u"čćđšž",             // Croatian, Bosnian
    u"ăâîşţ",             // Romanian
    u"äöüß",              // German
};
constexpr const char16_t* Turkish[] = {u"çğıöşüâîû", u"äöüß"};
constexpr const char16_t* Baltic[] = {
    u"ąčęėįšųūž",   // Lithuanian
    u"āčēģīķļņšūž", // Latvian
    u"äöõüšž",      // Estonian
    u"äöüß",        // German
};

// How well one reading of Latin text fits the languages of its code page: the words that
// cannot be words of any (a sign between letters, a small letter before a capital), then
// how many languages it takes to hold all its letters. Less is better.
struct Fit {
    int OddWords = 0;
    int Languages = 0;
    auto operator<=>(const Fit&) const = default;
};

// `text` and `other` are two readings of the same bytes, a character for each byte; a word is
// a run of bytes that are letters in either, so that a sign in one reading stands inside the
// word that the other reads as letters.
Fit FitOf(const QString& text, const QString& other, std::span<const char16_t* const> languages) {
    Fit fit;
    QSet<char16_t> letters;
    auto isLetter = [&](qsizetype i) { return text[i].isLetter() || other[i].isLetter(); };
    for (qsizetype i = 0; i < text.size();) {
        if (!isLetter(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isLetter(end))
            ++end;
        QStringView word = QStringView(text).sliced(i, end - i);
        i = end;
        // Spanish opens a question or an exclamation with a sign of its own.
        while (!word.isEmpty() && (word.front() == u'¿' || word.front() == u'¡'))
            word = word.sliced(1);
        bool odd = false;
        for (qsizetype k = 0; k < word.size() && !odd; ++k) {
            const QChar c = word[k];
            odd = !c.isLetter() || (k + 1 < word.size() && c.isLower() && word[k + 1].isUpper() &&
                                    (c.unicode() > 0x7F || word[k + 1].unicode() > 0x7F));
        }
        if (odd) {
            ++fit.OddWords;
            continue;
        }
        for (const QChar c : word)
            if (c.unicode() > 0x7F) letters.insert(c.toLower().unicode());
    }
    // The fewest languages that hold every letter, taken greedily; a letter of none counts as
    // a language of its own.
    while (!letters.isEmpty()) {
        qsizetype best = 0;
        const char16_t* chosen = nullptr;
        for (const char16_t* language : languages) {
            const QStringView alphabet(language);
            const qsizetype held = std::count_if(letters.cbegin(), letters.cend(), [&](char16_t c) {
                return alphabet.contains(QChar(c));
            });
            if (held > best) {
                best = held;
                chosen = language;
            }
        }
        if (!chosen) {
            fit.Languages += int(letters.size());
            break;
        }
        const QStringView alphabet(chosen);
        letters.removeIf([&](char16_t c) { return alphabet.contains(QChar(c)); });
        ++fit.Languages;
    }
    return fit;
}

bool OneOf(const QByteArray& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Detectors tell Latin text's script better than its code page: they take western European text
// for central European (Icelandic for IBM852, Spanish for ISO-8859-2) and the other way round.
// Text that is not UTF-8 comes from a Windows machine, so Windows-1252, the page of most of
// them, is read unless another Windows Latin page gives letters that fit its languages
// clearly better: Czech, Polish or Hungarian words in Windows-1250; and where the detector
// saw Turkish or Baltic text, Turkish or Baltic words.
QByteArray LatinCodePage(QByteArrayView bytes, const QByteArray& detected) {
    struct Contender {
        const char* Name;
        std::span<const char16_t* const> Languages;
    };
    std::vector<Contender> contenders = {{"WINDOWS-1250", Central}};
    if (OneOf(detected, {"ISO-8859-9", "WINDOWS-1254"}))
        contenders.push_back({"WINDOWS-1254", Turkish});
    if (OneOf(detected, {"ISO-8859-4", "ISO-8859-13", "WINDOWS-1257"}))
        contenders.push_back({"WINDOWS-1257", Baltic});

    const QString western = DecodeCp1252(bytes);
    QByteArray chosen = "WINDOWS-1252";
    Fit best;
    for (const Contender& contender : contenders) {
        const std::optional<QString> text = DecodeCodePage(bytes, contender.Name);
        // One character a byte in every one of these pages; a byte the page leaves out
        // rules it out.
        if (!text || text->size() != western.size() || *text == western) continue;
        const Fit own = FitOf(*text, western, contender.Languages);
        if (own < FitOf(western, *text, Western) && (chosen == "WINDOWS-1252" || own < best)) {
            chosen = contender.Name;
            best = own;
        }
    }
    return chosen;
}

bool IsLatin(const QByteArray& detected) {
    if (detected.startsWith("MAC")) return detected != "MAC-CYRILLIC";
    return OneOf(detected,
                 {"ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-9",
                  "ISO-8859-10", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16",
                  "IBM852", "WINDOWS-1250", "WINDOWS-1252", "WINDOWS-1254", "WINDOWS-1257"});
}

} // namespace

QByteArray DetectCodePage(QByteArrayView bytes) {
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         uchardet_delete);
    if (!detector) return {};
    if (uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0) return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

QByteArray WindowsCodePage(QByteArrayView bytes, const QByteArray& detected) {
    if (IsLatin(detected)) return LatinCodePage(bytes, detected);
    // The larger page that Windows machines write for a standard set, read as web browsers
    // read it.
    static constexpr std::pair<const char*, const char*> Supersets[] = {
        {"ISO-8859-11", "WINDOWS-874"}, {"TIS-620", "WINDOWS-874"},
        {"SHIFT_JIS", "WINDOWS-31J"},   {"EUC-KR", "CP949"},
        {"GB2312", "GB18030"},
    };
    for (const auto& [name, superset] : Supersets)
        if (detected == name) return superset;
    return detected;
}

std::optional<QString> DecodeCodePage(QByteArrayView bytes, const char* name) {
    const iconv_t converter = iconv_open("UTF-8", name);
    if (converter == iconv_t(-1)) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);

    // Three UTF-8 bytes cover every character of a one-byte code page and four those of
    // the multi-byte ones; a larger one grows the buffer below.
    QByteArray out(bytes.size() * 3 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    size_t done = 0;
    bool flushing = false;
    while (true) {
        char* to = out.data() + done;
        size_t outLeft = size_t(out.size()) - done;
        // Null input, once all is taken, ends a stateful code page's shift sequence.
        const size_t result = flushing ? iconv(converter, nullptr, nullptr, &to, &outLeft)
                                       : iconv(converter, &in, &inLeft, &to, &outLeft);
        done = size_t(to - out.data());
        if (result == size_t(-1)) {
            if (errno != E2BIG) return std::nullopt; // not text of this code page, or cut short
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing) break;
        flushing = true;
    }
    out.truncate(qsizetype(done));
    return QString::fromUtf8(out);
}

} // namespace platform
