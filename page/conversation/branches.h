#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>

namespace zorv {

// The versions at one message's place in the thread: which one is shown, how many there are and
// the branches that hold them, in display order.
struct BranchVersions {
    int index = 0;
    int total = 0;
    QStringList versions;

    bool operator==(const BranchVersions &) const = default;
};

// Where a branch sorts among the versions: "main" first, then the branches the service numbered
// (branch-N-…, edit-N-…, retry-N-…) by their number, then anything else.
qint64 branchOrderKey(const QString &branchId);

// The versions of every shown message that has some, keyed by message id. `tree` is the chat's
// GET /chats/{id}/tree reply; a malformed tree gives no versions.
QHash<QString, BranchVersions> branchVersions(const boost::json::value &tree,
                                              const QList<boost::json::object> &messages);

// Image addresses of the tree's artifacts, by artifact id.
QHash<QString, QString> artifactUrls(const boost::json::value &tree);

} // namespace zorv
