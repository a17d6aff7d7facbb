#include "filereveal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QProcess>
#elif __has_include(<QDBusMessage>)
#include <QDBusConnection>
#include <QDBusMessage>
#define ZORV_HAVE_DBUS 1
#endif

namespace zorv {

QString revealFile(const QString &path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return QStringLiteral("%1 does not exist").arg(path);
    const QString absolute = file.absoluteFilePath();
#ifdef Q_OS_WIN
    if (QProcess::startDetached(QStringLiteral("explorer.exe"),
                                {QStringLiteral("/select,") + QDir::toNativeSeparators(absolute)}))
        return {};
#elif defined(ZORV_HAVE_DBUS)
    // The freedesktop file-manager interface selects the file; desktops without it get the folder.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
#endif
    const QString folder = file.isDir() ? absolute : file.absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return {};
    return QStringLiteral("the system could not show %1").arg(QDir::toNativeSeparators(absolute));
}

} // namespace zorv
