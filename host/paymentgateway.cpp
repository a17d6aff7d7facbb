#include "paymentgateway.h"

#include "eventhub.h"
#include "json.h"
#include "names.h"

namespace zorv {

PaymentSession::PaymentSession(Report report, RequestClose requestClose)
    : m_report(std::move(report)), m_requestClose(std::move(requestClose))
{}

bool PaymentSession::allowNavigation(const QUrl &url, bool mainFrame)
{
    const PaymentNavigation navigation = paymentNavigation(url, mainFrame);
    if (navigation != PaymentNavigation::Result)
        return navigation == PaymentNavigation::Load;
    if (claim())
        m_report(*paymentResult(normalisedAddress(url)));
    // Also after the first: the window may still be on its way out, and asking again is harmless.
    m_requestClose();
    return false;
}

void PaymentSession::windowDestroyed()
{
    if (claim())
        m_report(PaymentOutcome::Cancel);
}

PaymentGateway::PaymentGateway(EventHub *events, WindowFactory createWindow, QObject *parent)
    : QObject(parent), m_events(events), m_createWindow(std::move(createWindow))
{}

QString PaymentGateway::open(const QString &url, const QString &payment)
{
    const PaymentUrlCheck checked = checkPaymentUrl(url);
    if (!checked.error.isEmpty())
        return checked.error;

    // The old window's destruction reports its cancellation, unless it reported already.
    if (m_window)
        m_window->requestClose();

    QString error;
    PaymentWindow *window = m_createWindow(&error);
    if (!window)
        return error.isEmpty() ? QStringLiteral("the payment window could not be created") : error;
    window->setParent(this);

    QPointer<PaymentGateway> gateway(this);
    QPointer<PaymentWindow> guard(window);
    auto session = std::make_shared<PaymentSession>(
        [gateway, payment](PaymentOutcome outcome) {
            if (gateway)
                gateway->report(outcome, payment);
        },
        // Queued: the navigation callback that asks must have returned before its window closes.
        // A window that is gone by then is skipped.
        [guard] {
            if (guard)
                QMetaObject::invokeMethod(guard.data(), &PaymentWindow::requestClose, Qt::QueuedConnection);
        });
    window->setNavigationHandler(
        [session](const QUrl &address, bool mainFrame) { return session->allowNavigation(address, mainFrame); });
    connect(window, &QObject::destroyed, this, [session] { session->windowDestroyed(); });
    m_window = window;
    window->load(checked.url);
    return {};
}

void PaymentGateway::report(PaymentOutcome outcome, const QString &payment)
{
    boost::json::value payload(json::fromQString(paymentOutcomeText(outcome)));
    if (!payment.isEmpty())
        payload = boost::json::object{{"payment", json::fromQString(payment)}, {"outcome", std::move(payload)}};
    // Sent from the event loop, as every host event is: a page that answers by opening the next
    // payment must not replace a window from inside that window's own callback.
    QMetaObject::invokeMethod(
        m_events,
        [hub = m_events, payload = std::move(payload)] { hub->emitEvent(QString(events::payment), payload); },
        Qt::QueuedConnection);
}

} // namespace zorv
