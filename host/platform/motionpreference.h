#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace zorv {

// Whether the system asks applications for less motion. Qt 6.4 has no portable setting for it:
// on Windows it is the "Show animations in Windows" switch, on a Linux desktop the portal's
// org.gnome.desktop.interface enable-animations (read without blocking, followed as it changes).
// ZORV_REDUCED_MOTION overrides both: "0" asks for full motion, any other value for less.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    explicit MotionPreference(QObject *parent = nullptr);

    // What the environment variable's value asks for; none when it is unset (empty).
    static std::optional<bool> fromEnvironment(const QByteArray &value);

    bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);

signals:
    void changed();

private slots:
    // The desktop portal's note of a changed setting (Linux desktops).
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readPlatform();

    bool m_reduced = false;
};

} // namespace zorv
