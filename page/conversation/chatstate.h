#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace zorv {

// A message typed while the chat's run was in progress, posted when it ends.
struct QueuedItem {
    QString id;
    QString text;
    bool editing = false;

    bool operator==(const QueuedItem &) const = default;
};

// Everything the page knows of one opened chat. Message entries are kept as the service sent
// them ({message, fingerprint}); entries echoed locally have an empty fingerprint.
struct ChatState {
    QString chatId;
    QString title = QStringLiteral("Untitled");
    QString branchId = QStringLiteral("main");
    QList<boost::json::object> messages;
    bool loaded = false;
    bool running = false;
    std::optional<QString> runId;
    bool stopRequested = false;
    qint64 lastSeq = 0;
    std::optional<QString> runError;
    bool insufficientTokens = false;
    bool branching = false;
    QList<QueuedItem> pending;
    QSet<QString> liveIds;
    QSet<QString> streamingIds;
    bool temporary = false;
    std::optional<boost::json::value> tree;
    QHash<QString, QString> artifactUrls;
    bool titleRequested = false;
};

// Reading a message entry.
namespace entry {
const boost::json::object *message(const boost::json::object &entry);
QString id(const boost::json::object &entry);
QString role(const boost::json::object &entry);
QString text(const boost::json::object &entry);
QString fingerprint(const boost::json::object &entry);
// The index of the entry with that message id, or -1.
qsizetype indexOf(const QList<boost::json::object> &entries, const QString &id);
} // namespace entry

} // namespace zorv
