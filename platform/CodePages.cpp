#include "platform/CodePages.h"

#include <uchardet.h>

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace platform {

QByteArray DetectCodePage(QByteArrayView bytes) {
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         uchardet_delete);
    if (!detector) return {};
    if (uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0) return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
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
