#pragma once

#include <boost/json/fwd.hpp>
#include <QString>
#include <QVariantMap>

namespace zorv {

// The tint of the small core drawings, in #RRGGBBAA texts: an agent's accent, secondary and glow
// colours, each with its own alpha. The overlay computes it for the current agent and sends it
// to the widget, which draws its emblem in it.
struct CoreTheme {
    QString cyan = QStringLiteral("#FFFFFFCE");
    QString blue = QStringLiteral("#30303033");
    QString fadeColor = QStringLiteral("#00000018");

    // The theme of an agent's visuals. Each colour is "#" plus the first six hexadecimal digits of
    // its field (a leading "#" optional, blanks around ignored); a missing or malformed one falls
    // back to white, dark grey and black.
    static CoreTheme ofVisuals(const QString &accent, const QString &secondary, const QString &glow);
    // A theme as sent between the pages or stored; a member that is missing or not a colour keeps
    // the default.
    static CoreTheme fromJson(const boost::json::value &value);
    boost::json::value toJson() const;
    QVariantMap toVariant() const;

    bool operator==(const CoreTheme &) const = default;
};

} // namespace zorv
