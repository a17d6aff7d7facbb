/*
 * Joins the package catalogue with the edited agent's record and loadout into rows, and serves
 * them to the view with one extra row at the end. setEditor takes the editor once and connects it;
 * from then on rebuild alone changes m_rows, when either catalogue or the edited agent changes.
 * The focused package is held by the editor, so the detail getters find their row through
 * focusedRow. togglePackage sends the change to the store and leaves the rows to a later rebuild.
 */
#include "packagestab.h"

#include "agenteditor.h"
#include "agentsprovider.h"
#include "catalogue.h"
#include "customizesession.h"
#include "json.h"
#include "texts.h"

namespace zorv {

namespace {

// A null pointer and a value that is not an array both give an empty list, so callers can pass on
// a lookup's result unchecked.
QStringList idList(const boost::json::value *list)
{
    QStringList ids;
    if (list && list->is_array()) {
        for (const auto &item : list->get_array())
            ids << json::stringOr(item);
    }
    return ids;
}

// Walks down member by member and gives null as soon as one is missing or the record itself is
// null. The result points into the record and must not be kept beyond it.
const boost::json::value *memberPath(const boost::json::value *record,
                                     std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (!record)
            return nullptr;
        record = json::member(*record, name);
    }
    return record;
}

} // namespace

PackagesTab::PackagesTab(QObject *parent) : QAbstractListModel(parent) {}

void PackagesTab::setEditor(AgentEditor *editor)
{
    // The first usable editor stays for good; later calls do nothing. One without a session is
    // refused, as the catalogues are reached through it.
    if (m_editor || !editor || !editor->session())
        return;
    m_editor = editor;
    AgentsProvider *store = editor->session()->agents();
    connect(store->packages(), &Catalogue::itemsChanged, this, &PackagesTab::rebuild);
    connect(store->packages(), &Catalogue::statusChanged, this, &PackagesTab::gridChanged);
    connect(store->agents(), &Catalogue::itemsChanged, this, &PackagesTab::rebuild);
    connect(editor, &AgentEditor::editedChanged, this, &PackagesTab::agentChanged);
    connect(editor, &AgentEditor::focusedPackageChanged, this, [this] {
        // Each change of focus clears the error.
        setError({});
        emit detailChanged();
    });
    // The adding tile makes rowCount at least 1, so this range is valid even with no packages.
    connect(editor, &AgentEditor::freshPackagesChanged, this,
            [this] { emit dataChanged(index(0), index(rowCount() - 1), {FreshRole}); });
    m_agentId = editor->editedId();
    rebuild();
    emit editorChanged();
}

void PackagesTab::agentChanged()
{
    if (!m_editor || m_editor->editedId() == m_agentId)
        return;
    // Another agent: the tab starts anew.
    m_agentId = m_editor->editedId();
    setError({});
    // Frees the tab for a toggle on the new agent though one for the old may still be running; the
    // count in togglePackage keeps the two apart.
    setBusyId({});
    // Emptied before rebuild, so that fillFocus chooses again for the new agent instead of keeping
    // the previous package.
    m_editor->setFocusedPackage({});
    rebuild();
}

void PackagesTab::rebuild()
{
    if (!m_editor)
        return;
    AgentsProvider *store = m_editor->session()->agents();
    const boost::json::value *agent = store->agents()->find(m_agentId);
    const QStringList direct = idList(memberPath(agent, {"config", "packages"}));
    QHash<QString, QString> owners;
    for (const auto &entry : store->loadout(m_agentId)) {
        if (!entry.owner.isEmpty())
            owners.insert(entry.id, entry.owner);
    }
    QList<Row> rows;
    for (const auto &record : store->packages()->items()) {
        Row row;
        row.id = json::textMember(record, "package_id");
        row.label = store->packages()->nameOf(row.id);
        row.direct = direct.contains(row.id);
        // Being enabled directly wins over being brought along: a package that is both gets no
        // owner, so togglePackage does not refuse it as locked, and the "active" and "via" chips
        // exclude each other.
        row.owner = row.direct ? QString() : owners.value(row.id);
        row.icon = json::textMember(record, "icon_url").trimmed();
        const auto *state = json::member(record, "state");
        // A record without a state counts as unavailable, despite the field's default of true.
        row.available = state && json::boolMember(*state, "available");
        rows << row;
    }
    if (rows.size() == m_rows.size()) {
        // Same length: the rows change in place, so tiles keep their delegates.
        bool sameIds = true;
        for (qsizetype i = 0; i < rows.size() && sameIds; ++i)
            sameIds = rows[i].id == m_rows[i].id;
        // The ids must match in order as well; an added, removed or moved package goes to the full
        // reset below.
        if (sameIds) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (rows[i] == m_rows[i])
                    continue;
                m_rows[i] = rows[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            fillFocus();
            emit detailChanged();
            emit gridChanged();
            return;
        }
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    fillFocus();
    emit detailChanged();
    emit gridChanged();
}

void PackagesTab::fillFocus()
{
    // While there are no rows the focus is left alone, so one set early survives until they
    // arrive. After that a listed focus is kept; otherwise the agent's first direct package takes
    // it, or the first row without one. With rows a, b, c and b direct, the focus goes to b.
    if (!m_editor || m_rows.isEmpty())
        return;
    const QString focused = m_editor->focusedPackage();
    const bool listed =
        std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return row.id == focused; });
    if (!focused.isEmpty() && listed)
        return;
    const boost::json::value *agent = m_editor->session()->agents()->agents()->find(m_agentId);
    const QStringList direct = idList(memberPath(agent, {"config", "packages"}));
    m_editor->setFocusedPackage(direct.isEmpty() ? m_rows.first().id : direct.first());
}

QString PackagesTab::gridNotice() const
{
    if (!m_editor)
        return {};
    const Catalogue *packages = m_editor->session()->agents()->packages();
    // An error shows even when older items remain, whereas a reload over existing items gives no
    // notice and so leaves the grid in place.
    if (packages->status() == Catalogue::Error)
        return packages->error();
    if (packages->loading() && packages->count() == 0)
        return QStringLiteral("agents.loading");
    return {};
}

bool PackagesTab::gridNoticeIsKey() const
{
    // Only an error arrives as finished text. The answer is also true while the notice is empty.
    return m_editor && m_editor->session()->agents()->packages()->status() != Catalogue::Error;
}

int PackagesTab::focusedRow() const
{
    if (!m_editor)
        return -1;
    const QString focused = m_editor->focusedPackage();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == focused)
            return int(i);
    }
    return -1;
}

QString PackagesTab::detailEyebrow() const
{
    const int row = focusedRow();
    if (row < 0)
        return {};
    // A row of 0 or more implies an editor, as focusedRow gives -1 without one, so m_editor is not
    // tested again.
    const auto *record = m_editor->session()->agents()->packages()->find(m_rows[row].id);
    return record ? json::textMember(*record, "source").toUpper() : QString();
}

QString PackagesTab::detailTitle() const
{
    const int row = focusedRow();
    return row < 0 ? QString() : m_rows[row].label;
}

QString PackagesTab::detailBody() const
{
    const int row = focusedRow();
    if (row < 0)
        return {};
    const auto *record = m_editor->session()->agents()->packages()->find(m_rows[row].id);
    return record ? json::textMember(*record, "description") : QString();
}

QVariantList PackagesTab::detailChips() const
{
    QVariantList chips;
    const int row = focusedRow();
    if (row < 0)
        return chips;
    const Row &package = m_rows[row];
    const Texts *texts = m_editor->session()->texts();
    const auto chip = [&](const char *kind, const QString &text) {
        chips << QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                             {QStringLiteral("text"), text}};
    };
    if (package.direct)
        chip("active", texts->text(QStringLiteral("packages.active")));
    if (!package.owner.isEmpty())
        chip("via",
             texts->text(QStringLiteral("packages.viaOwner"), {{QStringLiteral("owner"), package.owner}}));
    if (!package.available)
        chip("unavailable", texts->text(QStringLiteral("agents.unavailable")));
    const auto *record = m_editor->session()->agents()->packages()->find(package.id);
    const auto *subpackages = record ? json::member(*record, "subpackages") : nullptr;
    // Anything but an array counts as 0 and gives no chip; an array of three puts n = 3 into the
    // text.
    const int bundled = subpackages && subpackages->is_array() ? int(subpackages->get_array().size()) : 0;
    if (bundled > 0)
        chip("bundles", texts->text(QStringLiteral("packages.bundles"), {{QStringLiteral("n"), bundled}}));
    return chips;
}

void PackagesTab::focus(const QString &packageId)
{
    // The adding tile's id is empty, so focusing it leaves the last package in the detail.
    if (m_editor && !packageId.isEmpty())
        m_editor->setFocusedPackage(packageId);
}

// The id is taken by value because the coroutine can outlive the caller's string while it waits.
QCoro::Task<> PackagesTab::togglePackage(QString packageId)
{
    // One toggle at a time: further clicks are dropped, not queued.
    if (!m_editor || !m_busyId.isEmpty())
        co_return;
    const auto found =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return row.id == packageId; });
    if (found == m_rows.cend())
        co_return;
    // A copy, because `found` points into m_rows, which rebuild may replace.
    const Row package = *found;
    const Texts *texts = m_editor->session()->texts();
    // The refusals are told, and nothing is sent.
    if (!package.direct && !package.owner.isEmpty()) {
        setError(
            texts->text(QStringLiteral("resource.lockedByPackage"),
                        {{QStringLiteral("name"), package.label}, {QStringLiteral("owner"), package.owner}}));
        co_return;
    }
    // Only adding is refused here; an unavailable package that is enabled directly can still be
    // removed.
    if (!package.direct && !package.available) {
        const auto *record = m_editor->session()->agents()->packages()->find(package.id);
        const auto *state = record ? json::member(*record, "state") : nullptr;
        const auto *reason = state ? json::member(*state, "error_description") : nullptr;
        const QString text = reason ? json::stringOr(*reason) : QString();
        setError(text.isEmpty() ? texts->text(QStringLiteral("agents.unavailable")) : text);
        co_return;
    }
    QPointer<PackagesTab> self(this);
    AgentsProvider *store = m_editor->session()->agents();
    const QString agentId = m_agentId;
    // If toggle 1 is waiting when the agent changes, toggle 2 can start. When 1 returns, it
    // differs from m_toggles, now 2, and the busy mark stays with 2.
    const int toggle = ++m_toggles;
    setBusyId(packageId);
    try {
        co_await store->setAgentPackage(
            agentId, package.direct ? QStringLiteral("remove") : QStringLiteral("add"), packageId);
    } catch (...) {
        // A failed toggle says nothing: the tile keeps its state, since the agent did not change.
    }
    // Only its own mark: after a change of agent, another toggle may hold it now.
    if (!self || toggle != m_toggles)
        co_return;
    setBusyId({});
}

void PackagesTab::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void PackagesTab::setBusyId(const QString &packageId)
{
    if (packageId == m_busyId)
        return;
    // Changed before the signals, as data compares rows with m_busyId. Both rows are announced, so
    // that the old one drops its mark and the new one gets it.
    const QString before = std::exchange(m_busyId, packageId);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == before || m_rows[i].id == packageId)
            emit dataChanged(index(int(i)), index(int(i)), {BusyRole});
    }
    emit busyIdChanged();
}

int PackagesTab::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the root has rows, and the extra one is the adding tile.
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

QVariant PackagesTab::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // This row lies one past the end of m_rows, so it has to be answered before the lookup below.
    if (index.row() == m_rows.size()) {
        switch (role) {
        case AdderRole:
            return true;
        case IdRole:
        case LabelRole:
        case OwnerRole:
        case IconRole:
            return QString();
        case AvailableRole:
            return true;
        case ActiveRole:
        case DirectRole:
        case BusyRole:
        case FreshRole:
            return false;
        default:
            return {};
        }
    }
    const Row &row = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return row.id;
    case LabelRole:
    case Qt::DisplayRole:
        return row.label;
    case AdderRole:
        return false;
    case ActiveRole:
        return row.direct || !row.owner.isEmpty();
    case DirectRole:
        return row.direct;
    case OwnerRole:
        return row.owner;
    case BusyRole:
        return row.id == m_busyId;
    case FreshRole:
        // Not kept in Row, so rebuild's comparison does not notice a change of it; the handler of
        // freshPackagesChanged announces it instead.
        return m_editor && m_editor->freshPackages().contains(row.id);
    case IconRole:
        return row.icon;
    case AvailableRole:
        return row.available;
    }
    return {};
}

QHash<int, QByteArray> PackagesTab::roleNames() const
{
    // QML delegates reach the roles by these names, so renaming one means changing the delegates
    // too.
    return {{IdRole, "packageId"},  {LabelRole, "label"},        {AdderRole, "adder"}, {ActiveRole, "active"},
            {DirectRole, "direct"}, {OwnerRole, "owner"},        {BusyRole, "busy"},   {FreshRole, "fresh"},
            {IconRole, "icon"},     {AvailableRole, "available"}};
}

} // namespace zorv
