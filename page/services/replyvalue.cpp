#include "replyvalue.h"

#include "json.h"

#include <algorithm>

#include <QLocale>
#include <QStringList>
#include <QUrl>

namespace zorv {

ReplyValue ReplyValue::decode(const QByteArray &body)
{
    ReplyValue value;
    if (body.isEmpty())
        return value;
    if (auto parsed = json::parse(body)) {
        value.kind = Kind::Json;
        value.json = std::move(*parsed);
    } else {
        value.kind = Kind::Text;
        value.text = QString::fromUtf8(body);
    }
    return value;
}

QString ReplyValue::asText() const
{
    if (kind == Kind::Text)
        return text;
    if (kind == Kind::Json)
        return json::stringOr(json);
    return {};
}

namespace {

// application/x-www-form-urlencoded: unreserved characters stay, a blank becomes '+'.
QByteArray formEncode(const QString &text)
{
    QByteArray encoded = text.toUtf8().toPercentEncoding(" *", QByteArray("~"));
    encoded.replace(' ', '+');
    return encoded;
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        // Plain decimal in the shortest form that reads back as the same number: 0.1, not
        // 0.10000000000000001, and never an exponent.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

} // namespace

QString encodeQuery(const QueryParams &params)
{
    QByteArray query;
    for (const auto &[name, value] : params) {
        if (!value.isValid() || value.isNull())
            continue;
        if (!query.isEmpty())
            query += '&';
        query += formEncode(name) + '=' + formEncode(valueText(value));
    }
    return query.isEmpty() ? QString() : u'?' + QString::fromLatin1(query);
}

QString encodePathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool hasDotSegment(const QUrl &url)
{
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    return std::any_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment == u"." || segment == u".." || segment.compare(u"%2E", Qt::CaseInsensitive) == 0
            || segment.compare(u"%2E%2E", Qt::CaseInsensitive) == 0;
    });
}

QString detailOf(const ReplyValue &reply, const QString &fallback)
{
    if (reply.kind != ReplyValue::Kind::Json || !reply.json.is_object())
        return fallback;
    const auto *detail = reply.json.get_object().if_contains("detail");
    if (!detail)
        return fallback;
    if (detail->is_string())
        return json::toQString(detail->get_string());
    return json::serialize(*detail);
}

} // namespace zorv
