#include "focusreturn.h"

#include <QQuickWindow>

namespace zorv {

void FocusReturn::setFallback(QQuickItem *fallback)
{
    if (fallback == m_fallback)
        return;
    m_fallback = fallback;
    emit fallbackChanged();
}

void FocusReturn::remember(QQuickWindow *window)
{
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    // The window's content item is where a closed popup leaves the focus: not a place to return to.
    m_opener = focused && focused != window->contentItem() ? focused : nullptr;
}

bool FocusReturn::canTake(const QQuickItem *item)
{
    return item && item->window() && item->isVisible() && item->isEnabled();
}

QQuickItem *FocusReturn::target() const
{
    if (canTake(m_opener))
        return m_opener;
    return canTake(m_fallback) ? m_fallback.data() : nullptr;
}

void FocusReturn::restore()
{
    QQuickItem *item = target();
    m_opener = nullptr;
    if (item)
        item->forceActiveFocus(Qt::PopupFocusReason);
}

} // namespace zorv
