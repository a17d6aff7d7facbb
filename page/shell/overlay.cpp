#include "overlay.h"

#include "navigation.h"

namespace zorv {

Overlay::Overlay(Navigation *navigation, StartupGate *startup, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_startup(startup)
{
    connect(m_navigation, &Navigation::changed, this, &Overlay::hintChanged);
}

bool Overlay::hintVisible() const
{
    if (call(m_hooks.tutorialWelcome))
        return false;
    if (call(m_hooks.tutorialActive))
        return m_navigation->canGoBack();
    return true;
}

bool Overlay::closeVisible() const
{
    return !call(m_hooks.tutorialActive);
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
