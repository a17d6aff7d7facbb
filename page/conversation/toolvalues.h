#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace zorv {

class Texts;

// What the thread's tool cards, source lists and queued rows show, as pure functions over the
// service's JSON. The thread model calls them when it builds a row; the views reach the few that
// depend on their own inputs through the `ThreadValues` singleton below.
namespace toolvalues {

// A value as a card shows it: the text, and whether it needs a box of its own.
struct Shown {
    QString text;
    bool block = false;
    bool operator==(const Shown &) const = default;
};

// One line of a card's details. Results that are not objects have a single row without a name.
struct Row {
    QString name;
    QString text;
    bool block = false;
    bool operator==(const Row &) const = default;
};

// null as the word, texts as they are (a block when long or on several lines), numbers and flags
// inline, objects and arrays as JSON indented by two spaces, in a block.
Shown show(const boost::json::value &value);

// A number the way JSON text writes it for people: 3, 2.5, 1e+21, never 3.0000 or 2.5E0.
QString numberText(const boost::json::value &number);

// JSON text indented by two spaces, members in their order; the empty object is "{}".
QString indented(const boost::json::value &value);

// Rows of the three detail groups. A null pointer is an absent value.
QList<Row> argumentRows(const boost::json::value *args);
QList<Row> resultRows(const boost::json::value *result);
QList<Row> errorRows(const boost::json::value *error);

// A card opens when it has something to show: arguments, a result that is not null, or an error.
bool expandable(const boost::json::value *args, const boost::json::value *result, const boost::json::value *error);

// Rows as QML reads them: a list of {name, text, block}.
QVariantList toVariantList(const QList<Row> &rows);

// The host of an address without a leading "www."; an address that is not a full URL is shown whole.
QString hostName(const QString &address);

// "sources.one" for one source, "sources.many" (with {count}) otherwise.
QString sourcesSummaryKey(int count);
// The item's own message when it has one, else the count of sources in words.
QString sourcesSummary(const QString &message, int count, const std::function<QString(const QString &key)> &lookup);
QString sourcesSummary(const QString &message, int count, const Texts &texts);

// The warm-up card's label by tool status.
QString warmupLabelKey(const QString &status);

// The warm-up bar's filled part, 0..100, to the nearest whole per cent; 0 when unknown.
int progressPercent(std::optional<double> progress);

// "queue.imageOne" or "queue.imageMany"; empty when there are no images.
QString imageCountKey(int count);

// A queued text on one line: its line breaks become blanks.
QString oneLine(const QString &text);

} // namespace toolvalues

// The same rules for the thread's views, which get plain values from their delegate.
class ThreadValues : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The family code is shown in: the system's fixed-pitch one, as in the answers' code blocks.
    Q_PROPERTY(QString codeFamily READ codeFamily CONSTANT)
public:
    // What a key press does in a queued item's editor.
    enum EditKey {
        PassKey,    // the text field handles it (Shift+Enter inserts a line break)
        SaveEdit,
        CancelEdit,
    };
    Q_ENUM(EditKey)

    using QObject::QObject;

    static QString codeFamily();

    // Each source as {url, title, host, label}; the label is the title, else the host.
    Q_INVOKABLE QVariantList sourceRows(const QVariantList &sources) const;
    // `translate` is the view's `Tr.t`, so the summary follows the language.
    Q_INVOKABLE QString sourcesSummary(const QString &message, int count, const QJSValue &translate) const;
    Q_INVOKABLE QString hostName(const QString &address) const { return toolvalues::hostName(address); }
    Q_INVOKABLE QString warmupLabelKey(const QString &status) const { return toolvalues::warmupLabelKey(status); }
    // Accepts an absent progress (undefined) as 0.
    Q_INVOKABLE int progressPercent(const QVariant &progress) const;
    Q_INVOKABLE QString imageCountKey(int count) const { return toolvalues::imageCountKey(count); }
    Q_INVOKABLE QString oneLine(const QString &text) const { return toolvalues::oneLine(text); }
    Q_INVOKABLE zorv::ThreadValues::EditKey editKey(int key, int modifiers) const;
};

} // namespace zorv
