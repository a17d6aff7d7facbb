#include "commandregistry.h"
#include "names.h"

#include "hostbridge.h"
#include "json.h"
#include "paymentgateway.h"
#include "platform/globalshortcut.h"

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

// Unregisters every shortcut, then registers the new one. A failure leaves none registered:
// the old one is not restored.
QCoro::Task<boost::json::value> setGlobalShortcut(GlobalShortcuts *shortcuts, boost::json::value args)
{
    const auto *text = args.is_object() ? args.get_object().if_contains("shortcut") : nullptr;
    if (!shortcuts)
        throw HostCommandError(QStringLiteral("global shortcuts are not available"));
    shortcuts->unregisterAll();
    if (!text || !text->is_string())
        throw HostCommandError(QStringLiteral("set_global_shortcut needs a shortcut text"));
    QString error;
    const auto shortcut = Shortcut::parse(json::toQString(text->get_string()), &error);
    if (!shortcut)
        throw HostCommandError(error);
    error = shortcuts->registerShortcut(*shortcut);
    if (!error.isEmpty())
        throw HostCommandError(error);
    co_return boost::json::value();
}

// Resolves once the window exists; the outcome comes later as "zorv:payment".
QCoro::Task<boost::json::value> openPaymentGateway(PaymentGateway *payments, boost::json::value args)
{
    const auto *url = args.is_object() ? args.get_object().if_contains("url") : nullptr;
    if (!url || !url->is_string())
        throw HostCommandError(QStringLiteral("open_payment_gateway needs a url text"));
    // The page's own id for this payment, echoed with its outcome.
    const auto *payment = args.get_object().if_contains("payment");
    if (payment && !payment->is_string())
        throw HostCommandError(QStringLiteral("open_payment_gateway takes a payment id text"));
    const QString error =
        payments->open(json::toQString(url->get_string()), payment ? json::toQString(payment->get_string()) : QString());
    if (!error.isEmpty())
        throw HostCommandError(error);
    co_return boost::json::value();
}

} // namespace

void registerHostCommands(CommandRegistry &registry, GlobalShortcuts *shortcuts, PaymentGateway *payments)
{
    registry.add(QString(commands::setGlobalShortcut),
                 [shortcuts](boost::json::value args) { return setGlobalShortcut(shortcuts, std::move(args)); });
    if (payments) {
        registry.add(QString(commands::openPaymentGateway),
                     [payments](boost::json::value args) { return openPaymentGateway(payments, std::move(args)); });
    } else {
        registry.add(QString(commands::openPaymentGateway),
                     [](boost::json::value) { return notAvailable(QString(commands::openPaymentGateway)); });
    }
}

} // namespace zorv
