// The readers of the agent service's JSON: error details, message entries, chat trees and the
// image-model catalogue take any reply body without fault.
#include "branches.h"
#include "chatstate.h"
#include "fuzzcheck.h"
#include "imagemodels.h"
#include "json.h"
#include "replyvalue.h"

#include <boost/json.hpp>

namespace {

// The objects of a message list: the reply itself when it is a list, else its "messages".
QList<boost::json::object> entriesOf(const boost::json::value &reply)
{
    const boost::json::value *list = reply.is_array() ? &reply : zorv::json::member(reply, "messages");
    QList<boost::json::object> entries;
    if (list && list->is_array()) {
        for (const auto &item : list->get_array()) {
            if (item.is_object())
                entries << item.get_object();
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const zorv::ReplyValue reply = zorv::ReplyValue::decode(body);
    FUZZ_CHECK(reply.isNothing() == body.isEmpty());
    const QString detail = zorv::detailOf(reply, QStringLiteral("fallback"));
    if (reply.kind != zorv::ReplyValue::Kind::Json || !zorv::json::member(reply.json, "detail"))
        FUZZ_CHECK(detail == u"fallback");
    reply.asText();
    if (reply.kind != zorv::ReplyValue::Kind::Json)
        return 0;

    const boost::json::value &json = reply.json;
    zorv::json::serialize(json);
    zorv::json::toVariant(json);

    const QList<boost::json::object> entries = entriesOf(json);
    for (const boost::json::object &entry : entries) {
        zorv::entry::message(entry);
        const QString id = zorv::entry::id(entry);
        zorv::entry::role(entry);
        zorv::entry::text(entry);
        zorv::entry::fingerprint(entry);
        if (!id.isEmpty())
            FUZZ_CHECK(zorv::entry::indexOf(entries, id) >= 0);
    }
    const auto versions = zorv::branchVersions(json, entries);
    for (const zorv::BranchVersions &version : versions) {
        FUZZ_CHECK(version.total == version.versions.size());
        FUZZ_CHECK(version.index >= 0 && version.index < version.total);
    }
    zorv::artifactUrls(json);
    for (const auto &model : zorv::imagemodels::parseCatalogue(json))
        FUZZ_CHECK(!model.name.isEmpty());
    return 0;
}
