#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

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
    TokensProvider(AgentServiceClient *client, Preferences *preferences, QObject *parent = nullptr);

    // Shows the stored balance, then refreshes it.
    void start();

    double balance() const { return m_balance; }
    QString balanceText() const { return format(m_balance); }
    bool ready() const { return m_ready; }

    // The new balance, or nullopt when it could not be read (the old one stays).
    QCoro::Task<std::optional<double>> refresh();
    Q_INVOKABLE void refreshLater() { refresh(); }

    // Whole tokens, never below 0, grouped with "." as in Spanish whatever the language.
    Q_INVOKABLE static QString format(double tokens);

signals:
    void balanceChanged();
    void readyChanged();

private:
    void setBalance(double balance);

    AgentServiceClient *m_client;
    Preferences *m_preferences;
    double m_balance = 0;
    bool m_ready = false;
};

} // namespace zorv
