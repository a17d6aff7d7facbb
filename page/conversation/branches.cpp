#include "branches.h"

#include "chatstate.h"
#include "json.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace zorv {

using boost::json::object;
using boost::json::value;

namespace {

constexpr auto rootEntry = "root-message";

struct BranchRecord {
    QString id;
    QStringList messages;
};

} // namespace

qint64 branchOrderKey(const QString &branchId)
{
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    if (branchId == u"main")
        return -1;
    static const QRegularExpression numbered(QStringLiteral("^(?:branch|edit|retry)-([0-9]+)-"));
    const QRegularExpressionMatch match = numbered.match(branchId);
    if (!match.hasMatch())
        return last;
    bool ok = false;
    const qint64 number = match.capturedView(1).toLongLong(&ok);
    return ok ? number : last;
}

QHash<QString, BranchVersions> branchVersions(const value &tree, const QList<object> &messages)
{
    QHash<QString, BranchVersions> result;
    const value *branches = json::member(tree, "branches");
    if (messages.isEmpty() || !branches || !branches->is_object())
        return result;

    // Who owns each message, and which branches begin after each message ("root-message" for the
    // very start), in the tree's order.
    QList<BranchRecord> records;
    QHash<QString, qsizetype> owner; // message id → index in records
    QHash<QString, QStringList> startsAfter;
    for (const auto &item : branches->get_object()) {
        BranchRecord record{json::toQString(item.key()), {}};
        if (const value *owned = json::member(item.value(), "messages"); owned && owned->is_array()) {
            for (const value &messageId : owned->get_array()) {
                if (messageId.is_string())
                    record.messages << json::toQString(messageId.get_string());
            }
        }
        const qsizetype at = records.size();
        for (const QString &messageId : std::as_const(record.messages))
            if (!owner.contains(messageId))
                owner.insert(messageId, at);
        const QString entrypoint = json::textMember(item.value(), "entrypoint");
        if (record.id != u"root" && !entrypoint.isEmpty())
            startsAfter[entrypoint] << record.id;
        records.push_back(std::move(record));
    }
    for (QStringList &starting : startsAfter) {
        std::stable_sort(starting.begin(), starting.end(), [](const QString &a, const QString &b) {
            return branchOrderKey(a) < branchOrderKey(b);
        });
    }

    QString previous = QString::fromLatin1(rootEntry);
    for (const object &item : messages) {
        const QString messageId = entry::id(item);
        const QString before = std::exchange(previous, messageId);
        const auto starting = startsAfter.constFind(before);
        if (starting == startsAfter.cend() || messageId.isEmpty())
            continue;
        QStringList candidates;
        // The branch that holds the previous message, when it goes on past it.
        if (const auto held = owner.constFind(before); held != owner.cend()) {
            const BranchRecord &record = records.at(*held);
            if (record.messages.last() != before)
                candidates << record.id;
        }
        for (const QString &branchId : *starting) {
            if (!candidates.contains(branchId))
                candidates << branchId;
        }
        if (candidates.size() < 2)
            continue;
        const auto own = owner.constFind(messageId);
        if (own == owner.cend())
            continue;
        const qsizetype index = candidates.indexOf(records.at(*own).id);
        if (index < 0)
            continue;
        result.insert(messageId, BranchVersions{int(index), int(candidates.size()), candidates});
    }
    return result;
}

QHash<QString, QString> artifactUrls(const value &tree)
{
    QHash<QString, QString> urls;
    const value *artifacts = json::member(tree, "artifacts");
    if (!artifacts || !artifacts->is_object())
        return urls;
    for (const auto &item : artifacts->get_object()) {
        const value *content = json::member(item.value(), "content");
        const QString url = content ? json::textMember(*content, "url") : QString();
        if (!url.isEmpty())
            urls.insert(json::toQString(item.key()), url);
    }
    return urls;
}

} // namespace zorv
