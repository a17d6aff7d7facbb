#pragma once

#include <QString>
#include <QVariant>
#include <boost/json.hpp>

// Service payloads and stored values are read with Boost.JSON, which keeps object members in the
// order they were written: catalogue and branch order depend on it.
namespace zorv::json {

inline QString toQString(boost::json::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline boost::json::string fromQString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(utf8.constData(), size_t(utf8.size()));
}

// The text of a string value, or an empty text for any other kind.
QString stringOr(const boost::json::value &value, const QString &fallback = {});

// The named member of an object, or nullptr when the value is not an object or has no such member.
inline const boost::json::value *member(const boost::json::value &value, const char *name)
{
    const auto *object = value.if_object();
    return object ? object->if_contains(name) : nullptr;
}

// A member read as one kind: a text (empty otherwise), a flag (false unless it is true), a number.
QString textMember(const boost::json::value &value, const char *name);
bool boolMember(const boost::json::value &value, const char *name);
std::optional<double> numberMember(const boost::json::value &value, const char *name);

// Values handed to QML. Objects become QVariantMap (QML does not care about member order).
QVariant toVariant(const boost::json::value &value);
boost::json::value fromVariant(const QVariant &value);

// A number as JSON writes it for people: whole values as integers ("1200", not "1.2E3").
boost::json::value number(double value);

// Compact JSON text, as sent on the wire.
QString serialize(const boost::json::value &value);

// Parses JSON text; nullopt when the text is not valid JSON.
std::optional<boost::json::value> parse(QByteArrayView text);

} // namespace zorv::json
