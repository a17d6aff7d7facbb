#pragma once

#include <QString>

#include <optional>

namespace zorv {

// A shortcut text such as "Control+Shift+KeyK" or "PageUp", taken apart.
struct Shortcut {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    QString key; // a physical key code name: "KeyK", "Digit1", "F5", "PageUp", ...

    // nullopt with an error text when the text is not a usable shortcut.
    static std::optional<Shortcut> parse(const QString &text, QString *error);
};

// Every physical key code name a shortcut may end with.
bool isKnownKeyName(const QString &name);

} // namespace zorv
