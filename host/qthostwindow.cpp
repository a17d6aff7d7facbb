#include "qthostwindow.h"

#include "platform/windowplatform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickView>
#include <QScreen>
#include <qpa/qplatformscreen.h>

namespace zorv {
namespace {

// The screen's top-left corner in physical pixels, as the window system places it.
QPoint nativeOrigin(const QScreen *screen)
{
    return screen->handle() ? screen->handle()->geometry().topLeft() : screen->geometry().topLeft();
}

const QScreen *screenAtPhysical(QPoint physical)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->handle() && screen->handle()->geometry().contains(physical))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

QtHostWindow::QtHostWindow(QString label, QQuickView *view, WindowPlatform *platform, QObject *parent)
    : HostWindow(parent), m_label(std::move(label)), m_view(view), m_platform(platform)
{
    m_onTop = m_view->flags().testFlag(Qt::WindowStaysOnTopHint);
    connect(m_view, &QWindow::activeChanged, this, [this] { emit focusChanged(m_view->isActive()); });
    connect(m_view, &QWindow::visibleChanged, this, &HostWindow::visibleChanged);
    auto reportMove = [this] { emit moved(outerPosition()); };
    connect(m_view, &QWindow::xChanged, this, reportMove);
    connect(m_view, &QWindow::yChanged, this, reportMove);
}

QPoint QtHostWindow::toPhysical(QPoint logical, const QScreen *screen)
{
    if (!screen)
        return logical;
    const QPoint offset = logical - screen->geometry().topLeft();
    return nativeOrigin(screen) + (QPointF(offset) * screen->devicePixelRatio()).toPoint();
}

QPoint QtHostWindow::toLogical(QPoint physical, const QScreen *screen)
{
    if (!screen)
        return physical;
    const QPoint offset = physical - nativeOrigin(screen);
    return screen->geometry().topLeft() + (QPointF(offset) / screen->devicePixelRatio()).toPoint();
}

Monitor QtHostWindow::monitorOf(const QScreen *screen)
{
    const double scale = screen->devicePixelRatio();
    const QSize physicalSize = screen->handle() ? screen->handle()->geometry().size()
                                                : (QSizeF(screen->size()) * scale).toSize();
    return {nativeOrigin(screen), physicalSize, scale};
}

QPoint QtHostWindow::outerPosition() const
{
    return toPhysical(m_view->framePosition(), m_view->screen());
}

QSize QtHostWindow::outerSize() const
{
    return (QSizeF(m_view->frameGeometry().size()) * m_view->devicePixelRatio()).toSize();
}

bool QtHostWindow::isVisible() const
{
    return m_view->isVisible();
}

bool QtHostWindow::isMinimized() const
{
    return m_view->windowStates().testFlag(Qt::WindowMinimized);
}

bool QtHostWindow::isFocused() const
{
    return m_view->isActive();
}

void QtHostWindow::setPosition(QPoint physical)
{
    const QScreen *screen = screenAtPhysical(physical);
    m_view->setFramePosition(toLogical(physical, screen));
}

void QtHostWindow::setSize(QSize physical)
{
    const QSize logical = (QSizeF(physical) / m_view->devicePixelRatio()).toSize();
    // The windows are not resizable by the user: the page is the only one that sizes them.
    m_view->setMinimumSize(logical);
    m_view->setMaximumSize(logical);
    m_view->resize(logical);
}

void QtHostWindow::show()
{
    if (m_view->isVisible())
        return;
    if (m_view->flags().testFlag(Qt::WindowStaysOnTopHint) != m_onTop)
        m_view->setFlag(Qt::WindowStaysOnTopHint, m_onTop);
    // Given to the hidden window, which carries it into its map (where a window manager reads
    // it), so a window that skips the taskbar never flashes a button there.
    const WId native = m_view->winId();
    m_platform->setSkipTaskbar(m_view, m_skipTaskbar);
    m_view->show();
    // A changed stacking flag makes Qt build a new native window as it shows it: that one is
    // told once it exists.
    if (m_view->winId() != native)
        m_platform->setSkipTaskbar(m_view, m_skipTaskbar);
    else
        m_platform->announceSkipTaskbar(m_view, m_skipTaskbar);
}

void QtHostWindow::hide()
{
    m_view->hide();
}

void QtHostWindow::setFocus()
{
    m_view->raise();
    m_view->requestActivate();
}

void QtHostWindow::setSkipTaskbar(bool skip)
{
    m_skipTaskbar = skip;
    m_platform->setSkipTaskbar(m_view, skip);
}

void QtHostWindow::setAlwaysOnTop(bool onTop)
{
    m_onTop = onTop;
    // A hidden window takes the state at its next show; changing the flag now would make Qt
    // build a new native window then, even for a change that went there and back.
    if (!m_view->isVisible())
        return;
    // A shown window changes in place where the platform can; its Qt flag is brought in line
    // before the next show, so a state that only went there and back (the raise on focus) never
    // re-creates the native window. Elsewhere the flag itself is the switch.
    if (!m_platform->setStaysOnTop(m_view, onTop)) {
        m_view->setFlag(Qt::WindowStaysOnTopHint, onTop);
        // Windows rebuilds the native style from the Qt flags, dropping the taskbar setting.
        m_platform->setSkipTaskbar(m_view, m_skipTaskbar);
    }
    // Also restack now: without a window manager (or with one that ignores the hint for an
    // already mapped window) the flag alone would not bring the window above the others.
    if (onTop && m_view->isVisible())
        m_view->raise();
}

void QtHostWindow::unminimize()
{
    m_view->setWindowStates(m_view->windowStates() & ~Qt::WindowMinimized);
}

void QtHostWindow::startDragging()
{
    if (m_view->startSystemMove())
        return;
    m_followingPointer = true;
    m_grabOffset = QCursor::pos(m_view->screen()) - m_view->framePosition();
    m_view->installEventFilter(this);
}

bool QtHostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && m_followingPointer) {
        if (event->type() == QEvent::MouseMove) {
            m_view->setFramePosition(QCursor::pos(m_view->screen()) - m_grabOffset);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_followingPointer = false;
            m_view->removeEventFilter(this);
        }
    }
    return HostWindow::eventFilter(watched, event);
}

std::optional<Monitor> QtHostWindow::currentMonitor() const
{
    if (const QScreen *screen = m_view->screen())
        return monitorOf(screen);
    return std::nullopt;
}

std::optional<Monitor> QtHostWindow::primaryMonitor() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return monitorOf(screen);
    return std::nullopt;
}

} // namespace zorv
