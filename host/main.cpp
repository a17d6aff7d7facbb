#include "hostapplication.h"
#include "identity.h"
#include "logging.h"
#include "pagemodules.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication::setApplicationName(QString::fromLatin1(zorv::identity::productName));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(zorv::identity::version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(zorv::identity::identifier));
    QGuiApplication app(argc, argv);
    zorv::installMessageFormat();

    try {
        zorv::HostApplication host;
        host.start();
        return QGuiApplication::exec();
    } catch (const std::exception &error) {
        qFatal("error while running Zorv: %s", error.what());
    }
}
