#include "webpaymentwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickView>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QT_BEGIN_NAMESPACE
// Qt's own hook for the context every later window's context shares (the web engine sets it the
// same way when it is started after the application object).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace zorv {
namespace {

Q_LOGGING_CATEGORY(lcHost, "zorv.host")

using CreateWebView = QObject *(*)(QString *error);

// Beside the executable; in a build tree the tests run from elsewhere, so the module's own build
// folder is looked at too.
QStringList moduleCandidates()
{
    const QString name = QStringLiteral("zorv_payment_web");
    QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(name)};
#ifdef ZORV_PAYMENT_MODULE_DIR
    candidates << QDir(QStringLiteral(ZORV_PAYMENT_MODULE_DIR)).filePath(name);
#endif
    return candidates;
}

// The engine hands its frames to the window through a graphics context shared with the
// window's: every graphics context made after the global one shares with it. Made with the first
// payment window, not at start: creating it loads the whole OpenGL driver (tens of MB, and more
// start-up time) into a process that may never pay, and that may draw with the software backend.
// Windows made before it (the widget and the overlay) need not share with the engine.
QOpenGLContext *madeShareContext = nullptr;

// At the application's end, while the graphics driver is still loaded.
void releaseShareContext()
{
    if (qt_gl_global_share_context() == madeShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete madeShareContext;
    madeShareContext = nullptr;
}

void shareContextsForTheEngine()
{
    if (!qt_gl_global_share_context()) {
        auto *context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (context->create()) {
            qt_gl_set_global_share_context(context);
            madeShareContext = context;
            qAddPostRoutine(releaseShareContext);
        } else {
            delete context;
            qCWarning(lcHost, "[zorv] no shared graphics context for the payment window");
        }
    }
}

// Loaded once and kept: the engine cannot be unloaded from a running process.
CreateWebView webViewFactory(QString *error)
{
    static CreateWebView create = nullptr;
    if (create)
        return create;
    shareContextsForTheEngine();
    QString failure;
    for (const QString &candidate : moduleCandidates()) {
        QLibrary module(candidate);
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (module.load()) {
            create = reinterpret_cast<CreateWebView>(module.resolve("zorvCreatePaymentWebView"));
            if (create)
                return create;
        }
        if (failure.isEmpty())
            failure = module.errorString();
    }
    *error = QStringLiteral("the payment window is not available: %1").arg(failure);
    return nullptr;
}

} // namespace

void prepareWebEngine()
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

WebPaymentWindow *WebPaymentWindow::create(QString *error)
{
    QString failure;
    const CreateWebView createWebView = webViewFactory(&failure);
    QObject *webView = createWebView ? createWebView(&failure) : nullptr;
    if (!webView) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return new WebPaymentWindow(webView);
}

WebPaymentWindow::WebPaymentWindow(QObject *webView) : m_webView(webView)
{
    m_webView->setParent(this);
    connect(m_webView, SIGNAL(navigationRequested(QUrl, bool, bool *)), this,
            SLOT(decideNavigation(QUrl, bool, bool *)));
    connect(m_webView, SIGNAL(closeRequested()), this, SLOT(closeRequested()));
    connect(m_webView, SIGNAL(rendererTerminated()), this, SLOT(rendererTerminated()));
}

WebPaymentWindow::~WebPaymentWindow() = default;

QQuickView *WebPaymentWindow::view() const
{
    QObject *window = nullptr;
    QMetaObject::invokeMethod(m_webView, "window", Q_RETURN_ARG(QObject *, window));
    return qobject_cast<QQuickView *>(window);
}

QQuickItem *WebPaymentWindow::webView() const
{
    QObject *item = nullptr;
    QMetaObject::invokeMethod(m_webView, "webView", Q_RETURN_ARG(QObject *, item));
    return qobject_cast<QQuickItem *>(item);
}

void WebPaymentWindow::setNavigationHandler(NavigationHandler handler)
{
    m_handler = std::move(handler);
}

void WebPaymentWindow::load(const QUrl &url)
{
    m_host = url.host();
    QMetaObject::invokeMethod(m_webView, "load", Q_ARG(QUrl, url));
}

void WebPaymentWindow::requestClose()
{
    QMetaObject::invokeMethod(m_webView, "hide");
    deleteLater();
}

void WebPaymentWindow::closeRequested()
{
    requestClose();
}

void WebPaymentWindow::decideNavigation(const QUrl &url, bool mainFrame, bool *allow)
{
    // Without a handler nothing may load: the result addresses would go unnoticed.
    *allow = m_handler && m_handler(url, mainFrame);
}

void WebPaymentWindow::rendererTerminated()
{
    qCWarning(lcHost).noquote() << "[zorv] the payment page of" << m_host << "stopped; closing its window";
    requestClose();
}

} // namespace zorv
