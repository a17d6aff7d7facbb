#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <boost/json.hpp>

namespace zorv {

// A decoded reply body: nothing (empty body), JSON, or the raw text of a body that is not JSON.
struct ReplyValue {
    enum class Kind { Nothing, Json, Text };

    Kind kind = Kind::Nothing;
    boost::json::value json;
    QString text;

    static ReplyValue decode(const QByteArray &body);

    bool isNothing() const { return kind == Kind::Nothing; }
    // The text of a JSON string reply, or the raw text of a non-JSON one; empty otherwise.
    QString asText() const;
};

// Query parameters in order. Absent (invalid) and null values are dropped; booleans are sent as
// true/false, numbers in plain decimal.
using QueryParams = QList<QPair<QString, QVariant>>;

// "" when nothing is left, else "?" and the pairs encoded as an HTML form encodes them.
QString encodeQuery(const QueryParams &params);

// An identifier as one path segment: everything but letters, digits and "-_.~" is percent-encoded,
// so "/", "?", "#" or "%" in an id cannot reach another resource.
QString encodePathSegment(const QString &id);

// Whether a path holds a "." or ".." segment. Only an id made of dots puts one there (no endpoint
// has one), and no encoding keeps it: the URL parser resolves it as a step up, so such a request is
// refused instead of being sent to another resource.
bool hasDotSegment(const QUrl &url);

// The detail of a failed reply: a text `detail` member as it is, any other `detail` as compact JSON,
// else the fallback.
QString detailOf(const ReplyValue &reply, const QString &fallback);

} // namespace zorv
