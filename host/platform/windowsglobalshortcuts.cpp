// Windows: one RegisterHotKey registration; presses arrive as WM_HOTKEY (there are no releases).
#include "globalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>

#include <windows.h>

namespace zorv {

std::unique_ptr<GlobalShortcuts> createWindowsGlobalShortcuts();

namespace {

UINT virtualKeyOf(const QString &key)
{
    static const QHash<QString, UINT> named{
        {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"ArrowUp", VK_UP}, {"ArrowDown", VK_DOWN},
        {"ArrowLeft", VK_LEFT}, {"ArrowRight", VK_RIGHT}, {"Space", VK_SPACE}, {"Escape", VK_ESCAPE},
        {"Enter", VK_RETURN}, {"Tab", VK_TAB}, {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
        {"Insert", VK_INSERT}, {"Home", VK_HOME}, {"End", VK_END}, {"CapsLock", VK_CAPITAL},
        {"Backquote", VK_OEM_3}, {"Minus", VK_OEM_MINUS}, {"Equal", VK_OEM_PLUS}, {"BracketLeft", VK_OEM_4},
        {"BracketRight", VK_OEM_6}, {"Backslash", VK_OEM_5}, {"Semicolon", VK_OEM_1}, {"Quote", VK_OEM_7},
        {"Comma", VK_OEM_COMMA}, {"Period", VK_OEM_PERIOD}, {"Slash", VK_OEM_2}, {"Pause", VK_PAUSE},
        {"ScrollLock", VK_SCROLL}, {"PrintScreen", VK_SNAPSHOT}, {"NumLock", VK_NUMLOCK},
        {"NumpadAdd", VK_ADD}, {"NumpadSubtract", VK_SUBTRACT}, {"NumpadMultiply", VK_MULTIPLY},
        {"NumpadDivide", VK_DIVIDE}, {"NumpadDecimal", VK_DECIMAL}, {"NumpadEnter", VK_RETURN}};
    if (auto it = named.constFind(key); it != named.constEnd())
        return *it;
    if (key.startsWith(u"Key") && key.size() == 4)
        return key.at(3).unicode();
    if (key.startsWith(u"Digit") && key.size() == 6)
        return key.at(5).unicode();
    if (key.startsWith(u"Numpad") && key.size() == 7)
        return VK_NUMPAD0 + (key.at(6).unicode() - '0');
    if (key.startsWith(u'F'))
        return VK_F1 + key.mid(1).toUInt() - 1;
    return 0;
}

class WindowsGlobalShortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter {
public:
    WindowsGlobalShortcuts() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~WindowsGlobalShortcuts() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        unregisterAll();
    }

    QString registerShortcut(const Shortcut &shortcut) override
    {
        UINT modifiers = MOD_NOREPEAT;
        if (shortcut.control)
            modifiers |= MOD_CONTROL;
        if (shortcut.alt)
            modifiers |= MOD_ALT;
        if (shortcut.shift)
            modifiers |= MOD_SHIFT;
        if (shortcut.super)
            modifiers |= MOD_WIN;
        if (!RegisterHotKey(nullptr, hotKeyId, modifiers, virtualKeyOf(shortcut.key)))
            return QStringLiteral("the shortcut is already taken by another program");
        m_registered = true;
        return {};
    }

    void unregisterAll() override
    {
        if (m_registered)
            UnregisterHotKey(nullptr, hotKeyId);
        m_registered = false;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (eventType == "windows_generic_MSG" && msg->message == WM_HOTKEY && msg->wParam == hotKeyId) {
            emit pressed();
            return true;
        }
        return false;
    }

private:
    static constexpr int hotKeyId = 0x5A01;
    bool m_registered = false;
};

} // namespace

std::unique_ptr<GlobalShortcuts> createWindowsGlobalShortcuts()
{
    return std::make_unique<WindowsGlobalShortcuts>();
}

} // namespace zorv
