#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class AuthProvider;

// The e-mail verification screen: resending the e-mail with a 30-second cool-down. Leaving the
// screen (the status moves on from "unverified") forgets the notice, the cool-down and a resend
// still out, so the next account starts afresh.
class Verification : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(int cooldown READ cooldown NOTIFY changed)
    Q_PROPERTY(Notice notice READ notice NOTIFY changed)
public:
    // The line under the buttons after a resend.
    enum Notice { NoNotice, Sent, Failed };
    Q_ENUM(Notice)

    static constexpr int cooldownSeconds = 30;

    explicit Verification(AuthProvider *auth, QObject *parent = nullptr);

    bool sending() const { return m_sending; }
    int cooldown() const { return m_cooldown; }
    Notice notice() const { return m_notice; }

    Q_INVOKABLE void resend();
    Q_INVOKABLE void otherAccount();

signals:
    void changed();

private:
    void reset();
    QCoro::Task<> send(int visit);

    AuthProvider *m_auth;
    bool m_sending = false;
    int m_cooldown = 0;
    Notice m_notice = NoNotice;
    QTimer m_tick;
    int m_visit = 0; // grows each time the screen is left: a resend answered later is dropped
};

} // namespace zorv
