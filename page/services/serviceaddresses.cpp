/*
 * Builds the service addresses from their defaults, replacing a port only where an environment
 * variable holds a usable one. An unset variable reads as empty text and changes nothing.
 */
#include "serviceaddresses.h"

#include <QtGlobal>

#include <optional>

namespace zorv {
namespace {

// A port as a service variable gives it: 1 to 65535 in decimal, blanks around it allowed.
std::optional<quint16> parseServicePort(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Checked by hand because toUInt would also accept a sign, as in "+80".
    for (const QChar character : value) {
        if (character < u'0' || character > u'9')
            return std::nullopt;
    }
    bool fits = false;
    const uint number = value.toUInt(&fits);
    // "0" and "70000" fail the range; "99999999999" overflows and leaves fits false.
    if (!fits || number < 1 || number > 65535)
        return std::nullopt;
    return quint16(number);
}

void movePort(QUrl &address, const char *variable)
{
    if (const auto port = parseServicePort(qEnvironmentVariable(variable)))
        address.setPort(*port);
}

} // namespace

ServiceAddresses ServiceAddresses::fromEnvironment()
{
    ServiceAddresses addresses;
    movePort(addresses.agent, "ZORV_AGENT_PORT");
    movePort(addresses.tools, "ZORV_TOOLS_PORT");
    movePort(addresses.launcher, "ZORV_LAUNCHER_PORT");
    return addresses;
}

} // namespace zorv
