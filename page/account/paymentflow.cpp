#include "paymentflow.h"

#include "accountlogging.h"
#include "hostbridge.h"
#include "names.h"

#include <QUuid>

#include <coroutine>
#include <optional>

namespace zorv {

// The verdict of one payment: set once, by the first "zorv:payment" event or by whatever ends the
// wait early, and handed to the coroutine waiting for it.
struct PaymentFlow::Pending {
    std::optional<PaymentResult> result;
    std::coroutine_handle<> waiting;
    QMetaObject::Connection event;
    QMetaObject::Connection hostGone;

    void decide(PaymentResult verdict)
    {
        if (result)
            return; // the first verdict stands
        result = verdict;
        QObject::disconnect(event);
        QObject::disconnect(hostGone);
        if (auto awaiting = std::exchange(waiting, {}))
            awaiting.resume();
    }
};

namespace {

class Verdict {
public:
    explicit Verdict(std::shared_ptr<PaymentFlow::Pending> pending) : m_pending(std::move(pending)) {}
    bool await_ready() const noexcept { return m_pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { m_pending->waiting = awaiting; }
    PaymentResult await_resume() const noexcept { return *m_pending->result; }

private:
    std::shared_ptr<PaymentFlow::Pending> m_pending;
};

} // namespace

PaymentFlow::PaymentFlow(HostBridge *host, std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent), m_host(host), m_inHost(host != nullptr), m_openUrl(std::move(openUrl))
{
}

PaymentFlow::~PaymentFlow()
{
    // Whoever still waits learns "cancel" now rather than never.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &payment : pending)
        payment->decide(PaymentResult::Cancel);
}

QCoro::Task<PaymentResult> PaymentFlow::pay(QUrl url)
{
    if (!m_inHost) {
        if (m_openUrl)
            m_openUrl(url);
        co_return PaymentResult::Elsewhere;
    }

    // Listening starts before the window opens, so a very fast verdict is not lost.
    auto pending = std::make_shared<Pending>();
    const std::weak_ptr<Pending> weak = pending;
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (m_host) {
        pending->event = connect(m_host, &HostBridge::event, this,
                                 [weak, id](const QString &name, const boost::json::value &payload) {
                                     if (name != events::payment || !payload.is_object())
                                         return;
                                     const boost::json::object &report = payload.get_object();
                                     const auto *payment = report.if_contains("payment");
                                     if (!payment || !payment->is_string() || payment->get_string() != id)
                                         return; // another window's outcome
                                     const auto *outcome = report.if_contains("outcome");
                                     const bool success = outcome && outcome->is_string() && outcome->get_string() == "success";
                                     if (const auto waiting = weak.lock())
                                         waiting->decide(success ? PaymentResult::Success : PaymentResult::Cancel);
                                 });
    }
    if (!pending->event) {
        qCWarning(lcAccount).noquote() << "[zorv] payment flow unavailable:"
                                       << (m_host ? QStringLiteral("no event listener") : QStringLiteral("host gone"));
        co_return PaymentResult::Failed;
    }
    // A host that goes away will never report.
    pending->hostGone = connect(m_host, &QObject::destroyed, this, [weak] {
        if (const auto waiting = weak.lock())
            waiting->decide(PaymentResult::Cancel);
    });
    m_pending.append(pending);

    QPointer<PaymentFlow> self(this);
    bool opened = true;
    QString failure;
    boost::json::object args;
    args["url"] = url.toString(QUrl::FullyEncoded).toStdString();
    args["payment"] = id;
    try {
        co_await m_host->invoke(QString(commands::openPaymentGateway), std::move(args));
    } catch (const std::exception &error) {
        opened = false;
        failure = QString::fromUtf8(error.what());
    }
    if (!opened) {
        qCWarning(lcAccount).noquote() << "[zorv] could not open payment gateway:" << failure;
        pending->decide(PaymentResult::Failed);
        if (self)
            m_pending.removeOne(pending);
        co_return PaymentResult::Failed;
    }

    const PaymentResult result = co_await Verdict(pending);
    if (self)
        m_pending.removeOne(pending);
    co_return result;
}

} // namespace zorv
