#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorv {

class AgentsProvider;
class AuthProvider;
class Navigation;

// The first-run tutorial of the overlay page: a user who signs in without agents is welcomed,
// shown the way to Customize with a circular reveal, walked through the new-agent wizard, and
// at the end the overlay folds into the widget. The screens involved read the phase and change
// their look; the sweeps themselves are the overlay's.
class TutorialProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool active READ active NOTIFY phaseChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(bool hasRevealOrigin READ hasRevealOrigin NOTIFY originsChanged)
    Q_PROPERTY(QPointF revealOrigin READ revealOrigin NOTIFY originsChanged)
    Q_PROPERTY(bool hasCollapseOrigin READ hasCollapseOrigin NOTIFY originsChanged)
    Q_PROPERTY(QPointF collapseOrigin READ collapseOrigin NOTIFY originsChanged)
    Q_PROPERTY(int revealDuration READ revealDurationMs CONSTANT)
    Q_PROPERTY(int collapseDuration READ collapseDurationMs CONSTANT)
    Q_PROPERTY(int particleCount READ particles CONSTANT)
    // The system asks for less motion: the sweeps go without their particles.
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
public:
    enum Phase { Off, Welcome, RevealHome, Guided };
    Q_ENUM(Phase)

    // The end of the closing sweep: the overlay hands over to the widget, which starts where the
    // sweep ended (none: its own default place).
    using HandOff = std::function<QCoro::Task<>(std::optional<QPointF> origin)>;

    // The durations and curves of the two sweeps, and the extra reach beyond the farthest corner.
    static constexpr int revealDuration = 860;
    static constexpr int collapseDuration = 820;
    static constexpr int sweepOvershoot = 190;
    static constexpr int particleCount = 88;

    TutorialProvider(AuthProvider *auth, AgentsProvider *agents, Navigation *navigation, HandOff handOff,
                     QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    bool active() const { return m_phase != Off; }
    bool started() const { return m_started; }
    bool hasRevealOrigin() const { return m_revealOrigin.has_value(); }
    QPointF revealOrigin() const { return m_revealOrigin.value_or(QPointF()); }
    bool hasCollapseOrigin() const { return m_collapseOrigin.has_value(); }
    QPointF collapseOrigin() const { return m_collapseOrigin.value_or(QPointF()); }

    int revealDurationMs() const { return revealDuration; }
    int collapseDurationMs() const { return collapseDuration; }
    int particles() const { return particleCount; }
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reducedMotion);

    // The radius that covers a window of `size` from `origin`, with the overshoot.
    static double sweepRadius(QPointF origin, QSizeF size);
    Q_INVOKABLE double radiusFor(QPointF origin, QSizeF size) const { return sweepRadius(origin, size); }

    Q_INVOKABLE void startTutorial();
    Q_INVOKABLE void beginReveal(QPointF point);
    Q_INVOKABLE void endReveal();
    Q_INVOKABLE void enterGuided();
    Q_INVOKABLE void finishTutorial(QPointF point);
    // The overlay's closing sweep ended: hands off, unless the tutorial has ended meanwhile.
    Q_INVOKABLE void completeCollapse();
    QCoro::Task<> runCollapse();

signals:
    void phaseChanged();
    void startedChanged();
    void originsChanged();
    void reducedMotionChanged();

private:
    void setPhase(Phase phase);
    void checkAutomaticStart();
    void accountChanged();

    QPointer<AuthProvider> m_auth;
    QPointer<AgentsProvider> m_agents;
    QPointer<Navigation> m_navigation;
    HandOff m_handOff;
    Phase m_phase = Off;
    bool m_started = false;
    std::optional<QPointF> m_revealOrigin;
    std::optional<QPointF> m_collapseOrigin;
    std::optional<QPointF> m_collapsePoint; // where the widget starts its glide
    bool m_handingOff = false;
    bool m_reducedMotion = false;
    int m_generation = 0; // grows when the account goes: a hand-off from before it does nothing
};

} // namespace zorv
