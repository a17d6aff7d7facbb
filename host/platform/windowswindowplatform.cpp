// Windows: the taskbar button follows the extended window style; ITaskbarList updates a shown window.
#include "windowplatform.h"

#include <QWindow>

#include <windows.h>

#include <shobjidl.h>

namespace zorv {

std::unique_ptr<WindowPlatform> createWindowsWindowPlatform();

namespace {

class WindowsWindowPlatform final : public WindowPlatform {
public:
    WindowsWindowPlatform()
    {
        // Qt has usually set up OLE on this thread already: then the call only adds a reference
        // (S_FALSE, to be balanced like S_OK) or reports another apartment model
        // (RPC_E_CHANGED_MODE, not to be balanced). COM is usable in all three cases.
        const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_comInitialised = SUCCEEDED(init);
        if (!m_comInitialised && init != RPC_E_CHANGED_MODE)
            return;
        ITaskbarList *taskbar = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                    reinterpret_cast<void **>(&taskbar))))
            return;
        if (SUCCEEDED(taskbar->HrInit()))
            m_taskbar = taskbar;
        else
            taskbar->Release();
    }

    ~WindowsWindowPlatform() override
    {
        if (m_taskbar)
            m_taskbar->Release();
        if (m_comInitialised)
            CoUninitialize();
    }

    WindowsWindowPlatform(const WindowsWindowPlatform &) = delete;
    WindowsWindowPlatform &operator=(const WindowsWindowPlatform &) = delete;

    void setSkipTaskbar(QWindow *window, bool skip) override
    {
        const auto hwnd = reinterpret_cast<HWND>(window->winId());
        // A tool window gets no button; an app window always gets one, even when owned.
        const LONG_PTR oldStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        const LONG_PTR newStyle = skip ? (oldStyle | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW)
                                       : (oldStyle & ~LONG_PTR(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
        if (newStyle != oldStyle) {
            SetWindowLongPtrW(hwnd, GWL_EXSTYLE, newStyle);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The shell reads the style only when a window is shown, so a shown window's button is
        // added or removed here. A hidden one has none, and must not be given one.
        if (m_taskbar && IsWindowVisible(hwnd)) {
            if (skip)
                m_taskbar->DeleteTab(hwnd);
            else
                m_taskbar->AddTab(hwnd);
        }
    }

    // Qt changes the topmost state of a live window in place here.
    bool setStaysOnTop(QWindow *, bool) override { return false; }

private:
    bool m_comInitialised = false;
    ITaskbarList *m_taskbar = nullptr;
};

} // namespace

std::unique_ptr<WindowPlatform> createWindowsWindowPlatform()
{
    return std::make_unique<WindowsWindowPlatform>();
}

} // namespace zorv
