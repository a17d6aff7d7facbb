#include "motionpreference.h"

#include <QGuiApplication>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#elif __has_include(<QDBusConnection>)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QThreadPool>
#define ZORV_HAVE_DBUS 1
#endif

namespace zorv {

namespace {

#ifdef ZORV_HAVE_DBUS
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
#endif

} // namespace

MotionPreference::MotionPreference(QObject *parent) : QObject(parent)
{
    if (const auto forced = fromEnvironment(qgetenv("ZORV_REDUCED_MOTION"))) {
        m_reduced = *forced;
        return;
    }
    readPlatform();
}

std::optional<bool> MotionPreference::fromEnvironment(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed != "0";
}

void MotionPreference::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    emit changed();
}

void MotionPreference::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
#ifdef ZORV_HAVE_DBUS
    if (group != interfaceNamespace || key != animationsKey)
        return;
    const QVariant setting = unwrapped(value.variant());
    if (setting.metaType() == QMetaType::fromType<bool>())
        setReduced(!setting.toBool());
#else
    (void)group;
    (void)key;
    (void)value;
#endif
}

void MotionPreference::readPlatform()
{
#ifdef Q_OS_WIN
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        m_reduced = !animations;
#elif defined(ZORV_HAVE_DBUS)
    // Only where there is a desktop session to ask: elsewhere (offscreen) the bus would be
    // autolaunched for nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && platform != u"wayland")
        return;
    // Opening the bus can wait on its autolaunch, so the question is asked from a pool thread;
    // the answer and the following of later changes come back to this object's thread.
    QThreadPool::globalInstance()->start([self = QPointer<MotionPreference>(this)] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage read =
            QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        read << interfaceNamespace << animationsKey;
        const QDBusMessage reply = bus.call(read, QDBus::Block, 2000);
        std::optional<bool> reduced;
        // No portal, or one without the key: the default, full motion.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant value = unwrapped(reply.arguments().constFirst());
            if (value.metaType() == QMetaType::fromType<bool>())
                reduced = !value.toBool();
        }
        QMetaObject::invokeMethod(qApp, [self, reduced] {
            if (!self)
                return;
            QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                                  QStringLiteral("SettingChanged"), self.data(),
                                                  SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
            if (reduced)
                self->setReduced(*reduced);
        });
    });
#endif
}

} // namespace zorv
