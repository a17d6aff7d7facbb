#include "overlay.h"

#include "navigation.h"
#include "startupgate.h"
#include "tutorialprovider.h"
#include "updatesprovider.h"

namespace zorv {

Overlay::Overlay(Navigation *navigation, StartupGate *startup, UpdatesProvider *updates, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_startup(startup), m_updates(updates)
{
    connect(m_navigation, &Navigation::changed, this, &Overlay::hintChanged);
    if (m_startup)
        connect(m_startup, &StartupGate::readyChanged, this, &Overlay::hintChanged);
}

bool Overlay::ready() const
{
    return !m_startup || m_startup->ready();
}

void Overlay::setTutorial(TutorialProvider *tutorial)
{
    m_tutorial = tutorial;
    connect(tutorial, &TutorialProvider::phaseChanged, this, &Overlay::hintChanged);
    emit hintChanged();
}

bool Overlay::hintVisible() const
{
    // The welcome of the tutorial stands alone.
    return ready() && !(m_tutorial && m_tutorial->phase() == TutorialProvider::Welcome);
}

bool Overlay::closeVisible() const
{
    return ready() && !(m_tutorial && m_tutorial->active());
}

bool Overlay::cancelVisible() const
{
    return ready() && m_navigation->view() == Navigation::NewAgent;
}

void Overlay::goBack()
{
    if (m_stepBack && m_stepBack())
        return;
    m_navigation->back();
}

void Overlay::handleEscape()
{
    // An update offer on screen takes Escape (it stays open during the hand-off, and nothing else
    // happens). A dialog opened with no version to offer shows nothing: it is closed on the way and
    // Escape does what it would do without it.
    if (m_updates && m_updates->dialogOpen()) {
        const bool shown = m_updates->offerShown();
        m_updates->closeDialog();
        if (shown)
            return;
    }
    // The report of a failed update is the dialog too, once the application shows.
    if (m_updates && !m_updates->failure().isEmpty() && (!m_startup || m_startup->ready())) {
        m_updates->dismissFailure();
        return;
    }
    if (m_navigation->canGoBack()) {
        goBack();
        return;
    }
    if (m_tutorial && m_tutorial->active())
        return;
    collapse();
}

void Overlay::collapse()
{
    emit collapseRequested();
}

} // namespace zorv
