// Any bytes parse into a section. Writing that section and parsing the text again must
// give the same section, and writing it a second time the same bytes: otherwise a value
// would change each time the program saves its settings.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/IniFormat.h"

using namespace platform;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "IniFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniSection first = ParseIni(bytes);

    const QByteArray written = FormatIni(first.Name, first.Values);
    const IniSection second = ParseIni(written);
    if (second.Skipped != 0) Fail("a line the writer made was skipped");
    if (second.Name != first.Name) Fail("the section name changed");
    if (second.Values != first.Values) Fail("the values changed");
    if (FormatIni(second.Name, second.Values) != written) Fail("a second write differs");

    for (const auto& [name, value] : first.Values) {
        if (UnescapeIni(EscapeIniName(name)) != name) Fail("a name does not unescape");
        if (UnescapeIni(EscapeIniValue(value)) != value) Fail("a value does not unescape");
    }
    return 0;
}
