#pragma once

#include "paymentgateway.h"

class QQuickItem;
class QQuickView;

namespace zorv {

// Readies the process for the payment window's web engine. Call once, before the application
// object exists: Chromium refuses to start its sandbox when the process runs as root. Nothing of
// the engine (nor the graphics context it shares) is loaded or made here; the first payment
// window does that.
void prepareWebEngine();

// The payment window over Qt WebEngine. The web view lives in a module loaded with the first
// payment window (see paymentwebview.cpp); this side makes the decisions and owns the view.
class WebPaymentWindow final : public PaymentWindow {
    Q_OBJECT
public:
    // Null with `error` set when the module or the web view cannot be loaded.
    static WebPaymentWindow *create(QString *error);
    ~WebPaymentWindow() override;

    void setNavigationHandler(NavigationHandler handler) override;
    void load(const QUrl &url) override;
    void requestClose() override;

    QQuickView *view() const;
    QQuickItem *webView() const;

private slots:
    void decideNavigation(const QUrl &url, bool mainFrame, bool *allow);
    void closeRequested();
    void rendererTerminated();

private:
    explicit WebPaymentWindow(QObject *webView);

    QObject *m_webView;
    NavigationHandler m_handler;
    QString m_host; // for log lines: never the whole address, whose query may carry a session token
};

} // namespace zorv
