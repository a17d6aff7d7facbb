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

enum class PaymentResult { Success, Cancel };

// One payment in the host's payment window, from opening it to the host's verdict.
class PaymentFlow : public QObject {
    Q_OBJECT
public:
    // Without a host the page runs in a browser: the payment page opens with openUrl instead.
    PaymentFlow(HostBridge *host, std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);
    ~PaymentFlow() override;

    // Success only when the host reports "success"; a window that could not be opened, a closed
    // window and any other verdict are a cancellation. Waits as long as the window stays open.
    QCoro::Task<PaymentResult> pay(QUrl url);

    struct Pending;

private:
    QPointer<HostBridge> m_host;
    bool m_inHost;
    std::function<void(const QUrl &)> m_openUrl;
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace zorv
