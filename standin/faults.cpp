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
    m_cutSeed = 0;
    m_cutChances = {};
    m_cutCounts = {};
}

QString Faults::cutPlaceName(CutPlace place)
{
    switch (place) {
    case CutPlace::Frame:
        return QStringLiteral("frame");
    case CutPlace::Replay:
        return QStringLiteral("replay");
    case CutPlace::Terminal:
        return QStringLiteral("terminal");
    }
    return {};
}

std::optional<Faults::CutPlace> Faults::cutPlaceNamed(const QString &name)
{
    for (CutPlace place : cutPlaces) {
        if (cutPlaceName(place) == name)
            return place;
    }
    return std::nullopt;
}

namespace {

// SplitMix64's finaliser: neighbouring keys give unrelated numbers.
quint64 mixed(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// FNV-1a over the UTF-16 units: the same on every run and machine, unlike qHash.
quint64 textKey(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

double Faults::draw(CutPlace place, const QString &runId, qint64 key, quint64 purpose) const
{
    quint64 hash = mixed(m_cutSeed);
    hash = mixed(hash ^ (quint64(place) + 1));
    hash = mixed(hash ^ textKey(runId));
    hash = mixed(hash ^ quint64(key));
    hash = mixed(hash ^ purpose);
    return double(hash >> 11) * 0x1.0p-53;
}

bool Faults::cutsAfterFrame(const QString &runId, qint64 seq) const
{
    return cutChance(CutPlace::Frame) > 0 && draw(CutPlace::Frame, runId, seq) < cutChance(CutPlace::Frame);
}

bool Faults::cutsAfterTerminal(const QString &runId, int connection) const
{
    return cutChance(CutPlace::Terminal) > 0
        && draw(CutPlace::Terminal, runId, connection) < cutChance(CutPlace::Terminal);
}

std::optional<qsizetype> Faults::replayCut(const QString &runId, int connection, qsizetype frames) const
{
    if (frames < 1 || cutChance(CutPlace::Replay) <= 0
        || draw(CutPlace::Replay, runId, connection) >= cutChance(CutPlace::Replay))
        return std::nullopt;
    return std::min(frames - 1, qsizetype(draw(CutPlace::Replay, runId, connection, 1) * double(frames)));
}

int Faults::cutCount() const
{
    int total = 0;
    for (const int count : m_cutCounts)
        total += count;
    return total;
}

void Faults::countCut(CutPlace place, const QString &runId, qint64 seq)
{
    ++m_cutCounts[std::size_t(place)];
    emit cutMade(place, runId, seq);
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
    object chances;
    object counts;
    for (CutPlace place : cutPlaces) {
        const std::string name = cutPlaceName(place).toStdString();
        chances[name] = cutChance(place);
        counts[name] = cutCount(place);
    }
    return object{{"latency_ms", m_latencyMs},
                  {"drop_every", m_dropEvery},
                  {"malformed_after", m_malformedAfter},
                  {"fail", std::move(failures)},
                  {"cut_seed", m_cutSeed},
                  {"cut_places", std::move(chances)},
                  {"cuts", cutCount()},
                  {"cuts_by_place", std::move(counts)}};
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

// A chance: a number from 0 to 1.
std::optional<double> chance(const boost::json::value &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.to_number<double>();
    if (!(number >= 0 && number <= 1))
        return std::nullopt;
    return number;
}

// The seeded cuts of a settings object: `cut_seed`, and either `cut_probability` for every place
// (or for those `cut_places` lists), or `cut_places` as an object of place name to chance.
bool readCuts(const object &settings, quint64 *seed, std::array<double, 3> *chances, QString *error)
{
    *seed = 0;
    *chances = {};
    if (const auto *found = settings.if_contains("cut_seed")) {
        if (!(found->is_uint64() || (found->is_int64() && found->get_int64() >= 0))) {
            *error = QStringLiteral("cut_seed must be a whole number, 0 or more");
            return false;
        }
        *seed = found->to_number<std::uint64_t>();
    }
    double everywhere = 0;
    if (const auto *found = settings.if_contains("cut_probability")) {
        const auto read = chance(*found);
        if (!read) {
            *error = QStringLiteral("cut_probability must be a number from 0 to 1");
            return false;
        }
        everywhere = *read;
    }
    const auto *places = settings.if_contains("cut_places");
    if (!places) {
        chances->fill(everywhere);
        return true;
    }
    const auto place = [error](const boost::json::string_view name) -> std::optional<Faults::CutPlace> {
        const auto found = Faults::cutPlaceNamed(json::toQString(name));
        if (!found)
            *error = QStringLiteral("the cut places are frame, replay and terminal");
        return found;
    };
    if (places->is_array()) {
        for (const auto &name : places->get_array()) {
            const auto found = name.is_string() ? place(name.get_string()) : place({});
            if (!found)
                return false;
            (*chances)[std::size_t(*found)] = everywhere;
        }
        return true;
    }
    if (places->is_object()) {
        for (const auto &[name, value] : places->get_object()) {
            const auto found = place(name);
            if (!found)
                return false;
            const auto read = chance(value);
            if (!read) {
                *error = QStringLiteral("a cut place's chance must be a number from 0 to 1");
                return false;
            }
            (*chances)[std::size_t(*found)] = *read;
        }
        return true;
    }
    *error = QStringLiteral("cut_places must be a list of places or an object of place to chance");
    return false;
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
    quint64 cutSeed = 0;
    std::array<double, 3> cutChances{};
    if (!readCuts(settings, &cutSeed, &cutChances, error))
        return false;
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
    m_cutSeed = cutSeed;
    m_cutChances = cutChances;
    return true;
}

} // namespace zorv::standin
