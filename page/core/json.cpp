#include "json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace zorv::json {

QString stringOr(const boost::json::value &value, const QString &fallback)
{
    if (const auto *text = value.if_string())
        return toQString(*text);
    return fallback;
}

QString textMember(const boost::json::value &value, const char *name)
{
    const boost::json::value *found = member(value, name);
    return found ? stringOr(*found) : QString();
}

bool boolMember(const boost::json::value &value, const char *name)
{
    const boost::json::value *found = member(value, name);
    return found && found->is_bool() && found->get_bool();
}

std::optional<double> numberMember(const boost::json::value &value, const char *name)
{
    const boost::json::value *found = member(value, name);
    if (!found || !found->is_number())
        return std::nullopt;
    return found->to_number<double>();
}

QVariant toVariant(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return {};
    case boost::json::kind::bool_:
        return value.get_bool();
    case boost::json::kind::int64:
        return qlonglong(value.get_int64());
    case boost::json::kind::uint64:
        return qulonglong(value.get_uint64());
    case boost::json::kind::double_:
        return value.get_double();
    case boost::json::kind::string:
        return toQString(value.get_string());
    case boost::json::kind::array: {
        QVariantList list;
        for (const auto &item : value.get_array())
            list.append(toVariant(item));
        return list;
    }
    case boost::json::kind::object: {
        QVariantMap map;
        for (const auto &member : value.get_object())
            map.insert(toQString(member.key()), toVariant(member.value()));
        return map;
    }
    }
    return {};
}

boost::json::value fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return fromQString(value.toString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        boost::json::array array;
        for (const QVariant &item : value.toList())
            array.push_back(fromVariant(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        boost::json::object object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[fromQString(it.key())] = fromVariant(it.value());
        return object;
    }
    default:
        if (value.canConvert<QVariantMap>())
            return fromVariant(value.toMap());
        if (value.canConvert<QVariantList>())
            return fromVariant(value.toList());
        return fromQString(value.toString());
    }
}

boost::json::value number(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 9e15)
        return boost::json::value(qint64(value));
    return boost::json::value(value);
}

QString serialize(const boost::json::value &value)
{
    const std::string text = boost::json::serialize(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<boost::json::value> parse(QByteArrayView text)
{
    boost::json::error_code error;
    boost::json::value value = boost::json::parse(
        boost::json::string_view(text.data(), size_t(text.size())), error);
    if (error)
        return std::nullopt;
    return value;
}

} // namespace zorv::json
