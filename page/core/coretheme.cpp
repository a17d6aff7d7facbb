#include "coretheme.h"

#include "colors.h"
#include "json.h"

#include <boost/json.hpp>

namespace zorv {
namespace {

// "#" and the first six hexadecimal digits of an agent's colour field, or the fallback.
QString rgbOf(const QString &field, const QString &fallback)
{
    QStringView text = QStringView(field).trimmed();
    if (text.startsWith(u'#'))
        text = text.mid(1);
    const QString rgb = u'#' + text.left(6).toString();
    return colorFromHex(rgb).isValid() ? rgb : fallback;
}

QString colorMember(const boost::json::value &value, const char *name, const QString &fallback)
{
    const auto *object = value.if_object();
    const auto *member = object ? object->if_contains(name) : nullptr;
    if (!member || !member->is_string())
        return fallback;
    const QString text = json::toQString(member->get_string());
    return colorFromHex(text).isValid() ? text : fallback;
}

} // namespace

CoreTheme CoreTheme::ofVisuals(const QString &accent, const QString &secondary, const QString &glow)
{
    CoreTheme theme;
    theme.cyan = rgbOf(accent, QStringLiteral("#FFFFFF")) + QStringLiteral("CE");
    theme.blue = rgbOf(secondary, QStringLiteral("#303030")) + QStringLiteral("33");
    theme.fadeColor = rgbOf(glow, QStringLiteral("#000000")) + QStringLiteral("18");
    return theme;
}

CoreTheme CoreTheme::fromJson(const boost::json::value &value)
{
    const CoreTheme defaults;
    CoreTheme theme;
    theme.cyan = colorMember(value, "cyan", defaults.cyan);
    theme.blue = colorMember(value, "blue", defaults.blue);
    theme.fadeColor = colorMember(value, "fadeColor", defaults.fadeColor);
    return theme;
}

boost::json::value CoreTheme::toJson() const
{
    return boost::json::object{{"cyan", json::fromQString(cyan)},
                               {"blue", json::fromQString(blue)},
                               {"fadeColor", json::fromQString(fadeColor)}};
}

QVariantMap CoreTheme::toVariant() const
{
    return {{QStringLiteral("cyan"), cyan},
            {QStringLiteral("blue"), blue},
            {QStringLiteral("fadeColor"), fadeColor}};
}

} // namespace zorv
