// The run-frame decoder: any frame is read without fault, and what it reports agrees with the
// event it hands on.
#include "fuzzcheck.h"
#include "json.h"
#include "runframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView frame(reinterpret_cast<const char *>(data), qsizetype(size));
    const zorv::RunFrame decoded = zorv::decodeRunFrame(frame);
    if (!decoded.event) {
        FUZZ_CHECK(!decoded.seq && decoded.terminalType.isEmpty());
        return 0;
    }
    const auto *object = decoded.event->if_object();
    FUZZ_CHECK(object || (!decoded.seq && decoded.terminalType.isEmpty()));
    if (!decoded.terminalType.isEmpty())
        FUZZ_CHECK(zorv::isTerminalRunEvent(zorv::json::textMember(*decoded.event, "event_type")));
    if (decoded.seq)
        FUZZ_CHECK(object->contains("seq") && object->at("seq").is_number());
    return 0;
}
