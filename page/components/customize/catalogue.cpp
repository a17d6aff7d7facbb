#include "catalogue.h"

#include "json.h"

#include <algorithm>

namespace zorv {

namespace {

bool hasHint(const boost::json::value &record, std::string_view hint)
{
    const auto *hints = json::member(record, "frontend_hints");
    if (!hints || !hints->is_array())
        return false;
    for (const auto &entry : hints->get_array()) {
        if (entry.is_string() && entry.get_string() == hint)
            return true;
    }
    return false;
}

const boost::json::value &nullValue()
{
    static const boost::json::value empty;
    return empty;
}

const boost::json::value &path(const boost::json::value &record, std::initializer_list<const char *> names)
{
    const boost::json::value *at = &record;
    for (const char *name : names) {
        at = json::member(*at, name);
        if (!at)
            return nullValue();
    }
    return *at;
}

} // namespace

Catalogue::Catalogue(Kind kind, QObject *parent) : QAbstractListModel(parent), m_kind(kind) {}

const char *Catalogue::keyField() const
{
    switch (m_kind) {
    case Kind::Agents:
        return "agent_id";
    case Kind::Models:
        return "id";
    case Kind::Tools:
        return "tool_id";
    case Kind::Packages:
        return "package_id";
    }
    return "id";
}

QString Catalogue::keyOf(const boost::json::value &record) const
{
    return json::textMember(record, keyField());
}

const boost::json::value *Catalogue::find(const QString &key) const
{
    const int row = m_rows.value(key, -1);
    return row < 0 ? nullptr : &m_items[size_t(row)];
}

QString Catalogue::keyAt(int row) const
{
    return row >= 0 && row < count() ? keyOf(m_items[size_t(row)]) : QString();
}

QString Catalogue::nameOf(const QString &key) const
{
    const int row = indexOf(key);
    return row < 0 ? QString() : data(index(row), NameRole).toString();
}

const boost::json::value *Catalogue::visualsOf(const boost::json::value *agent)
{
    const auto *info = agent ? json::member(*agent, "frontend_info") : nullptr;
    const auto *visuals = info ? json::member(*info, "visuals") : nullptr;
    return visuals && visuals->is_object() ? visuals : nullptr;
}

CoreTheme Catalogue::themeOf(const boost::json::value *agent)
{
    const boost::json::value *visuals = visualsOf(agent);
    if (!visuals)
        return CoreTheme();
    return CoreTheme::ofVisuals(json::textMember(*visuals, "accent_color"),
                                json::textMember(*visuals, "accent_color_secondary"),
                                json::textMember(*visuals, "glow_color"));
}

QVariantMap Catalogue::get(const QString &key) const
{
    const boost::json::value *record = find(key);
    return record ? json::toVariant(*record).toMap() : QVariantMap();
}

void Catalogue::setStatus(Status status, const QString &error)
{
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = error;
    emit statusChanged();
}

void Catalogue::setLoading()
{
    setStatus(Loading, {});
}

void Catalogue::setReply(const boost::json::value &reply)
{
    std::vector<boost::json::value> items;
    if (const auto *object = reply.if_object()) {
        items.reserve(object->size());
        for (const auto &member : *object) {
            // A record without its key cannot be addressed; a hidden package is not shown.
            if (!member.value().is_object() || keyOf(member.value()).isEmpty())
                continue;
            if (m_kind == Kind::Packages && hasHint(member.value(), "hidden"))
                continue;
            items.push_back(member.value());
        }
    }
    replaceItems(std::move(items));
    setStatus(Ready, {});
}

void Catalogue::setFailed(const QString &error)
{
    setStatus(Error, error);
}

void Catalogue::reset()
{
    replaceItems({});
    setStatus(Idle, {});
}

void Catalogue::reindex()
{
    m_rows.clear();
    m_rows.reserve(qsizetype(m_items.size()));
    for (size_t row = 0; row < m_items.size(); ++row)
        m_rows.insert(keyOf(m_items[row]), int(row));
}

// Brings the rows to the new list with changes a view can follow without rebuilding: rows whose
// key is gone are removed, the rest are put in the new order in one layout change when it differs,
// new keys are inserted in runs, and a record that changed changes its row. Linear in the list's
// length; a reload that changes nothing emits nothing.
void Catalogue::replaceItems(std::vector<boost::json::value> items)
{
    const int before = count();
    bool changed = false;

    // Repeated keys keep their first record, as the lookup by key would.
    QHash<QString, int> newRows;
    std::vector<boost::json::value> unique;
    unique.reserve(items.size());
    for (auto &record : items) {
        const QString key = keyOf(record);
        if (newRows.contains(key))
            continue;
        newRows.insert(key, int(unique.size()));
        unique.push_back(std::move(record));
    }

    // 1. Rows whose key is gone, in runs from the end.
    for (int row = count() - 1; row >= 0;) {
        if (newRows.contains(keyOf(m_items[size_t(row)]))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !newRows.contains(keyOf(m_items[size_t(first - 1)])))
            --first;
        beginRemoveRows({}, first, row);
        m_items.erase(m_items.begin() + first, m_items.begin() + row + 1);
        endRemoveRows();
        changed = true;
        row = first - 1;
    }

    // 2. The remaining rows in the new order.
    std::vector<int> order(m_items.size());
    for (size_t row = 0; row < m_items.size(); ++row)
        order[row] = int(row);
    std::stable_sort(order.begin(), order.end(), [this, &newRows](int a, int b) {
        return newRows.value(keyOf(m_items[size_t(a)])) < newRows.value(keyOf(m_items[size_t(b)]));
    });
    if (!std::is_sorted(order.begin(), order.end())) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(order.size());
        std::vector<boost::json::value> sorted;
        sorted.reserve(order.size());
        for (size_t row = 0; row < order.size(); ++row) {
            newRowOf[size_t(order[row])] = int(row);
            sorted.push_back(std::move(m_items[size_t(order[row])]));
        }
        m_items = std::move(sorted);
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex &index : persistent)
            moved << this->index(newRowOf[size_t(index.row())]);
        changePersistentIndexList(persistent, moved);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        changed = true;
    }

    // 3. New records, in runs, and changed records. The kept rows are in order, so each new key
    //    goes in where it stands in the new list.
    for (int target = 0; target < int(unique.size()); ++target) {
        const bool present = target < count() && keyOf(m_items[size_t(target)]) == keyOf(unique[size_t(target)]);
        if (present) {
            if (m_items[size_t(target)] != unique[size_t(target)]) {
                m_items[size_t(target)] = std::move(unique[size_t(target)]);
                emit dataChanged(index(target), index(target));
                changed = true;
            }
            continue;
        }
        // The run ends where the next kept record comes.
        const QString nextKept = target < count() ? keyOf(m_items[size_t(target)]) : QString();
        int last = target;
        while (last + 1 < int(unique.size()) && (nextKept.isEmpty() || keyOf(unique[size_t(last + 1)]) != nextKept))
            ++last;
        beginInsertRows({}, target, last);
        m_items.insert(m_items.begin() + target, std::make_move_iterator(unique.begin() + target),
                       std::make_move_iterator(unique.begin() + last + 1));
        endInsertRows();
        changed = true;
        target = last;
    }
    reindex();

    if (count() != before)
        emit countChanged();
    if (changed)
        emit itemsChanged();
}

int Catalogue::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant Catalogue::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const boost::json::value &record = m_items[size_t(index.row())];
    const QString key = keyOf(record);
    switch (role) {
    case KeyRole:
        return key;
    case Qt::DisplayRole:
    case NameRole: {
        // An agent is shown by its display name alone, even an empty one; a package without a
        // name by its id.
        if (m_kind == Kind::Agents)
            return json::stringOr(path(record, {"frontend_info", "display_name"}));
        const QString name = m_kind == Kind::Packages ? json::textMember(record, "display_name") : QString();
        return name.isEmpty() ? key : name;
    }
    case DescriptionRole:
        if (m_kind == Kind::Agents)
            return json::stringOr(path(record, {"frontend_info", "description"}));
        return json::textMember(record, "description");
    case AvailableRole:
        if (m_kind == Kind::Models || m_kind == Kind::Tools)
            return true;
        return json::boolMember(path(record, {"state"}), "available");
    case UnavailableReasonRole:
        return json::stringOr(path(record, {"state", "error_description"}));
    case ModelRole:
        return json::stringOr(path(record, {"config", "model"}));
    case PricingRole:
        return json::textMember(record, "pricing");
    case CyanRole:
    case BlueRole:
    case FadeColorRole: {
        const CoreTheme theme = themeOf(&record);
        return role == CyanRole ? theme.cyan : role == BlueRole ? theme.blue : theme.fadeColor;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> Catalogue::roleNames() const
{
    return {{KeyRole, "key"},
            {NameRole, "name"},
            {DescriptionRole, "description"},
            {AvailableRole, "available"},
            {UnavailableReasonRole, "unavailableReason"},
            {ModelRole, "model"},
            {PricingRole, "pricing"},
            {CyanRole, "cyan"},
            {BlueRole, "blue"},
            {FadeColorRole, "fadeColor"}};
}

} // namespace zorv
