#include "tokensprovider.h"

#include "agentserviceclient.h"
#include "json.h"
#include "preferences.h"

#include <QPointer>

#include <cmath>

namespace zorv {

TokensProvider::TokensProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent,
                               std::chrono::milliseconds readLimit)
    : QObject(parent), m_client(client), m_preferences(preferences), m_readLimit(readLimit)
{
}

QString TokensProvider::format(double tokens)
{
    const double whole = std::isfinite(tokens) ? std::max(0.0, std::round(tokens)) : 0.0;
    QString digits = QString::number(qint64(whole));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return digits;
}

void TokensProvider::start()
{
    if (const auto stored = m_preferences->get(QStringLiteral("tokens.balance")); stored && stored->is_number()) {
        const double value = stored->to_number<double>();
        if (std::isfinite(value))
            setBalance(value);
    }
    firstRefresh();
}

QCoro::Task<> TokensProvider::firstRefresh()
{
    QPointer<TokensProvider> self(this);
    co_await refresh();
    if (self && !m_ready) {
        m_ready = true;
        emit readyChanged();
    }
}

QCoro::Task<std::optional<double>> TokensProvider::refresh()
{
    QPointer<TokensProvider> self(this);
    const int serial = ++m_refreshes;
    auto *deadline = AbortSignal::after(m_readLimit, this);
    std::optional<double> tokens;
    try {
        tokens = co_await m_client->tokens(deadline);
    } catch (const std::exception &) {
        // A failed read (or a reply without a balance) keeps the last known balance.
    }
    if (!self)
        co_return std::nullopt;
    deadline->deleteLater();
    if (!tokens)
        co_return std::nullopt;
    if (serial > m_applied) {
        m_applied = serial;
        setBalance(*tokens);
        m_preferences->set(QStringLiteral("tokens.balance"), json::number(*tokens));
    }
    co_return tokens;
}

void TokensProvider::setBalance(double balance)
{
    if (balance == m_balance)
        return;
    m_balance = balance;
    emit balanceChanged();
}

} // namespace zorv
