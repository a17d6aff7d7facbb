#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace zorv {

class HostBridge;

// How one payment ended as far as the page can tell: the host saw the payment page report
// success; the window closed without it (the user may still have paid); the window could not be
// opened at all; or the page opened in the system's browser, out of sight.
enum class PaymentResult { Success, Cancel, Failed, Elsewhere };

// One payment in the host's payment window, from opening it to the host's verdict.
class PaymentFlow : public QObject {
    Q_OBJECT
public:
    // Without a host the page runs in a browser: the payment page opens with openUrl instead.
    PaymentFlow(HostBridge *host, std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);
    ~PaymentFlow() override;

    // Success only when the host reports "success" for this payment's own window; a closed window
    // is a cancellation, a window that could not be opened a failure. Each payment gets an id the
    // host echoes with its outcome, so the outcome of a window this payment replaced (opened by an
    // earlier payment, or by this page before a reload) settles nothing. Waits as long as the window
    // stays open.
    QCoro::Task<PaymentResult> pay(QUrl url);

    struct Pending;

private:
    QPointer<HostBridge> m_host;
    bool m_inHost;
    std::function<void(const QUrl &)> m_openUrl;
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace zorv
