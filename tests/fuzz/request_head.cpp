// The control server's request-head reader: any bytes, and any of their prefixes, give one
// consistent verdict, and a complete head holds only what the server may act on.
#include "fuzzcheck.h"
#include "requesthead.h"

using zorv::parseRequestHead;
using zorv::RequestHead;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const RequestHead whole = parseRequestHead(bytes);
    FUZZ_CHECK(parseRequestHead(bytes) == whole);

    // A verdict on a prefix is the verdict on all the bytes.
    for (const qsizetype length : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 1, bytes.isEmpty() ? 0 : qsizetype(data[0]) % bytes.size()}) {
        if (length < 0 || length > bytes.size())
            continue;
        const RequestHead part = parseRequestHead(bytes.first(length));
        FUZZ_CHECK(part.outcome == RequestHead::Outcome::Incomplete || part == whole);
    }

    if (whole.outcome != RequestHead::Outcome::Complete) {
        FUZZ_CHECK(whole.method.isEmpty() && whole.target.isEmpty() && whole.fields.isEmpty());
        return 0;
    }
    FUZZ_CHECK(whole.size > 0 && whole.size <= RequestHead::maxBytes && whole.size <= bytes.size());
    FUZZ_CHECK(bytes.first(whole.size).endsWith("\r\n\r\n"));
    FUZZ_CHECK(!whole.method.isEmpty());
    for (const char c : whole.target)
        FUZZ_CHECK(c != ' ' && c != '\r' && c != '\n' && c != '\0');
    FUZZ_CHECK(whole.fields.size() <= RequestHead::maxFields);
    int hosts = 0;
    for (const auto &[name, value] : whole.fields) {
        FUZZ_CHECK(!name.isEmpty() && name == name.toLower());
        FUZZ_CHECK(!value.startsWith(' ') && !value.endsWith(' ') && !value.contains('\r') && !value.contains('\n'));
        hosts += name == "host";
    }
    FUZZ_CHECK(hosts <= 1);
    return 0;
}
