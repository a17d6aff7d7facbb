#include "rechargeprovider.h"

#include "accountlogging.h"
#include "agentserviceclient.h"
#include "paymentflow.h"
#include "rechargepackages.h"
#include "texts.h"
#include "tokensprovider.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zorv {
namespace {

const QString processingKey = QStringLiteral("recharge.processing");
const QString confirmingKey = QStringLiteral("recharge.confirming");
const QString cancelledKey = QStringLiteral("recharge.cancelled");
const QString errorKey = QStringLiteral("recharge.error");
const QString minimumKey = QStringLiteral("recharge.min");
const QString unconfirmedKey = QStringLiteral("recharge.unconfirmed");

} // namespace

RechargeProvider::RechargeProvider(AgentServiceClient *client, TokensProvider *tokens, Texts *texts,
                                   HostBridge *host, std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent),
      m_client(client),
      m_tokens(tokens),
      m_texts(texts),
      // A child, so a purchase still waiting for the host is answered while this object goes.
      m_payments(new PaymentFlow(host, std::move(openUrl), this)),
      m_packages(new RechargePackages(this)),
      m_busyLabelKey(processingKey)
{
    connect(m_tokens, &TokensProvider::balanceChanged, this, &RechargeProvider::changed);
    connect(m_texts, &Texts::languageChanged, this, &RechargeProvider::changed);
}

QString RechargeProvider::noticeKey() const
{
    if (m_phase != Idle)
        return {};
    if (!m_resultNotice.isEmpty())
        return m_resultNotice;
    return amountEuros() > 0 && cents() < minimumCents ? minimumKey : QString();
}

bool RechargeProvider::noticeIsError() const
{
    const QString key = noticeKey();
    return key == errorKey || key == minimumKey;
}

QString RechargeProvider::successTitle() const
{
    return m_texts->text(m_confirmed ? QStringLiteral("recharge.success.title") : QStringLiteral("recharge.pending.title"));
}

QString RechargeProvider::successSubtitle() const
{
    return m_texts->text(m_confirmed ? QStringLiteral("recharge.success.subtitle")
                                     : QStringLiteral("recharge.pending.subtitle"));
}

double RechargeProvider::customValue() const
{
    QString typed = m_customText.trimmed();
    typed.replace(u',', u'.'); // a decimal comma, as Spanish writes it
    bool isNumber = false;
    const double value = typed.toDouble(&isNumber);
    if (!isNumber || std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, maximumCustomEuros);
}

double RechargeProvider::customTokens() const
{
    return std::round(customValue() * 1000);
}

double RechargeProvider::previewTokens() const
{
    if (m_phase != Idle)
        return 0;
    const auto &packages = rechargePackages();
    if (m_hovered >= 0)
        return packages.at(m_hovered).tokens;
    if (m_customFocused && customTokens() > 0)
        return customTokens();
    if (m_selected >= 0)
        return packages.at(m_selected).tokens;
    return 0;
}

double RechargeProvider::gaugeTokens() const
{
    return m_tokens->balance() + previewTokens();
}

double RechargeProvider::level() const
{
    return std::clamp(gaugeTokens() / fullCharge, 0.0, 1.0);
}

double RechargeProvider::overcharge() const
{
    return std::clamp((gaugeTokens() - fullCharge) / (overchargeTop - fullCharge), 0.0, 1.0);
}

int RechargeProvider::percent() const
{
    return int(std::round(std::min(1.0, level()) * 100));
}

bool RechargeProvider::overcharged() const
{
    return overcharge() > 0.02;
}

double RechargeProvider::amountEuros() const
{
    if (m_selected >= 0)
        return rechargePackages().at(m_selected).euros;
    return std::max(0.0, customValue());
}

qint64 RechargeProvider::cents() const
{
    return qint64(std::round(amountEuros() * 100));
}

bool RechargeProvider::canPay() const
{
    return cents() >= minimumCents && m_phase != Busy;
}

QString RechargeProvider::percentText() const
{
    return QString::number(percent()) + u'%';
}

QString RechargeProvider::gaugeLabel() const
{
    const QString label = m_texts->text(QStringLiteral("recharge.gauge.label"));
    if (!overcharged())
        return label;
    return label + QStringLiteral(" · ") + m_texts->text(QStringLiteral("recharge.gauge.super"));
}

QString RechargeProvider::gaugeTokensText() const
{
    return TokensProvider::format(gaugeTokens()) + u' ' + m_texts->text(QStringLiteral("recharge.tokens"));
}

QString RechargeProvider::customHint() const
{
    if (customValue() > 0)
        return TokensProvider::format(customTokens()) + u' ' + m_texts->text(QStringLiteral("recharge.tokens"));
    return m_texts->text(QStringLiteral("recharge.custom.hint"));
}

QString RechargeProvider::totalText() const
{
    const double euros = amountEuros();
    return euros > 0 ? euroText(euros, decimalPoint()) : QStringLiteral("—");
}

QString RechargeProvider::buttonLabel() const
{
    if (m_phase == Busy)
        return m_texts->text(m_busyLabelKey);
    const QString label = m_texts->text(QStringLiteral("recharge.cta"));
    const double euros = amountEuros();
    return euros > 0 ? label + QStringLiteral(" +") + euroText(euros, decimalPoint()) : label;
}

QChar RechargeProvider::decimalPoint() const
{
    return m_texts->language() == QLatin1String("es") ? u',' : u'.';
}

bool RechargeProvider::previewing() const
{
    return previewTokens() > 0;
}

QString RechargeProvider::previewText() const
{
    if (!previewing())
        return {};
    return m_texts->text(QStringLiteral("recharge.preview"), {{QStringLiteral("tokens"), TokensProvider::format(previewTokens())}});
}

QString RechargeProvider::noticeText() const
{
    const QString key = noticeKey();
    return key.isEmpty() ? QString() : m_texts->text(key);
}

QString RechargeProvider::balanceText() const
{
    return m_tokens->balanceText() + u' ' + m_texts->text(QStringLiteral("recharge.tokens"));
}

void RechargeProvider::setCustomText(const QString &text)
{
    if (m_phase == Busy || text == m_customText)
        return;
    m_customText = text;
    m_resultNotice.clear();
    mark(m_hovered, -1);
    emit changed();
}

void RechargeProvider::setCustomFocused(bool focused)
{
    if (focused == m_customFocused)
        return;
    m_customFocused = focused;
    emit changed();
}

void RechargeProvider::hover(int index)
{
    if (index < -1 || index >= m_packages->rowCount() || index == m_hovered)
        return;
    mark(index, m_selected);
    emit changed();
}

void RechargeProvider::unhover(int index)
{
    if (index != m_hovered)
        return;
    mark(-1, m_selected);
    emit changed();
}

void RechargeProvider::select(int index)
{
    if (m_phase == Busy || index < 0 || index >= m_packages->rowCount())
        return;
    m_customText.clear();
    m_resultNotice.clear();
    mark(m_hovered, index);
    emit changed();
}

QCoro::Task<> RechargeProvider::purchase()
{
    if (cents() < minimumCents || m_phase == Busy)
        co_return;
    QPointer<RechargeProvider> self(this);
    const int purchase = ++m_purchase;
    // Whether this purchase still owns the view's state: a sign-out abandons it.
    auto current = [&self, purchase] { return self && self->m_purchase == purchase; };

    const qint64 amount = cents();
    m_resultNotice.clear();
    m_confirmed = true;
    m_busyLabelKey = processingKey;
    setPhase(Busy);

    try {
        // The balance the service holds now, not the one last shown (it may be stale, or another
        // account's): only growth past it confirms this payment.
        const std::optional<double> startingBalance = co_await m_tokens->refresh();
        if (!current())
            co_return;
        if (!startingBalance)
            throw std::runtime_error("the balance could not be read before paying");
        const QString url = co_await m_client->paymentUrl(amount);
        if (!current())
            co_return;
        // A reply without a usable address is a failure to start the payment, not a cancellation.
        const QUrl address(url, QUrl::StrictMode);
        if (url.isEmpty() || !address.isValid() || address.isRelative())
            throw std::runtime_error("the service gave no usable payment address");
        const PaymentResult result = co_await m_payments->pay(address);
        if (!current())
            co_return;
        if (result == PaymentResult::Failed)
            throw std::runtime_error("the payment window could not be opened");
        if (result == PaymentResult::Elsewhere) {
            m_resultNotice = unconfirmedKey;
            setPhase(Idle);
            co_return;
        }

        m_busyLabelKey = confirmingKey;
        emit changed();
        bool grown = false;
        if (result == PaymentResult::Cancel) {
            // The window may have been closed after paying, or its page may have died: look
            // before telling the user nothing was charged.
            const std::optional<double> balance = co_await m_tokens->refresh();
            if (!current())
                co_return;
            grown = balance && *balance > *startingBalance;
            if (!grown) {
                // A payment made just before the window closed is credited a little later. The
                // view is free again meanwhile, saying only that nothing is confirmed, and it
                // keeps looking as long as after a reported success; a new purchase ends that.
                m_resultNotice = unconfirmedKey;
                setPhase(Idle);
                bool read = balance.has_value();
                for (int poll = 0; poll < confirmationPolls && !grown; ++poll) {
                    co_await QCoro::sleepFor(m_pollInterval);
                    if (!current())
                        co_return;
                    const std::optional<double> later = co_await m_tokens->refresh();
                    if (!current())
                        co_return;
                    read = read || later.has_value();
                    grown = later && *later > *startingBalance;
                }
                if (!grown) {
                    // Said only once the balance was seen unchanged, and only over our own notice.
                    if (read && m_resultNotice == unconfirmedKey) {
                        m_resultNotice = cancelledKey;
                        emit changed();
                    }
                    co_return;
                }
            }
        } else {
            // The service credits the payment when the payment site tells it, which may take a while.
            for (int poll = 0; poll <= confirmationPolls; ++poll) {
                const std::optional<double> balance = co_await m_tokens->refresh();
                if (!current())
                    co_return;
                grown = balance && *balance > *startingBalance;
                if (grown || poll == confirmationPolls)
                    break;
                co_await QCoro::sleepFor(m_pollInterval);
                if (!current())
                    co_return;
            }
        }
        m_confirmed = grown;
        m_customText.clear();
        mark(-1, -1);
        setPhase(Success);
    } catch (const std::exception &error) {
        if (!current())
            co_return; // the page went away and took the request with it, or the purchase was dropped
        qCWarning(lcAccount).noquote() << "[zorv] recharge failed:" << QString::fromUtf8(error.what());
        m_resultNotice = errorKey;
        setPhase(Idle);
    }
}

void RechargeProvider::done()
{
    if (m_phase != Success)
        return;
    startAfresh();
}

void RechargeProvider::show()
{
    m_tokens->refreshLater();
}

void RechargeProvider::hide()
{
    if (m_phase != Busy) {
        startAfresh();
        return;
    }
    // A purchase under way goes on (its window is still open and may take money); its outcome
    // shows when the view is back.
    m_customFocused = false;
    mark(-1, m_selected);
    emit changed();
}

void RechargeProvider::abandon()
{
    ++m_purchase;
    startAfresh();
}

void RechargeProvider::startAfresh()
{
    m_customText.clear();
    m_customFocused = false;
    m_resultNotice.clear();
    m_confirmed = true;
    m_busyLabelKey = processingKey;
    mark(-1, -1);
    setPhase(Idle);
    emit changed();
}

void RechargeProvider::mark(int hovered, int selected)
{
    m_hovered = hovered;
    m_selected = selected;
    m_packages->setMarked(hovered, selected);
}

void RechargeProvider::setPhase(Phase phase)
{
    m_phase = phase;
    emit changed();
}

} // namespace zorv
