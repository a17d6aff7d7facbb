#pragma once

#include <QCoroTask>
#include <QString>

namespace zorv {

class HostBridge;
class Preferences;

inline constexpr auto defaultShortcut = "PageUp";

// The stored toggle shortcut, or "PageUp" when none (or an empty one) is stored.
QString readShortcut(Preferences *preferences);
// Registers a shortcut with the host; returns an error text, empty on success.
// Outside the host it succeeds without doing anything.
QCoro::Task<QString> registerShortcut(HostBridge *host, QString text);
// Registers and, when that worked, stores the shortcut; returns the registration's error text.
QCoro::Task<QString> applyShortcut(HostBridge *host, Preferences *preferences, QString text);

} // namespace zorv
