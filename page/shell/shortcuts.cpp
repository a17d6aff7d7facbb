/*
 * Reads the stored shortcut and changes it in two steps: the host registers it, then the
 * preference is written only if no error came back. A refused shortcut thus leaves the stored one
 * as it was.
 */
#include "shortcuts.h"
#include "names.h"

#include "hostbridge.h"
#include "json.h"
#include "preferences.h"

namespace zorv {

QString readShortcut(Preferences *preferences)
{
    const auto stored = preferences->getString(QStringLiteral("hotkey.toggle"));
    return stored && !stored->isEmpty() ? *stored : QString::fromLatin1(defaultShortcut);
}

namespace {

boost::json::value shortcutArgs(const QString &text)
{
    return boost::json::object{{"shortcut", json::fromQString(text)}};
}

} // namespace

// The text is taken by value because a coroutine can outlive its caller's string.
QCoro::Task<QString> registerShortcut(HostBridge *host, QString text)
{
    if (!host)
        co_return QString();
    try {
        co_await host->invoke(QString(commands::setGlobalShortcut), shortcutArgs(text));
    } catch (const std::exception &error) {
        co_return QString::fromStdString(error.what());
    }
    co_return QString();
}

QCoro::Task<QString> applyShortcut(HostBridge *host, Preferences *preferences, QString text)
{
    const QString error = co_await registerShortcut(host, text);
    if (error.isEmpty())
        preferences->set(QStringLiteral("hotkey.toggle"), json::fromQString(text));
    co_return error;
}

} // namespace zorv
