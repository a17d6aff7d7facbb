#include "overlay.h"

#include "navigation.h"
#include "startupgate.h"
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

bool Overlay::hintVisible() const
{
    return ready();
}

bool Overlay::closeVisible() const
{
    return ready();
}

void Overlay::goBack()
{
    m_navigation->back();
}

void Overlay::handleEscape()
{
    // An open update dialog takes Escape (the offer stays open during the hand-off, and nothing else happens).
    if (m_updates && m_updates->dialogOpen()) {
        m_updates->closeDialog();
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
    collapse();
}

void Overlay::collapse()
{
    emit collapseRequested();
}

} // namespace zorv
