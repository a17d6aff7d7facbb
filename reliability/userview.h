#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>

namespace zorv {
struct ChatState;
class StreamTextStore;
} // namespace zorv

namespace zorv::reliability {

// One row of what the user sees of a chat: the thread's rows, then the queue. Ids and times are
// left out; they differ from one run of the same conversation to the next.
struct Row {
    // Queued: waits in the queue (or is being posted); NotSent: its post failed, it waits with
    // the reason and a retry.
    enum class Kind { You, YourImages, Agent, AgentImages, Sources, Tool, Error, Queued, NotSent };

    Kind kind = Kind::You;
    QString text; // a tool card: its name and state; image rows: how many
    QString id;   // the thread item's or the queued item's; not compared
    QString note; // why a queued item was not sent; not compared

    bool operator==(const Row &other) const { return kind == other.kind && text == other.text; }
};
using Rows = QList<Row>;

// The thread as the chat screen builds it, and the queued items below it.
Rows visibleRows(const ChatState &chat, const StreamTextStore *store);

// A row on one line, long texts cut short (with their length) so that a diff stays readable.
QString describe(const Row &row);
QString kindLetter(Row::Kind kind);
// The rows' kinds as letters (Y you, I your images, A agent, P agent pictures, S sources,
// T tool card, E run error, Q queued, N queued and not sent).
QString shape(const Rows &rows);

// A line diff: "  " for rows both have, "- " for the expected's alone, "+ " for the actual's alone.
QStringList diff(const Rows &expected, const Rows &actual);
QStringList diff(const QStringList &expected, const QStringList &actual);
// A text on one line, cut short (with its length) when it is long.
QString oneLine(const QString &text);

// A message entry as both the page and the service hold it, on one line: its role, its text
// (or its tool and whether the call resolved) and how many images the user attached.
QString entryLine(const boost::json::object &entry);

} // namespace zorv::reliability
