/*
 * Turns a ChatState into the flat list of rows the thread shows. buildThreadItems walks the
 * messages in order and hands each to a helper chosen by its role, which appends no, one or two
 * items; a run error or interruption and then the notice follow the messages. The functions keep
 * no state between calls, so a rebuild from the same input gives equal items. ThreadModel::apply
 * matches rows by id and then compares their content, so ids must stay the same from one build to
 * the next. showsThinking works on the finished list.
 */
#include "threaditems.h"

#include "json.h"
#include "streamtextstore.h"

namespace zorv {

using boost::json::object;
using boost::json::value;

QString kindName(ThreadItem::Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind has no name here.
    switch (kind) {
    case ThreadItem::UserText:
        return QStringLiteral("user-text");
    case ThreadItem::UserImages:
        return QStringLiteral("user-images");
    case ThreadItem::AssistantText:
        return QStringLiteral("assistant-text");
    case ThreadItem::AssistantImages:
        return QStringLiteral("assistant-images");
    case ThreadItem::Sources:
        return QStringLiteral("sources");
    case ThreadItem::Tool:
        return QStringLiteral("tool");
    }
    // Reached only by a value outside the enum, which gets a null string.
    return {};
}

namespace {

const value *contentMember(const object &record, const char *name)
{
    const auto content = record.find("content");
    return content != record.end() ? json::member(content->value(), name) : nullptr;
}

// Appends the user's text, images or both as separate rows. A message "m1" with text and one image
// gives "m1" and "m1-imgs"; with the image alone it gives only "m1-imgs".
void addHuman(QList<ThreadItem> &items, const ChatState &chat, const object &record, const QString &id)
{
    const value *textValue = contentMember(record, "text");
    const QString text = textValue ? json::stringOr(*textValue) : QString();
    QVariantList images;
    if (const auto artifacts = record.find("artifacts"); artifacts != record.end() && artifacts->value().is_array()) {
        for (const value &artifact : artifacts->value().get_array()) {
            // The message's other artifacts are not what the user attached, so they stay out of
            // the user's image row.
            if (json::textMember(artifact, "direction") != u"input")
                continue;
            const QString artifactId = json::textMember(artifact, "id");
            const auto url = chat.artifactUrls.constFind(artifactId);
            // An image whose URL is not in chat.artifactUrls is left out, since the row would have
            // nothing to load.
            if (url == chat.artifactUrls.constEnd())
                continue;
            images.push_back(QVariantMap{{QStringLiteral("id"), artifactId},
                                         {QStringLiteral("name"), QStringLiteral("image")},
                                         {QStringLiteral("url"), *url}});
        }
    }
    // A message with neither text nor a resolvable image still gets an empty text row, so a user
    // message never disappears from the thread.
    if (!text.isEmpty() || images.isEmpty()) {
        ThreadItem item;
        item.id = id;
        item.kind = ThreadItem::UserText;
        item.text = text;
        items.push_back(std::move(item));
    }
    if (!images.isEmpty()) {
        ThreadItem item;
        // The suffix keeps the two rows of one message apart; ThreadModel tracks rows and their
        // typewriter state by id.
        item.id = id + QStringLiteral("-imgs");
        item.kind = ThreadItem::UserImages;
        item.images = std::move(images);
        items.push_back(std::move(item));
    }
}

// Appends at most one text row. The store's text wins only while the message streams; after that
// the record is the source again.
void addAgent(QList<ThreadItem> &items, const ChatState &chat, const object &record, const QString &id,
              const StreamTextStore *store)
{
    const bool streaming = chat.streamingIds.contains(id);
    const value *textValue = contentMember(record, "text");
    QString text = textValue ? json::stringOr(*textValue) : QString();
    // The store's text replaces the record's even when it is shorter or empty. A null store, or
    // one without this id, leaves the record's text.
    if (streaming && store && store->contains(id))
        text = store->get(id);
    // A finished message without text gets no row, but a streaming one gets its row before the
    // first text arrives.
    if (!streaming && text.isEmpty())
        return;
    ThreadItem item;
    item.id = id;
    item.kind = ThreadItem::AssistantText;
    item.text = std::move(text);
    item.streaming = streaming;
    // Reveal excludes streaming: only a finished message listed in liveIds asks for the reveal
    // animation.
    item.reveal = !streaming && chat.liveIds.contains(id);
    items.push_back(std::move(item));
}

// Appends one card per tool message. The status goes from "running" to "completed" or "failed",
// and at most one of result and error is set.
void addTool(QList<ThreadItem> &items, const object &record, const QString &id)
{
    ThreadItem item;
    item.id = id;
    item.kind = ThreadItem::Tool;
    const value *name = contentMember(record, "tool_name");
    item.toolName = name ? json::stringOr(*name) : QString();
    const value *resolved = contentMember(record, "resolved");
    // Anything but a boolean true, including a missing member, counts as still running.
    const bool done = resolved && resolved->is_bool() && resolved->get_bool();
    item.toolStatus = done ? QStringLiteral("completed") : QStringLiteral("running");
    // An empty object leaves args unset, the same as no input at all.
    if (const value *input = contentMember(record, "tool_input"); input && input->is_object() && !input->get_object().empty())
        item.args = *input;
    // Output that arrives before the call is resolved is not shown yet.
    if (done) {
        if (const value *output = contentMember(record, "tool_output")) {
            // An output that is only an error with its message is the call's failure, not its
            // result: the card shows the cross and the error.
            const object *only = output->if_object();
            // {"error": {"message": "x"}} fails the card, while the same object with a second
            // member beside "error" is an ordinary result. An "error" without a string message is
            // a result too.
            const value *error = only && only->size() == 1 ? only->if_contains("error") : nullptr;
            const value *message = error && error->is_object() ? error->get_object().if_contains("message") : nullptr;
            if (message && message->is_string()) {
                item.toolStatus = QStringLiteral("failed");
                // Only the inner error object is kept, not the output that wraps it.
                item.error = *error;
            } else {
                item.result = *output;
            }
        }
    }
    items.push_back(std::move(item));
}

} // namespace

QList<ThreadItem> buildThreadItems(const ChatState &chat, const StreamTextStore *store, const std::optional<QString> &notice,
                                   const std::optional<QString> &interruption)
{
    QList<ThreadItem> items;
    // Room for the common case of one row per message plus an error and a notice; user messages
    // with text and images can still make the list grow.
    items.reserve(chat.messages.size() + 2);
    const QHash<QString, BranchVersions> versions =
        chat.tree ? branchVersions(*chat.tree, chat.messages) : QHash<QString, BranchVersions>();
    // A message's versions go with its first item; a message that shows nothing hands them to
    // the next item that has none of its own, so its versions can still be reached.
    std::optional<BranchVersions> unplaced;
    for (const object &message : chat.messages) {
        const object *record = entry::message(message);
        // An entry that yields no message record is skipped before its versions or failed-run mark
        // are looked at.
        if (!record)
            continue;
        const QString id = json::textMember(*record, "id");
        const QString role = json::textMember(*record, "role");
        // Remembered so that the versions below go to this message's first row, even when it adds
        // two.
        const qsizetype before = items.size();
        if (role == u"human")
            addHuman(items, chat, *record, id);
        else if (role == u"ai")
            addAgent(items, chat, *record, id, store);
        else if (role == u"tool")
            addTool(items, *record, id);
        // Overwrites versions still waiting from an earlier message that showed nothing: a
        // message's own versions come first.
        if (const auto own = versions.constFind(id); own != versions.cend())
            unplaced = *own;
        if (unplaced && items.size() > before) {
            // The exchange empties unplaced, so one set of versions lands on one row only.
            items[before].versions = std::exchange(unplaced, std::nullopt);
        }
        if (chat.failedRunEnds.contains(id)) {
            // A run that ended on a message showing nothing is marked on the item before it.
            if (!items.isEmpty())
                items.back().failedRun = true;
        }
    }
    // Ids built from the chat id keep the error row the same row across rebuilds.
    const auto addError = [&](const QString &idPrefix, const QString &text) {
        ThreadItem item;
        item.id = idPrefix + chat.chatId;
        item.kind = ThreadItem::AssistantText;
        item.text = text;
        item.isError = true;
        items.push_back(std::move(item));
    };
    // At most one of the two rows appears. A run error hides the interruption, which needs both
    // the chat's flag and a text from the caller.
    if (chat.runError)
        addError(QStringLiteral("run-error-"), *chat.runError);
    else if (chat.interrupted && interruption)
        addError(QStringLiteral("interrupted-"), *interruption);
    if (notice) {
        ThreadItem item;
        item.id = QStringLiteral("out-of-tokens-") + chat.chatId;
        item.kind = ThreadItem::AssistantText;
        item.text = *notice;
        // Makes ThreadModel put the notice in typewriter mode until its typewriter settles.
        item.typewriter = true;
        items.push_back(std::move(item));
    }
    return items;
}

bool showsThinking(const QList<ThreadItem> &items, bool running)
{
    if (!running)
        return false;
    for (const ThreadItem &item : items) {
        // Looks through the whole list, because a running tool card need not be the last row.
        if (item.kind == ThreadItem::Tool && item.toolStatus == u"running")
            return false;
    }
    if (items.isEmpty())
        return true;
    const ThreadItem &last = items.back();
    return last.kind == ThreadItem::UserText || last.kind == ThreadItem::Tool;
}

} // namespace zorv
