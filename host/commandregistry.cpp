#include "commandregistry.h"

#include "hostbridge.h"

namespace zorv {

void CommandRegistry::add(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QStringList CommandRegistry::names() const
{
    QStringList names = m_handlers.keys();
    names.sort();
    return names;
}

QCoro::Task<boost::json::value> CommandRegistry::invoke(QString name, boost::json::value args) const
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        throw HostCommandError(QStringLiteral("command %1 not allowed").arg(name));
    const Handler handler = *it;
    co_return co_await handler(std::move(args));
}

namespace {

QCoro::Task<boost::json::value> notAvailable(QString name)
{
    throw HostCommandError(QStringLiteral("%1 is not available in this build").arg(name));
    co_return boost::json::value();
}

} // namespace

void registerHostCommands(CommandRegistry &registry)
{
    registry.add(QStringLiteral("set_global_shortcut"),
                 [](boost::json::value) { return notAvailable(QStringLiteral("set_global_shortcut")); });
    registry.add(QStringLiteral("open_payment_gateway"),
                 [](boost::json::value) { return notAvailable(QStringLiteral("open_payment_gateway")); });
}

} // namespace zorv
