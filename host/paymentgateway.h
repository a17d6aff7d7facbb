#pragma once

#include "paymentrules.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

namespace zorv {

class EventHub;

// A window that shows an outside payment page. It asks its navigation handler about every
// navigation, the first included, and goes away as a whole (QObject::destroyed) once closed.
class PaymentWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Returns false to block the navigation; mainFrame is false for a frame inside the page.
    using NavigationHandler = std::function<bool(const QUrl &url, bool mainFrame)>;

    // Installed before load(); asked on the UI thread.
    virtual void setNavigationHandler(NavigationHandler handler) = 0;
    virtual void load(const QUrl &url) = 0;
    // As if the user had closed it: the window hides and is destroyed from the event loop.
    virtual void requestClose() = 0;
};

// The outcome of one payment window. Its result navigation and its destruction may both try to
// report; whichever comes first does, the other stays silent.
class PaymentSession {
public:
    using Report = std::function<void(PaymentOutcome)>;
    using RequestClose = std::function<void()>;

    PaymentSession(Report report, RequestClose requestClose);

    // Asked for each navigation of the window; false blocks it. A result navigation of the main
    // frame reports (the first time) and asks for the window to close (every time); only web
    // addresses load.
    bool allowNavigation(const QUrl &url, bool mainFrame = true);
    // The window is gone: a cancellation, unless an outcome went out already.
    void windowDestroyed();

    bool reported() const { return m_handled.load(); }

private:
    // True for the one caller that gets to report.
    bool claim() { return !m_handled.exchange(true); }

    std::atomic<bool> m_handled{false};
    Report m_report;
    RequestClose m_requestClose;
};

// The `open_payment_gateway` command's side of the host: at most one payment window, whose
// outcome goes to every window as "zorv:payment".
class PaymentGateway : public QObject {
    Q_OBJECT
public:
    // Creates a window that has loaded nothing yet; null with `error` set when it cannot.
    using WindowFactory = std::function<PaymentWindow *(QString *error)>;

    PaymentGateway(EventHub *events, WindowFactory createWindow, QObject *parent = nullptr);

    // Checks `url`, closes a payment window that is still open and opens a new one on `url`.
    // Returns the error text, empty once the window exists. The outcome arrives later as the event:
    // with a `payment` id the payload is {"payment": id, "outcome": text}, so the page that opened
    // the window can tell its outcome from that of a window it replaced; without one, the text.
    QString open(const QString &url, const QString &payment = {});

    PaymentWindow *window() const { return m_window; }

private:
    void report(PaymentOutcome outcome, const QString &payment);

    EventHub *m_events;
    WindowFactory m_createWindow;
    QPointer<PaymentWindow> m_window;
};

} // namespace zorv
