#include "globalshortcut.h"

#include <QGuiApplication>

namespace zorv {

#ifdef Q_OS_WIN
std::unique_ptr<GlobalShortcuts> createWindowsGlobalShortcuts();
#elif defined(ZORV_HAVE_X11_SHORTCUTS)
std::unique_ptr<GlobalShortcuts> createX11GlobalShortcuts();
#endif

namespace {

// Where no backend exists (Wayland without X11, offscreen) every registration is refused.
class UnsupportedGlobalShortcuts final : public GlobalShortcuts {
public:
    QString registerShortcut(const Shortcut &) override
    {
        return QStringLiteral("global shortcuts are not supported on the \"%1\" window system")
            .arg(QGuiApplication::platformName());
    }
    void unregisterAll() override {}
};

} // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::create()
{
#ifdef Q_OS_WIN
    return createWindowsGlobalShortcuts();
#else
#ifdef ZORV_HAVE_X11_SHORTCUTS
    if (auto x11 = createX11GlobalShortcuts())
        return x11;
#endif
    return std::make_unique<UnsupportedGlobalShortcuts>();
#endif
}

} // namespace zorv
