// Any text reads into items. Every text item has text, sizes stay within their bounds, no
// item shows more text than the line held, and the shown text of each text item, escaped
// and read again, comes back as that one item.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QStringList>

#include "widgets/HTCodes.h"

using namespace widgets;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "HTCodesFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    THTStyle style;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype shown = 0;
        for (const THTItem& item : ParseHTLine(line, style)) {
            if (item.Kind == THTKind::Text && item.Text.isEmpty()) Fail("an empty text item");
            if (std::abs(item.Style.SizeDelta) > HTMaxSizeDelta) Fail("a size out of bounds");
            shown += item.Text.size();
            if (item.Kind != THTKind::Text) continue;
            THTStyle again = item.Style;
            const auto back = ParseHTLine(EscapeHTText(item.Text), again);
            if (back.size() != 1 || back[0] != item || again != item.Style)
                Fail("escaped text does not read back");
        }
        if (shown > line.size()) Fail("more shown than the line held");
    }
    return 0;
}
