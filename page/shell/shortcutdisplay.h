#pragma once

#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;

namespace zorv {

// How a shortcut text ("Control+Shift+KeyK") reads on screen ("Ctrl + Shift + K").
QString shortcutDisplay(const QString &text);

// One key press as the shortcut capture sees it.
struct KeyPress {
    int key = 0;                     // Qt::Key
    Qt::KeyboardModifiers modifiers; // held modifiers; KeypadModifier marks the numeric pad
    QString text;                    // the key value the press typed, if any
    std::optional<int> position;     // the key's place on the main block (PC set-1 scan code), when known

    // From a key event; the position is read where the platform reports scan codes we can place.
    static KeyPress from(const QKeyEvent &event);
};

// The physical key name of a press ("KeyK", "Digit5", "F5", "ArrowUp", "Numpad7", ...): the key's
// place on the main block when known, so letters and digits do not depend on the layout; else
// the Qt key; else the typed value. Empty when nothing names it.
QString physicalKeyName(const KeyPress &press);

// Whether the press is a modifier key on its own (capture keeps listening then).
bool isModifierKey(int key);

// The combination text of a press: held modifiers in the order Control, Alt, Shift, Super, then
// the key name, joined by "+". Empty for a modifier alone or a key without a name.
QString combinationText(const KeyPress &press);

} // namespace zorv
