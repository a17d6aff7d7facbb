// The payment window's web view, built as a module of its own that the host loads with the first
// payment: linking the web engine into the host costs every start about 20 MB of relocated library
// data, for a window most sessions never open. It knows nothing of the host; it reports through
// its signals and leaves every decision to the host's side (webpaymentwindow.cpp).
#include "paymentrules.h"

#include <QEvent>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWebEngineProfile>
#include <QSurfaceFormat>
#include <QWebEngineNavigationRequest>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QSize paymentWindowSize(480, 720);
const QSize paymentWindowMinimumSize(420, 560);

// Registered before the first engine object exists, which is all the engine requires; the module
// is loaded after the application object, so this cannot happen any earlier.
void registerPaymentScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(QByteArray(zorv::paymentScheme.data(), zorv::paymentScheme.size()));
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

// Result addresses are decided by the navigation handler and never load. Anything else that
// reaches the scheme (an image or a frame of the page) is refused: the host serves nothing there.
class RefusingSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

QMetaMethod methodNamed(const QObject *object, const char *signature)
{
    const QMetaObject *meta = object->metaObject();
    return meta->method(meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()));
}

// A close from the window system (its close button, Alt+F4) is passed on as a request: the host
// closes the window as a whole, and the application's "last window closed" rule never sees it, so
// closing a payment never ends the application.
class CloseForwardingView final : public QQuickView {
public:
    std::function<void()> onClose;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            if (onClose)
                onClose();
            return true;
        }
        return QQuickView::event(event);
    }
};

} // namespace

// One payment window: its own off-the-record profile, so nothing of one payment (cookies, storage,
// cache) outlives it, and no channel into the page.
class PaymentWebView final : public QObject {
    Q_OBJECT
public:
    ~PaymentWebView() override
    {
        // The page goes before its profile (a child of this object).
        delete m_view;
    }

    QString build()
    {
        registerPaymentScheme();
        m_profile = new QQuickWebEngineProfile(this);
        m_profile->setOffTheRecord(true);
        m_profile->installUrlSchemeHandler(QByteArray(zorv::paymentScheme.data(), zorv::paymentScheme.size()),
                                           new RefusingSchemeHandler(m_profile));

        m_view = new CloseForwardingView;
        m_view->onClose = [this] { emit closeRequested(); };
        m_view->setTitle(QStringLiteral("Zorv · Pago"));
        m_view->resize(paymentWindowSize);
        m_view->setMinimumSize(paymentWindowMinimumSize);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The host's windows take turns with one graphics context on the GUI thread, which only
        // draws into windows of the same pixel format as theirs: this one would stay black.
        QSurfaceFormat format = m_view->format();
        format.setAlphaBufferSize(8);
        m_view->setFormat(format);

        auto *component = new QQmlComponent(m_view->engine(), m_view);
        // Addresses of schemes the engine does not know are never passed to the operating system;
        // the navigation rule on the host's side refuses them before that too.
        component->setData("import QtWebEngine\nWebEngineView {\n"
                           "    settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes\n}\n",
                           QUrl(QStringLiteral("qrc:/zorv/host/PaymentView.qml")));
        if (!component->isReady())
            return QStringLiteral("the payment view could not be built: %1")
                .arg(component->errorString().trimmed());
        QObject *root = component->createWithInitialProperties(
            {{QStringLiteral("profile"), QVariant::fromValue(m_profile)}}, m_view->rootContext());
        m_webView = qobject_cast<QQuickItem *>(root);
        if (!m_webView) {
            delete root;
            return QStringLiteral("the payment view could not be built: %1")
                .arg(component->errorString().trimmed());
        }
        m_view->setContent(QUrl(), component, m_webView);

        const QMetaMethod navigation =
            methodNamed(m_webView, "navigationRequested(QWebEngineNavigationRequest*)");
        const QMetaMethod terminated =
            methodNamed(m_webView, "renderProcessTerminated(RenderProcessTerminationStatus,int)");
        if (!navigation.isValid() || !terminated.isValid())
            return QStringLiteral("the payment view does not report its navigations");
        connect(m_webView, navigation, this,
                methodNamed(this, "decideNavigation(QWebEngineNavigationRequest*)"));
        connect(m_webView, terminated, this, methodNamed(this, "rendererTerminated()"));
        return {};
    }

    Q_INVOKABLE void load(const QUrl &url)
    {
        m_webView->setProperty("url", url);
        m_view->show();
        m_view->requestActivate();
        m_webView->forceActiveFocus();
    }
    Q_INVOKABLE void hide() { m_view->hide(); }
    Q_INVOKABLE QObject *window() const { return m_view; }
    Q_INVOKABLE QObject *webView() const { return m_webView; }

signals:
    // Asked for every navigation, the first included and those of inner frames; the receiver
    // sets `allow` (false blocks).
    void navigationRequested(const QUrl &url, bool mainFrame, bool *allow);
    // The window system asked the window to close.
    void closeRequested();
    // The page's process ended under it.
    void rendererTerminated();

private slots:
    void decideNavigation(QWebEngineNavigationRequest *request)
    {
        bool allow = false; // a page nobody decides on does not load
        emit navigationRequested(request->url(), request->isMainFrame(), &allow);
        if (allow)
            request->accept();
        else
            request->reject();
    }

private:
    CloseForwardingView *m_view = nullptr;
    QQuickWebEngineProfile *m_profile = nullptr;
    QQuickItem *m_webView = nullptr;
};

// The module's one entry point: a new payment window that has loaded nothing yet, or null with
// `error` set.
extern "C" Q_DECL_EXPORT QObject *zorvCreatePaymentWebView(QString *error)
{
    auto *view = new PaymentWebView;
    const QString failure = view->build();
    if (failure.isEmpty())
        return view;
    delete view;
    if (error)
        *error = failure;
    return nullptr;
}

#include "paymentwebview.moc"
