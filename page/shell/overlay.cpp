#include "overlay.h"

#include "navigation.h"
#include "startupgate.h"

namespace zorv {

Overlay::Overlay(Navigation *navigation, StartupGate *startup, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_startup(startup)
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
    if (!ready())
        return false;
    if (call(m_hooks.tutorialWelcome))
        return false;
    if (call(m_hooks.tutorialActive))
        return m_navigation->canGoBack();
    return true;
}

bool Overlay::closeVisible() const
{
    return ready() && !call(m_hooks.tutorialActive);
}

void Overlay::goBack()
{
    const QString view = m_navigation->view();
    if (view == u"imageEditor" && call(m_hooks.imageEditorUp))
        return;
    if (view == u"newAgent" && call(m_hooks.wizardBack))
        return;
    m_navigation->back();
}

void Overlay::handleEscape()
{
    if (call(m_hooks.closeUpdateDialog) || call(m_hooks.closeAccountPopover))
        return;
    const QString view = m_navigation->view();
    if (view == u"imageEditor" || view == u"newAgent" || m_navigation->canGoBack()) {
        goBack();
        return;
    }
    if (call(m_hooks.tutorialActive))
        return;
    collapse();
}

void Overlay::collapse()
{
    emit collapseRequested();
}

} // namespace zorv
