#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The overlay's current view, where Back leads and which way the screen transition moves.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(int transitionKey READ transitionKey NOTIFY changed)
    Q_PROPERTY(Direction transitionDirection READ transitionDirection NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(QVariantList screens READ screens NOTIFY screensChanged)
public:
    // The overlay's views. Their names ("main", "mcpInstall", ...) are these keys with a lower-case
    // first letter.
    enum View { Main, Customize, NewAgent, AgentEditor, Workshop, Mcp, Plugins, McpInstall, Account, Recharge,
                Settings, ImageEditor, News };
    Q_ENUM(View)
    enum Direction { Down, Up };
    Q_ENUM(Direction)

    explicit Navigation(QObject *parent = nullptr);

    View view() const { return viewNamed(m_view).value_or(Main); }
    QString viewName() const { return m_view; }
    int transitionKey() const { return m_key; }
    Direction transitionDirection() const { return m_direction == u"up" ? Up : Down; }
    QString directionName() const { return m_direction; }
    QString caller() const { return m_caller; }
    bool canGoBack() const { return !backTarget().isEmpty(); }

    Q_INVOKABLE void navigate(zorv::Navigation::View to) { navigate(nameOf(to)); }
    // Moves to a view by name. returnTo, when given, is where a caller-relative view goes back to.
    void navigate(const QString &to, const QString &returnTo = {});
    Q_INVOKABLE void back();
    // Back to "main" without a transition (sign-out, end of the tutorial).
    Q_INVOKABLE void resetSilent();

    static bool isView(const QString &name);
    static QString parentOf(const QString &view);
    static QString nameOf(View view);
    static std::optional<View> viewNamed(const QString &name);

    // Views whose screen came later than the overlay's own (the recharge view arrives with the
    // payments) register here when they join; an entry that leads to one of them is offered only
    // once it has.
    QVariantList screens() const;
    void addScreen(View view);

signals:
    void changed();
    void screensChanged();

private:
    QString backTarget() const;

    QString m_view = QStringLiteral("main");
    int m_key = 0;
    QString m_direction = QStringLiteral("down");
    QString m_caller;
    QList<View> m_screens;
};

} // namespace zorv
