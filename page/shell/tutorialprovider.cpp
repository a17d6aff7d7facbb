#include "tutorialprovider.h"

#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "navigation.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace zorv {

TutorialProvider::TutorialProvider(AuthProvider *auth, AgentsProvider *agents, Navigation *navigation,
                                   HandOff handOff, QObject *parent)
    : QObject(parent), m_auth(auth), m_agents(agents), m_navigation(navigation), m_handOff(std::move(handOff))
{
    connect(auth, &AuthProvider::statusChanged, this, &TutorialProvider::accountChanged);
    connect(agents->agents(), &Catalogue::statusChanged, this, &TutorialProvider::checkAutomaticStart);
    connect(agents->agents(), &Catalogue::countChanged, this, &TutorialProvider::checkAutomaticStart);
    connect(navigation, &Navigation::changed, this, [this] {
        if (m_navigation && m_navigation->view() == Navigation::Customize)
            enterGuided();
    });
    checkAutomaticStart();
}

double TutorialProvider::sweepRadius(QPointF origin, QSizeF size)
{
    double farthest = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(0, size.height()),
                                 QPointF(size.width(), size.height())})
        farthest = std::max(farthest, std::hypot(corner.x() - origin.x(), corner.y() - origin.y()));
    return farthest + sweepOvershoot;
}

void TutorialProvider::setReducedMotion(bool reducedMotion)
{
    if (reducedMotion == m_reducedMotion)
        return;
    m_reducedMotion = reducedMotion;
    emit reducedMotionChanged();
}

void TutorialProvider::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    // Wherever the tutorial ended, the overlay starts over from the home view.
    if (phase == Off && m_navigation)
        m_navigation->resetSilent();
}

void TutorialProvider::accountChanged()
{
    if (m_auth && m_auth->loggedInLayout()) {
        checkAutomaticStart();
        return;
    }
    // The account is gone: so is its tutorial, at once and without the hand-off. The next
    // account gets the automatic rule afresh.
    ++m_generation;
    m_handingOff = false;
    const bool hadOrigins = m_revealOrigin || m_collapseOrigin;
    m_revealOrigin.reset();
    m_collapseOrigin.reset();
    m_collapsePoint.reset();
    if (hadOrigins)
        emit originsChanged();
    if (m_started) {
        m_started = false;
        emit startedChanged();
    }
    setPhase(Off);
}

void TutorialProvider::checkAutomaticStart()
{
    if (m_started || !m_auth || !m_auth->loggedInLayout() || !m_agents)
        return;
    const Catalogue *agents = m_agents->agents();
    if (agents->status() != Catalogue::Ready || agents->count() > 0)
        return;
    m_started = true;
    emit startedChanged();
    setPhase(Welcome);
}

void TutorialProvider::startTutorial()
{
    m_handingOff = false;
    ++m_generation;
    if (!m_started) {
        m_started = true;
        emit startedChanged();
    }
    m_revealOrigin.reset();
    m_collapseOrigin.reset();
    m_collapsePoint.reset();
    emit originsChanged();
    setPhase(Welcome);
}

void TutorialProvider::beginReveal(QPointF point)
{
    m_revealOrigin = point;
    emit originsChanged();
    if (m_phase == Welcome)
        setPhase(RevealHome);
}

void TutorialProvider::endReveal()
{
    if (!m_revealOrigin)
        return;
    m_revealOrigin.reset();
    emit originsChanged();
}

void TutorialProvider::enterGuided()
{
    if (m_phase == RevealHome)
        setPhase(Guided);
}

void TutorialProvider::finishTutorial(QPointF point)
{
    m_collapsePoint = point;
    m_collapseOrigin = point;
    emit originsChanged();
}

void TutorialProvider::completeCollapse()
{
    // No origin: the sweep belonged to a tutorial that a sign-out or a new start ended.
    if (m_collapseOrigin)
        runCollapse();
}

QCoro::Task<> TutorialProvider::runCollapse()
{
    if (m_handingOff)
        co_return;
    QPointer<TutorialProvider> self(this);
    const int generation = m_generation;
    m_handingOff = true;
    const std::optional<QPointF> point = m_collapsePoint;
    if (m_handOff) {
        // The hand-off logs its own failures; the tutorial ends all the same.
        try {
            co_await m_handOff(point);
        } catch (...) {
        }
    }
    if (!self || m_generation != generation)
        co_return;
    m_handingOff = false;
    m_collapsePoint.reset();
    m_revealOrigin.reset();
    m_collapseOrigin.reset();
    emit originsChanged();
    setPhase(Off);
}

} // namespace zorv
