#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The overlay's current view, where Back leads and which way the screen transition moves.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(int transitionKey READ transitionKey NOTIFY changed)
    Q_PROPERTY(QString transitionDirection READ transitionDirection NOTIFY changed)
    Q_PROPERTY(QString caller READ caller NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(QStringList screens READ screens NOTIFY screensChanged)
public:
    explicit Navigation(QObject *parent = nullptr);

    QString view() const { return m_view; }
    int transitionKey() const { return m_key; }
    QString transitionDirection() const { return m_direction; }
    QString caller() const { return m_caller; }
    bool canGoBack() const { return !backTarget().isEmpty(); }

    // Moves to a view. returnTo, when given, is where a caller-relative view goes back to.
    Q_INVOKABLE void navigate(const QString &to, const QString &returnTo = {});
    Q_INVOKABLE void back();
    // Back to "main" without a transition (sign-out, end of the tutorial).
    Q_INVOKABLE void resetSilent();

    static bool isView(const QString &name);
    static QString parentOf(const QString &view);

    // Views whose screen came later than the overlay's own (the recharge view arrives with the
    // payments) register here when they join; an entry that leads to one of them is offered only
    // once it has.
    QStringList screens() const { return m_screens; }
    void addScreen(const QString &view);

signals:
    void changed();
    void screensChanged();

private:
    QString backTarget() const;

    QString m_view = QStringLiteral("main");
    int m_key = 0;
    QString m_direction = QStringLiteral("down");
    QString m_caller;
    QStringList m_screens;
};

} // namespace zorv
