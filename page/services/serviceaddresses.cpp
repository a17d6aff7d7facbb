#include "serviceaddresses.h"

#include <QtGlobal>

namespace zorv {
namespace {

void movePort(QUrl &address, const char *variable)
{
    if (const auto port = parseServicePort(qEnvironmentVariable(variable)))
        address.setPort(*port);
}

} // namespace

std::optional<quint16> parseServicePort(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value.size() > 5)
        return std::nullopt;
    for (const QChar character : value) {
        if (character < u'0' || character > u'9')
            return std::nullopt;
    }
    const uint number = value.toUInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return quint16(number);
}

ServiceAddresses ServiceAddresses::fromEnvironment()
{
    ServiceAddresses addresses;
    movePort(addresses.agent, "ZORV_AGENT_PORT");
    movePort(addresses.tools, "ZORV_TOOLS_PORT");
    movePort(addresses.launcher, "ZORV_LAUNCHER_PORT");
    return addresses;
}

} // namespace zorv
