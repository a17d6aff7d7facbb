/*
 * Turns a chat into flat rows that can be compared and printed. visibleRows() puts the thread's
 * items first and the queue after them; shape() reduces such rows to letters, and diff() lines two
 * lists up and prints each entry through describe() or oneLine(). entryLine() stands apart: it
 * works on raw JSON message entries, whose lines can go through the string form of diff(). Nothing
 * here changes the chat or keeps state between calls.
 */
#include "userview.h"

#include "chatstate.h"
#include "json.h"
#include "threaditems.h"

#include <QCryptographicHash>

namespace zorv::reliability {

namespace {

// A failed run arrives as assistant text with isError set, so the flag alone separates an E row
// from an A row.
Row::Kind rowKind(const ThreadItem &item)
{
    switch (item.kind) {
    case ThreadItem::UserText:
        return Row::Kind::You;
    case ThreadItem::UserImages:
        return Row::Kind::YourImages;
    case ThreadItem::AssistantText:
        return item.isError ? Row::Kind::Error : Row::Kind::Agent;
    case ThreadItem::AssistantImages:
        return Row::Kind::AgentImages;
    case ThreadItem::Sources:
        return Row::Kind::Sources;
    case ThreadItem::Tool:
        return Row::Kind::Tool;
    }
    // Reached only by a value outside the cases above. The switch has no default, so that a
    // compiler can warn when a new kind is left out.
    return Row::Kind::Agent;
}

} // namespace

Rows visibleRows(const ChatState &chat, const StreamTextStore *store)
{
    Rows rows;
    for (const ThreadItem &item : buildThreadItems(chat, store)) {
        Row row{rowKind(item), item.text, item.id, {}};
        // These kinds replace the item's text with what should be compared. Two image rows are
        // therefore equal when they hold the same number of images, whichever images those are.
        if (item.kind == ThreadItem::Tool)
            row.text = item.toolName + u' ' + item.toolStatus;
        else if (item.kind == ThreadItem::UserImages || item.kind == ThreadItem::AssistantImages)
            row.text = QString::number(item.images.size());
        else if (item.kind == ThreadItem::Sources)
            row.text = QString::number(item.sources.size());
        rows << row;
    }
    for (const QueuedItem &item : chat.pending) {
        const bool failed = item.status == QueuedItem::Status::Failed;
        rows << Row{failed ? Row::Kind::NotSent : Row::Kind::Queued, item.text, item.id, failed ? item.error : QString()};
    }
    return rows;
}

QString kindLetter(Row::Kind kind)
{
    switch (kind) {
    case Row::Kind::You:
        return QStringLiteral("Y");
    case Row::Kind::YourImages:
        return QStringLiteral("I");
    case Row::Kind::Agent:
        return QStringLiteral("A");
    case Row::Kind::AgentImages:
        return QStringLiteral("P");
    case Row::Kind::Sources:
        return QStringLiteral("S");
    case Row::Kind::Tool:
        return QStringLiteral("T");
    case Row::Kind::Error:
        return QStringLiteral("E");
    case Row::Kind::Queued:
        return QStringLiteral("Q");
    case Row::Kind::NotSent:
        return QStringLiteral("N");
    }
    return QStringLiteral("?");
}

QString shape(const Rows &rows)
{
    QString letters;
    for (const Row &row : rows)
        letters += kindLetter(row.kind);
    return letters;
}

QString oneLine(const QString &text)
{
    // A text of exactly 60 characters is returned whole; one of 61 is cut to 60 and gets the
    // suffix. Newlines are replaced one for one, so the length stays that of the original, while
    // the digest is taken from the text with its newlines.
    constexpr qsizetype shown = 60;
    QString line = text;
    line.replace(u'\n', u' ');
    if (line.size() <= shown)
        return line;
    // The length and a digest tell apart two long texts that begin alike.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return line.left(shown) + QStringLiteral("… (%1 characters, %2)").arg(text.size()).arg(QString::fromLatin1(digest));
}

QString describe(const Row &row)
{
    // Built once, on the first call. A kind without an entry here would print with an empty name,
    // so a new kind needs a line in this table as well as in kindLetter().
    static const QHash<Row::Kind, QString> names{
        {Row::Kind::You, QStringLiteral("you")},           {Row::Kind::YourImages, QStringLiteral("your images")},
        {Row::Kind::Agent, QStringLiteral("agent")},       {Row::Kind::AgentImages, QStringLiteral("agent's pictures")},
        {Row::Kind::Sources, QStringLiteral("sources")},   {Row::Kind::Tool, QStringLiteral("tool card")},
        {Row::Kind::Error, QStringLiteral("run error")},   {Row::Kind::Queued, QStringLiteral("queued")},
        {Row::Kind::NotSent, QStringLiteral("queued, not sent")}};
    const QString why = row.note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(oneLine(row.note));
    return names.value(row.kind) + why + QStringLiteral(": ") + oneLine(row.text);
}

namespace {

// The longest common subsequence, then a walk that prints it with what lies between.
template<typename Item, typename Show>
QStringList diffOf(const QList<Item> &expected, const QList<Item> &actual, Show show)
{
    const qsizetype n = expected.size();
    const qsizetype m = actual.size();
    // common[i][j] is the length of the longest common subsequence of expected from i on and
    // actual from j on. The extra row and column stay 0 for a list that has ended, which lets the
    // loops, running from the back, read i + 1 and j + 1 without a bounds check.
    QList<QList<int>> common(n + 1, QList<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
    QStringList lines;
    qsizetype i = 0;
    qsizetype j = 0;
    // Each round takes the side that keeps more in common. With expected Y A and actual Y T A, Y
    // matches; then skipping T keeps 1 in common and skipping A keeps 0, so the lines are Y, "+
    // T", A. On a tie the actual's line comes first: A against B gives "+ B", then "- A".
    while (i < n || j < m) {
        if (i < n && j < m && expected[i] == actual[j]) {
            // Equal rows are printed from the expected side, so a note shown here is the expected
            // row's even when the actual one differs.
            lines << u"  "_qs + show(expected[i++]);
            ++j;
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            lines << u"+ "_qs + show(actual[j++]);
        } else {
            lines << u"- "_qs + show(expected[i++]);
        }
    }
    return lines;
}

} // namespace

QStringList diff(const Rows &expected, const Rows &actual)
{
    return diffOf(expected, actual, describe);
}

QStringList diff(const QStringList &expected, const QStringList &actual)
{
    return diffOf(expected, actual, oneLine);
}

QString entryLine(const boost::json::object &item)
{
    const boost::json::object *record = entry::message(item);
    if (!record)
        return QStringLiteral("(no message)");
    // Accepts a null object, since content may be missing or something other than an object; a
    // missing member then reads as an empty text.
    const auto text = [](const boost::json::object *from, const char *name) {
        const boost::json::value *found = from ? from->if_contains(name) : nullptr;
        return found ? json::stringOr(*found) : QString();
    };
    const boost::json::value *contentValue = record->if_contains("content");
    const boost::json::object *content = contentValue ? contentValue->if_object() : nullptr;
    const QString role = text(record, "role");
    QString line = role + u": "_qs;
    if (role == u"tool") {
        const boost::json::value *resolved = content ? content->if_contains("resolved") : nullptr;
        // Only a boolean true counts as resolved. A missing or differently typed member gives, for
        // example, "tool: web_search running".
        line += text(content, "tool_name") + (resolved && resolved->is_bool() && resolved->get_bool() ? u" resolved"_qs : u" running"_qs);
    } else {
        line += text(content, "text");
    }
    int images = 0;
    if (const auto *artifacts = record->if_contains("artifacts"); artifacts && artifacts->is_array()) {
        // Counts only artifacts whose direction is "input": two of those and one with another
        // direction end the line with " [2 attached]".
        for (const auto &artifact : artifacts->get_array())
            images += json::textMember(artifact, "direction") == u"input" ? 1 : 0;
    }
    if (images > 0)
        line += QStringLiteral(" [%1 attached]").arg(images);
    return line;
}

} // namespace zorv::reliability
