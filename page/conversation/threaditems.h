#pragma once

#include "branches.h"
#include "chatstate.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <boost/json.hpp>

#include <optional>

namespace zorv {

class StreamTextStore;

// One row of the thread: a user bubble, a user image row, an agent text, an agent image row, a
// list of sources or a tool card.
struct ThreadItem {
    enum Kind { UserText, UserImages, AssistantText, AssistantImages, Sources, Tool };

    QString id;
    Kind kind = UserText;
    QString text;
    bool streaming = false;
    bool reveal = false;
    bool typewriter = false;
    bool isError = false;
    // The last item of a run that failed.
    bool failedRun = false;
    QVariantList images; // {id, name, url} for the user's, {url, alt} for the agent's
    // Tool cards.
    QString toolName;
    QString toolStatus;
    std::optional<boost::json::value> args;
    std::optional<boost::json::value> result;
    std::optional<boost::json::value> error;
    QString mcp;
    QString detail;
    bool system = false;
    bool simple = false;
    std::optional<double> progress;
    // Sources.
    QVariantList sources;
    QString sourcesMessage;
    // The other versions at this message's place (its branch navigator), when there are some.
    std::optional<BranchVersions> versions;

    bool isUser() const { return kind == UserText || kind == UserImages; }
    bool operator==(const ThreadItem &) const = default;
};

QString kindName(ThreadItem::Kind kind);

// The thread of one chat, in message order, then its run error, the out-of-tokens notice (when
// `notice` is given) and, for a run the service lost, `interruption`. A streaming agent message
// takes its text from the store.
QList<ThreadItem> buildThreadItems(const ChatState &chat, const StreamTextStore *store,
                                   const std::optional<QString> &notice = std::nullopt,
                                   const std::optional<QString> &interruption = std::nullopt);

// The thinking indicator: a run is on, no tool is running, and the thread ends with the user's
// text, a tool card or nothing.
bool showsThinking(const QList<ThreadItem> &items, bool running);

} // namespace zorv
