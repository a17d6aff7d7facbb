#include "shortcutdisplay.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QStringList>

namespace zorv {
namespace {

QString partLabel(const QString &part)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("Control"), QStringLiteral("Ctrl")},
        {QStringLiteral("Alt"), QStringLiteral("Alt")},
        {QStringLiteral("Shift"), QStringLiteral("Shift")},
        {QStringLiteral("Super"), QStringLiteral("Win")},
        {QStringLiteral("PageUp"), QStringLiteral("Page Up")},
        {QStringLiteral("PageDown"), QStringLiteral("Page Down")},
        {QStringLiteral("ArrowUp"), QStringLiteral("↑")},
        {QStringLiteral("ArrowDown"), QStringLiteral("↓")},
        {QStringLiteral("ArrowLeft"), QStringLiteral("←")},
        {QStringLiteral("ArrowRight"), QStringLiteral("→")},
        {QStringLiteral("Space"), QStringLiteral("Space")},
        {QStringLiteral("Escape"), QStringLiteral("Esc")},
        {QStringLiteral("Enter"), QStringLiteral("Enter")},
        {QStringLiteral("Backspace"), QStringLiteral("Backspace")},
        {QStringLiteral("Delete"), QStringLiteral("Del")},
        {QStringLiteral("Insert"), QStringLiteral("Ins")},
        {QStringLiteral("Home"), QStringLiteral("Home")},
        {QStringLiteral("End"), QStringLiteral("End")},
        {QStringLiteral("CapsLock"), QStringLiteral("Caps Lock")},
        {QStringLiteral("Backquote"), QStringLiteral("`")},
        {QStringLiteral("Minus"), QStringLiteral("-")},
        {QStringLiteral("Equal"), QStringLiteral("=")},
        {QStringLiteral("BracketLeft"), QStringLiteral("[")},
        {QStringLiteral("BracketRight"), QStringLiteral("]")},
        {QStringLiteral("Backslash"), QStringLiteral("\\")},
        {QStringLiteral("Semicolon"), QStringLiteral(";")},
        {QStringLiteral("Quote"), QStringLiteral("'")},
        {QStringLiteral("Comma"), QStringLiteral(",")},
        {QStringLiteral("Period"), QStringLiteral(".")},
        {QStringLiteral("Slash"), QStringLiteral("/")},
    };
    if (const auto it = labels.constFind(part); it != labels.constEnd())
        return *it;
    if (part.startsWith(u"Key"))
        return part.mid(3);
    if (part.startsWith(u"Digit"))
        return part.mid(5);
    return part;
}

// The keys of the main block whose Qt key follows the layout, by PC set-1 scan code (the same
// numbers as Linux input codes there), so KeyQ stays KeyQ on an AZERTY keyboard.
QString nameAtPosition(int position)
{
    static const QHash<int, QString> names = [] {
        QHash<int, QString> table;
        const auto row = [&table](int first, const char *letters) {
            for (int i = 0; letters[i]; ++i)
                table.insert(first + i, QStringLiteral("Key") + QLatin1Char(letters[i]));
        };
        row(0x10, "QWERTYUIOP");
        row(0x1E, "ASDFGHJKL");
        row(0x2C, "ZXCVBNM");
        for (int digit = 1; digit <= 9; ++digit)
            table.insert(0x01 + digit, QStringLiteral("Digit%1").arg(digit));
        table.insert(0x0B, QStringLiteral("Digit0"));
        table.insert(0x0C, QStringLiteral("Minus"));
        table.insert(0x0D, QStringLiteral("Equal"));
        table.insert(0x1A, QStringLiteral("BracketLeft"));
        table.insert(0x1B, QStringLiteral("BracketRight"));
        table.insert(0x27, QStringLiteral("Semicolon"));
        table.insert(0x28, QStringLiteral("Quote"));
        table.insert(0x29, QStringLiteral("Backquote"));
        table.insert(0x2B, QStringLiteral("Backslash"));
        table.insert(0x33, QStringLiteral("Comma"));
        table.insert(0x34, QStringLiteral("Period"));
        table.insert(0x35, QStringLiteral("Slash"));
        return table;
    }();
    return names.value(position);
}

QString nameOfQtKey(int key, bool keypad)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QStringLiteral("Key") + QChar(u'A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? QStringLiteral("Numpad%1") : QStringLiteral("Digit%1")).arg(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (keypad) {
        switch (key) {
        case Qt::Key_Plus:
            return QStringLiteral("NumpadAdd");
        case Qt::Key_Minus:
            return QStringLiteral("NumpadSubtract");
        case Qt::Key_Asterisk:
            return QStringLiteral("NumpadMultiply");
        case Qt::Key_Slash:
            return QStringLiteral("NumpadDivide");
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return QStringLiteral("NumpadDecimal");
        case Qt::Key_Enter:
            return QStringLiteral("NumpadEnter");
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_PageUp:
        return QStringLiteral("PageUp");
    case Qt::Key_PageDown:
        return QStringLiteral("PageDown");
    case Qt::Key_Up:
        return QStringLiteral("ArrowUp");
    case Qt::Key_Down:
        return QStringLiteral("ArrowDown");
    case Qt::Key_Left:
        return QStringLiteral("ArrowLeft");
    case Qt::Key_Right:
        return QStringLiteral("ArrowRight");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Return:
        return QStringLiteral("Enter");
    case Qt::Key_Enter:
        return QStringLiteral("NumpadEnter");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_CapsLock:
        return QStringLiteral("CapsLock");
    case Qt::Key_QuoteLeft:
        return QStringLiteral("Backquote");
    case Qt::Key_Minus:
        return QStringLiteral("Minus");
    case Qt::Key_Equal:
        return QStringLiteral("Equal");
    case Qt::Key_BracketLeft:
        return QStringLiteral("BracketLeft");
    case Qt::Key_BracketRight:
        return QStringLiteral("BracketRight");
    case Qt::Key_Backslash:
        return QStringLiteral("Backslash");
    case Qt::Key_Semicolon:
        return QStringLiteral("Semicolon");
    case Qt::Key_Apostrophe:
        return QStringLiteral("Quote");
    case Qt::Key_Comma:
        return QStringLiteral("Comma");
    case Qt::Key_Period:
        return QStringLiteral("Period");
    case Qt::Key_Slash:
        return QStringLiteral("Slash");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_ScrollLock:
        return QStringLiteral("ScrollLock");
    case Qt::Key_Print:
        return QStringLiteral("PrintScreen");
    case Qt::Key_NumLock:
        return QStringLiteral("NumLock");
    default:
        return {};
    }
}

// The typed value as a name: a letter gives "Key" and the letter, a digit "Digit" and the digit,
// anything else printable stays as it is (the host then refuses what it cannot register).
QString nameOfTypedValue(const QString &value)
{
    if (value.isEmpty())
        return {};
    for (const QChar character : value) {
        if (!character.isPrint())
            return {};
    }
    if (value.size() == 1 && value.front().isLetter())
        return QStringLiteral("Key") + value.toUpper();
    if (value.size() == 1 && value.front() >= u'0' && value.front() <= u'9')
        return QStringLiteral("Digit") + value;
    return value;
}

} // namespace

QString shortcutDisplay(const QString &text)
{
    QStringList labels;
    for (const QString &part : text.split(u'+'))
        labels << partLabel(part);
    return labels.join(QStringLiteral(" + "));
}

KeyPress KeyPress::from(const QKeyEvent &event)
{
    KeyPress press{event.key(), event.modifiers(), event.text(), std::nullopt};
    const auto scanCode = int(event.nativeScanCode());
    const QString platform = QGuiApplication::platformName();
    // Windows reports set-1 codes (with 0x100 for extended keys, none on the main block); X11
    // and Wayland report Linux input codes plus 8.
    if (platform == u"windows" && scanCode > 0 && scanCode < 0x100)
        press.position = scanCode;
    else if ((platform == u"xcb" || platform == u"wayland") && scanCode > 8)
        press.position = scanCode - 8;
    return press;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

QString physicalKeyName(const KeyPress &press)
{
    const bool keypad = press.modifiers.testFlag(Qt::KeypadModifier);
    if (press.position && !keypad) {
        if (QString name = nameAtPosition(*press.position); !name.isEmpty())
            return name;
    }
    if (QString name = nameOfQtKey(press.key, keypad); !name.isEmpty())
        return name;
    return nameOfTypedValue(press.text);
}

QString combinationText(const KeyPress &press)
{
    if (isModifierKey(press.key))
        return {};
    const QString key = physicalKeyName(press);
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (press.modifiers.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("Control");
    if (press.modifiers.testFlag(Qt::AltModifier))
        parts << QStringLiteral("Alt");
    if (press.modifiers.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("Shift");
    if (press.modifiers.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("Super");
    parts << key;
    return parts.join(u'+');
}

} // namespace zorv
