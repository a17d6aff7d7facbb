/*
 * Turns a page address into role, preview and widget settings, and gives the enum values their
 * text names. Parsing reports no errors: a missing or unknown part keeps its default, so an empty
 * address means a plain overlay.
 */
#include "pageaddress.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace zorv {

PageAddress PageAddress::parse(const QString &address)
{
    const QUrl url(address);
    PageAddress result;

    const QString fragment = url.fragment();
    if (fragment == u"editor-preview")
        result.preview = PreviewRoute::Editor;
    else if (fragment == u"core-preview")
        result.preview = PreviewRoute::Core;
    else if (fragment == u"recharge-preview")
        result.preview = PreviewRoute::Recharge;
    else if (fragment == u"settings-preview")
        result.preview = PreviewRoute::Settings;

    const QUrlQuery query(url);
    if (query.queryItemValue(QStringLiteral("window"), QUrl::FullyDecoded) == u"widget")
        result.role = PageRole::Widget;
    // Only the exact text "true" counts; "1" and "TRUE" give false.
    result.loading = query.queryItemValue(QStringLiteral("loading"), QUrl::FullyDecoded) == u"true";
    bool isNumber = false;
    const double size = query.queryItemValue(QStringLiteral("coreSize"), QUrl::FullyDecoded).trimmed().toDouble(&isNumber);
    if (isNumber && std::isfinite(size))
        result.coreSize = std::clamp(size, 32.0, 240.0);
    return result;
}

QString roleName(PageRole role)
{
    return role == PageRole::Widget ? QStringLiteral("widget") : QStringLiteral("overlay");
}

QString previewName(PreviewRoute preview)
{
    switch (preview) {
    case PreviewRoute::None:
        return {};
    case PreviewRoute::Editor:
        return QStringLiteral("editor");
    case PreviewRoute::Core:
        return QStringLiteral("core");
    case PreviewRoute::Recharge:
        return QStringLiteral("recharge");
    case PreviewRoute::Settings:
        return QStringLiteral("settings");
    }
    return {};
}

} // namespace zorv
