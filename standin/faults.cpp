#include "faults.h"

#include "json.h"

namespace zorv::standin {

using boost::json::array;
using boost::json::object;

void Faults::clear()
{
    m_latencyMs = 0;
    m_dropEvery = 0;
    m_malformedAfter = 0;
    m_failures.clear();
}

std::optional<Faults::Failure> Faults::takeFailure(const QString &service, const QString &method, const QString &path)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        Failure &failure = m_failures[i];
        if (!failure.service.isEmpty() && failure.service != service)
            continue;
        if (!failure.method.isEmpty() && failure.method.compare(method, Qt::CaseInsensitive) != 0)
            continue;
        const bool prefix = failure.path.endsWith(u'*');
        if (prefix ? !path.startsWith(failure.path.chopped(1)) : path != failure.path)
            continue;
        Failure taken = failure;
        if (failure.remaining > 0 && --failure.remaining == 0)
            m_failures.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

std::optional<Faults::Failure> Faults::parseFailure(const QString &text)
{
    const qsizetype equals = text.lastIndexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    bool ok = false;
    Failure failure;
    failure.status = text.mid(equals + 1).trimmed().toInt(&ok);
    if (!ok || failure.status < 100 || failure.status > 599)
        return std::nullopt;
    const QStringList target = text.left(equals).simplified().split(u' ');
    if (target.size() == 2) {
        failure.method = target[0].toUpper();
        failure.path = target[1];
    } else if (target.size() == 1) {
        failure.path = target[0];
    }
    if (!failure.path.startsWith(u'/'))
        return std::nullopt;
    return failure;
}

object Faults::toJson() const
{
    array failures;
    for (const Failure &failure : m_failures) {
        failures.push_back(object{{"service", json::fromQString(failure.service)},
                                  {"method", json::fromQString(failure.method)},
                                  {"path", json::fromQString(failure.path)},
                                  {"status", failure.status},
                                  {"detail", json::fromQString(failure.detail)},
                                  {"times", failure.remaining}});
    }
    return object{{"latency_ms", m_latencyMs},
                  {"drop_every", m_dropEvery},
                  {"malformed_after", m_malformedAfter},
                  {"fail", std::move(failures)}};
}

namespace {

std::optional<int> wholeNumber(const object &settings, const char *name)
{
    const auto *found = settings.if_contains(name);
    if (!found)
        return 0;
    if (!found->is_int64() && !found->is_uint64())
        return std::nullopt;
    return int(found->to_number<std::int64_t>());
}

} // namespace

bool Faults::assign(const object &settings, QString *error)
{
    const auto latency = wholeNumber(settings, "latency_ms");
    const auto drop = wholeNumber(settings, "drop_every");
    const auto malformed = wholeNumber(settings, "malformed_after");
    if (!latency || !drop || !malformed || *latency < 0 || *drop < 0 || *malformed < 0) {
        *error = QStringLiteral("latency_ms, drop_every and malformed_after must be whole numbers, 0 or more");
        return false;
    }
    QList<Failure> failures;
    if (const auto *list = settings.if_contains("fail")) {
        if (!list->is_array()) {
            *error = QStringLiteral("fail must be a list");
            return false;
        }
        for (const auto &item : list->get_array()) {
            if (!item.is_object() || !item.get_object().contains("path") || !item.get_object().contains("status")) {
                *error = QStringLiteral("each failure needs a path and a status");
                return false;
            }
            const object &record = item.get_object();
            Failure failure;
            failure.path = json::stringOr(record.at("path"));
            failure.service = json::stringOr(record.contains("service") ? record.at("service") : nullptr);
            failure.method = json::stringOr(record.contains("method") ? record.at("method") : nullptr).toUpper();
            failure.status = record.at("status").is_int64() ? int(record.at("status").get_int64()) : 0;
            if (const auto *detail = record.if_contains("detail"); detail && detail->is_string())
                failure.detail = json::stringOr(*detail);
            if (const auto *times = record.if_contains("times"); times && times->is_int64())
                failure.remaining = times->get_int64() > 0 ? int(times->get_int64()) : -1;
            if (!failure.path.startsWith(u'/') || failure.status < 100 || failure.status > 599) {
                *error = QStringLiteral("a failure's path must begin with / and its status be 100 to 599");
                return false;
            }
            failures << failure;
        }
    }
    m_latencyMs = *latency;
    m_dropEvery = *drop;
    m_malformedAfter = *malformed;
    m_failures = failures;
    return true;
}

} // namespace zorv::standin
