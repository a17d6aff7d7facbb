#include "hostapplication.h"
#include "identity.h"
#include "logging.h"
#include "pagemodules.h"
#include "webpaymentwindow.h"

#include <QGuiApplication>
#include <QThreadPool>

int main(int argc, char *argv[])
{
    QGuiApplication::setApplicationName(QString::fromLatin1(zorv::identity::productName));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(zorv::identity::version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(zorv::identity::identifier));
    // Both windows render on the GUI thread with one shared graphics context. The widget is idle
    // nearly always and the overlay comes and goes: with a render thread per window, every show
    // rebuilt the overlay's buffers (about 130 ms before its first frame with software GL, against
    // 30 ms here) and each window held a context of its own. An explicit QSG_RENDER_LOOP wins.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    // Before the application object, as the web engine requires; its processes start with the
    // first payment window.
    zorv::prepareWebEngine();
    QGuiApplication app(argc, argv);
    zorv::installMessageFormat();

    try {
        zorv::HostApplication host;
        host.start();
        const int code = QGuiApplication::exec();
        // Background jobs (decoding, mask packing, folder reads) may still be running and report
        // to objects that go with `host`; give them a moment to finish first. Bounded, because a
        // job stuck on the session bus must not keep the process from quitting.
        QThreadPool::globalInstance()->waitForDone(2000);
        return code;
    } catch (const std::exception &error) {
        qFatal("error while running Zorv: %s", error.what());
    }
}
