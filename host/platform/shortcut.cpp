#include "shortcut.h"

#include <QSet>
#include <QStringList>

namespace zorv {

bool isKnownKeyName(const QString &name)
{
    static const QSet<QString> names = [] {
        QSet<QString> set{
            "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Space", "Escape",
            "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "CapsLock", "Backquote", "Minus",
            "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash",
            "Pause", "ScrollLock", "PrintScreen", "NumLock", "NumpadAdd", "NumpadSubtract", "NumpadMultiply",
            "NumpadDivide", "NumpadDecimal", "NumpadEnter"};
        for (char c = 'A'; c <= 'Z'; ++c)
            set.insert(QStringLiteral("Key") + QChar(c));
        for (int d = 0; d <= 9; ++d) {
            set.insert(QStringLiteral("Digit%1").arg(d));
            set.insert(QStringLiteral("Numpad%1").arg(d));
        }
        for (int f = 1; f <= 24; ++f)
            set.insert(QStringLiteral("F%1").arg(f));
        return set;
    }();
    return names.contains(name);
}

std::optional<Shortcut> Shortcut::parse(const QString &text, QString *error)
{
    const QStringList parts = text.split(u'+');
    Shortcut shortcut;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const bool last = i == parts.size() - 1;
        if (!last) {
            bool *flag = nullptr;
            if (part.compare(u"Control", Qt::CaseInsensitive) == 0 || part.compare(u"Ctrl", Qt::CaseInsensitive) == 0)
                flag = &shortcut.control;
            else if (part.compare(u"Alt", Qt::CaseInsensitive) == 0)
                flag = &shortcut.alt;
            else if (part.compare(u"Shift", Qt::CaseInsensitive) == 0)
                flag = &shortcut.shift;
            else if (part.compare(u"Super", Qt::CaseInsensitive) == 0 || part.compare(u"Meta", Qt::CaseInsensitive) == 0)
                flag = &shortcut.super;
            if (!flag || *flag) {
                if (error)
                    *error = QStringLiteral("invalid shortcut \"%1\": unknown or repeated modifier \"%2\"").arg(text, part);
                return std::nullopt;
            }
            *flag = true;
        } else if (isKnownKeyName(part)) {
            shortcut.key = part;
        } else {
            if (error)
                *error = part.isEmpty() ? QStringLiteral("invalid shortcut \"%1\": no key").arg(text)
                                        : QStringLiteral("invalid shortcut \"%1\": unknown key \"%2\"").arg(text, part);
            return std::nullopt;
        }
    }
    return shortcut;
}

} // namespace zorv
