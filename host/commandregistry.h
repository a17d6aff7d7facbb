#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <boost/json.hpp>

#include <functional>

namespace zorv {

// The host commands a page may invoke. A name that was not registered is refused here,
// before any host code runs.
class CommandRegistry {
public:
    using Handler = std::function<QCoro::Task<boost::json::value>(boost::json::value args)>;

    void add(const QString &name, Handler handler);
    bool contains(const QString &name) const { return m_handlers.contains(name); }
    QStringList names() const;

    // Throws HostCommandError for an unknown name or a failed command.
    QCoro::Task<boost::json::value> invoke(QString name, boost::json::value args) const;

private:
    QHash<QString, Handler> m_handlers;
};

class GlobalShortcuts;
class PaymentGateway;

// The two commands of the desktop host. Without a payment gateway, opening a payment is refused.
void registerHostCommands(CommandRegistry &registry, GlobalShortcuts *shortcuts, PaymentGateway *payments = nullptr);

} // namespace zorv
