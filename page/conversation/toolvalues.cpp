#include "toolvalues.h"

#include "json.h"
#include "texts.h"

#include <QFontDatabase>
#include <QUrl>

#include <charconv>
#include <cmath>

namespace zorv {
namespace toolvalues {
namespace {

// Texts up to this length stay in the header line of their row.
constexpr qsizetype inlineLimit = 42;

// The shortest decimal digits that read back as the same double, placed the way JavaScript
// places them: plain notation from 1e-6 up to 1e21, an exponent outside.
QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0"); // -0 included
    const bool negative = value < 0;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view scientific(buffer, size_t(written.ptr - buffer));
    const size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    // The decimal point sits after `point` digits.
    const int point = std::stoi(std::string(scientific.substr(e + 1))) + 1;
    const int count = int(digits.size());
    std::string text;
    if (count <= point && point <= 21) {
        text = digits + std::string(size_t(point - count), '0');
    } else if (0 < point && point <= 21) {
        text = digits.substr(0, size_t(point)) + '.' + digits.substr(size_t(point));
    } else if (-6 < point && point <= 0) {
        text = "0." + std::string(size_t(-point), '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (count > 1)
            text += '.' + digits.substr(1);
        const int exponent = point - 1;
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1((negative ? "-" : "") + text);
}

void quote(const QString &text, QString &out)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

void write(const boost::json::value &value, int depth, QString &out)
{
    const QString inner(2 * (depth + 1), u' ');
    const QString outer(2 * depth, u' ');
    switch (value.kind()) {
    case boost::json::kind::null:
        out += QLatin1String("null");
        return;
    case boost::json::kind::bool_:
        out += value.get_bool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
        out += numberText(value);
        return;
    case boost::json::kind::double_:
        // JSON has no word for the non-finite numbers; JSON.stringify writes them as null.
        out += std::isfinite(value.get_double()) ? numberText(value) : QStringLiteral("null");
        return;
    case boost::json::kind::string:
        quote(json::toQString(value.get_string()), out);
        return;
    case boost::json::kind::array: {
        const auto &array = value.get_array();
        if (array.empty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        for (size_t i = 0; i < array.size(); ++i) {
            out += inner;
            write(array[i], depth + 1, out);
            out += i + 1 < array.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += outer + u']';
        return;
    }
    case boost::json::kind::object: {
        const auto &object = value.get_object();
        if (object.empty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        size_t written = 0;
        for (const auto &member : object) {
            out += inner;
            quote(json::toQString(member.key()), out);
            out += QLatin1String(": ");
            write(member.value(), depth + 1, out);
            out += ++written < object.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += outer + u'}';
        return;
    }
    }
}

Row row(const QString &name, const boost::json::value &value)
{
    const Shown shown = show(value);
    return {name, shown.text, shown.block};
}

} // namespace

QString numberText(const boost::json::value &number)
{
    switch (number.kind()) {
    case boost::json::kind::int64:
        return QString::number(number.get_int64());
    case boost::json::kind::uint64:
        return QString::number(number.get_uint64());
    case boost::json::kind::double_:
        return doubleText(number.get_double());
    default:
        return {};
    }
}

QString indented(const boost::json::value &value)
{
    QString out;
    write(value, 0, out);
    return out;
}

Shown show(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return {QStringLiteral("null"), false};
    case boost::json::kind::string: {
        QString text = json::toQString(value.get_string());
        const bool block = text.size() > inlineLimit || text.contains(u'\n') || text.contains(u'\r');
        return {std::move(text), block};
    }
    case boost::json::kind::bool_:
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        return {value.is_bool() ? (value.get_bool() ? QStringLiteral("true") : QStringLiteral("false"))
                                : numberText(value),
                false};
    case boost::json::kind::array:
    case boost::json::kind::object:
        return {indented(value), true};
    }
    return {};
}

QList<Row> argumentRows(const boost::json::value *args)
{
    QList<Row> rows;
    if (const auto *object = args ? args->if_object() : nullptr) {
        for (const auto &member : *object)
            rows.append(row(json::toQString(member.key()), member.value()));
    }
    return rows;
}

QList<Row> resultRows(const boost::json::value *result)
{
    // A null result says nothing: the card shows no result group for it.
    if (!result || result->is_null())
        return {};
    if (const auto *object = result->if_object()) {
        QList<Row> rows;
        for (const auto &member : *object)
            rows.append(row(json::toQString(member.key()), member.value()));
        return rows;
    }
    return {row(QString(), *result)};
}

QList<Row> errorRows(const boost::json::value *error)
{
    if (!error || error->is_null())
        return {};
    const auto *object = error->if_object();
    // A producer that sends the error as a bare value still gets it shown, as its message.
    if (!object)
        return {row(QStringLiteral("message"), *error)};
    QList<Row> rows;
    if (const auto *type = object->if_contains("type"); type && !type->is_null())
        rows.append(row(QStringLiteral("type"), *type));
    if (const auto *message = object->if_contains("message"))
        rows.append(row(QStringLiteral("message"), *message));
    else
        rows.append({QStringLiteral("message"), QString(), false});
    return rows;
}

bool expandable(const boost::json::value *args, const boost::json::value *result, const boost::json::value *error)
{
    const auto *argsObject = args ? args->if_object() : nullptr;
    return (argsObject && !argsObject->empty()) || (result && !result->is_null()) || (error && !error->is_null());
}

QVariantList toVariantList(const QList<Row> &rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const Row &row : rows)
        list.append(QVariantMap{{QStringLiteral("name"), row.name},
                                {QStringLiteral("text"), row.text},
                                {QStringLiteral("block"), row.block}});
    return list;
}

QString hostName(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    QString host = url.isValid() && !url.scheme().isEmpty() ? url.host() : QString();
    if (host.isEmpty())
        return address;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString sourcesSummaryKey(int count)
{
    return count == 1 ? QStringLiteral("sources.one") : QStringLiteral("sources.many");
}

QString sourcesSummary(const QString &message, int count, const std::function<QString(const QString &)> &lookup)
{
    if (!message.isEmpty())
        return message;
    return Texts::fill(lookup(sourcesSummaryKey(count)), {{QStringLiteral("count"), count}});
}

QString sourcesSummary(const QString &message, int count, const Texts &texts)
{
    return sourcesSummary(message, count, [&texts](const QString &key) { return texts.text(key); });
}

QString warmupLabelKey(const QString &status)
{
    if (status == QLatin1String("running"))
        return QStringLiteral("warmup.starting");
    if (status == QLatin1String("completed"))
        return QStringLiteral("warmup.ready");
    return QStringLiteral("warmup.failed");
}

int progressPercent(std::optional<double> progress)
{
    if (!progress || !std::isfinite(*progress))
        return 0;
    // Halves round up, as the bar has always rounded them.
    return std::clamp(int(std::floor(*progress * 100 + 0.5)), 0, 100);
}

QString imageCountKey(int count)
{
    if (count <= 0)
        return {};
    return count == 1 ? QStringLiteral("queue.imageOne") : QStringLiteral("queue.imageMany");
}

QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    return line;
}

} // namespace toolvalues

QString ThreadValues::codeFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QVariantList ThreadValues::sourceRows(const QVariantList &sources) const
{
    QVariantList rows;
    rows.reserve(sources.size());
    for (const QVariant &source : sources) {
        const QVariantMap map = source.toMap();
        const QString url = map.value(QStringLiteral("url")).toString();
        const QString title = map.value(QStringLiteral("title")).toString();
        const QString host = toolvalues::hostName(url);
        rows.append(QVariantMap{{QStringLiteral("url"), url},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("host"), host},
                                {QStringLiteral("label"), title.isEmpty() ? host : title}});
    }
    return rows;
}

QString ThreadValues::sourcesSummary(const QString &message, int count, const QJSValue &translate) const
{
    return toolvalues::sourcesSummary(message, count, [&translate](const QString &key) {
        return translate.isCallable() ? translate.call({QJSValue(key)}).toString() : key;
    });
}

int ThreadValues::progressPercent(const QVariant &progress) const
{
    bool ok = false;
    const double value = progress.toDouble(&ok);
    return toolvalues::progressPercent(ok ? std::optional<double>(value) : std::nullopt);
}

ThreadValues::EditKey ThreadValues::editKey(int key, int modifiers) const
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return modifiers & Qt::ShiftModifier ? PassKey : SaveEdit;
    case Qt::Key_Escape:
        return CancelEdit;
    default:
        return PassKey;
    }
}

} // namespace zorv
