#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace zorv {

class AgentServiceClient;
class Preferences;

// The token balance: the last one known at once, fresh on request.
class TokensProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(double balance READ balance NOTIFY balanceChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    TokensProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent = nullptr,
                   std::chrono::milliseconds readLimit = std::chrono::seconds(10));

    // Shows the stored balance, then refreshes it.
    void start();

    double balance() const { return m_balance; }
    QString balanceText() const { return format(m_balance); }
    bool ready() const { return m_ready; }

    // The new balance, or nullopt when it could not be read (the old one stays). A read the
    // service leaves unanswered for readLimit counts as failed; of overlapping refreshes, a
    // reply older than the balance already shown is not applied.
    QCoro::Task<std::optional<double>> refresh();
    Q_INVOKABLE void refreshLater() { refresh(); }

    // Whole tokens, never below 0, grouped with "." as in Spanish whatever the language.
    Q_INVOKABLE static QString format(double tokens);

signals:
    void balanceChanged();
    void readyChanged();

private:
    void setBalance(double balance);
    QCoro::Task<> firstRefresh();

    AgentServiceClient *m_client;
    Preferences *m_preferences;
    std::chrono::milliseconds m_readLimit;
    double m_balance = 0;
    bool m_ready = false;
    int m_refreshes = 0; // refreshes started
    int m_applied = 0;   // the latest refresh whose balance was applied
};

} // namespace zorv
