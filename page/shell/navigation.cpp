/*
 * Tracks the overlay's current view by name and decides where Back leads. navigate() and back()
 * follow the same path: work out the direction from the old view, raise the transition key,
 * replace the view, then emit changed once with all the state in place. Two static tables, one of
 * parents and one of directions, drive both. Names are the stored form, and the enum is converted
 * to and from them by changing the case of the first letter.
 */
#include "navigation.h"

#include "shelllogging.h"

#include <QHash>
#include <QMetaEnum>

namespace zorv {
namespace {

// Views whose Back target is the view they were opened from. The recharge view is reached from the
// account card and from a chat's recharge link: Back returns to whichever it was.
bool isCallerRelative(const QString &view)
{
    return view == u"mcpInstall" || view == u"recharge";
}

const QHash<QString, QString> &parents()
{
    // Also the list of known views, since isView() tests its keys: a view missing here cannot be
    // navigated to even if the enum has it. An empty parent means Back has no fixed target, as for
    // "main".
    static const QHash<QString, QString> table{
        {QStringLiteral("main"), QString()},
        {QStringLiteral("customize"), QStringLiteral("main")},
        {QStringLiteral("newAgent"), QStringLiteral("customize")},
        {QStringLiteral("agentEditor"), QStringLiteral("customize")},
        {QStringLiteral("workshop"), QStringLiteral("agentEditor")},
        {QStringLiteral("mcp"), QStringLiteral("workshop")},
        {QStringLiteral("plugins"), QStringLiteral("workshop")},
        {QStringLiteral("mcpInstall"), QString()},
        {QStringLiteral("account"), QStringLiteral("main")},
        {QStringLiteral("recharge"), QStringLiteral("account")},
        {QStringLiteral("settings"), QStringLiteral("main")},
        {QStringLiteral("imageEditor"), QStringLiteral("main")},
        {QStringLiteral("news"), QStringLiteral("main")},
    };
    return table;
}

// The screen transition of a move; moves not listed go down forwards and up backwards.
QString directionOf(const QString &from, const QString &to)
{
    // Directions are set pair by pair and do not follow depth: "main" to "customize" goes down,
    // yet "customize" to "agentEditor", one level deeper, goes up.
    static const QHash<QString, QString> table{
        {QStringLiteral("main>customize"), QStringLiteral("down")},
        {QStringLiteral("customize>main"), QStringLiteral("up")},
        {QStringLiteral("customize>agentEditor"), QStringLiteral("up")},
        {QStringLiteral("agentEditor>customize"), QStringLiteral("down")},
        {QStringLiteral("agentEditor>workshop"), QStringLiteral("up")},
        {QStringLiteral("workshop>agentEditor"), QStringLiteral("down")},
        {QStringLiteral("workshop>mcp"), QStringLiteral("up")},
        {QStringLiteral("mcp>workshop"), QStringLiteral("down")},
        {QStringLiteral("mcp>mcpInstall"), QStringLiteral("up")},
        {QStringLiteral("mcpInstall>mcp"), QStringLiteral("down")},
        {QStringLiteral("mcpInstall>agentEditor"), QStringLiteral("down")},
        {QStringLiteral("main>account"), QStringLiteral("down")},
        {QStringLiteral("account>main"), QStringLiteral("up")},
        {QStringLiteral("main>settings"), QStringLiteral("down")},
        {QStringLiteral("settings>main"), QStringLiteral("up")},
        {QStringLiteral("account>recharge"), QStringLiteral("up")},
        {QStringLiteral("recharge>account"), QStringLiteral("down")},
        {QStringLiteral("main>imageEditor"), QStringLiteral("up")},
        {QStringLiteral("imageEditor>main"), QStringLiteral("down")},
        {QStringLiteral("main>news"), QStringLiteral("up")},
        {QStringLiteral("news>main"), QStringLiteral("down")},
        {QStringLiteral("customize>newAgent"), QStringLiteral("up")},
        {QStringLiteral("newAgent>customize"), QStringLiteral("down")},
        {QStringLiteral("workshop>plugins"), QStringLiteral("up")},
        {QStringLiteral("plugins>workshop"), QStringLiteral("down")},
    };
    // An unlisted pair gives an empty string, which navigate() replaces with "down" and back()
    // with "up".
    return table.value(from + u'>' + to);
}

} // namespace

Navigation::Navigation(QObject *parent) : QObject(parent) {}

bool Navigation::isView(const QString &name)
{
    return parents().contains(name);
}

QString Navigation::parentOf(const QString &view)
{
    return parents().value(view);
}

QString Navigation::backTarget() const
{
    // With no caller, "recharge" falls back to its parent "account", while "mcpInstall" has an
    // empty parent and so canGoBack() is false.
    if (isCallerRelative(m_view) && !m_caller.isEmpty())
        return m_caller;
    return parentOf(m_view);
}

void Navigation::navigate(const QString &to, const QString &returnTo)
{
    if (!isView(to)) {
        qCWarning(lcShell).noquote() << "[zorv] unknown view:" << to;
        return;
    }
    // Asking for the current view changes nothing: the key stays as it is and a new returnTo is
    // dropped.
    if (to == m_view)
        return;
    const QString direction = directionOf(m_view, to);
    m_direction = direction.isEmpty() ? QStringLiteral("down") : direction;
    // Opening "recharge" from "main" without a returnTo records "main", so Back skips "account".
    // This must read m_view before it is overwritten below.
    if (isCallerRelative(to))
        m_caller = returnTo.isEmpty() ? m_view : returnTo;
    else
        m_caller = returnTo;
    ++m_key;
    m_view = to;
    emit changed();
}

void Navigation::back()
{
    const QString target = backTarget();
    if (target.isEmpty())
        return;
    const QString direction = directionOf(m_view, target);
    m_direction = direction.isEmpty() ? QStringLiteral("up") : direction;
    ++m_key;
    m_view = target;
    // The caller belonged to the view just left. It is cleared after backTarget() has used it, so
    // only one step is remembered.
    m_caller.clear();
    emit changed();
}

QString Navigation::nameOf(View view)
{
    // A value outside the enum has no key and gives an empty name, hence the check before touching
    // the first letter. McpInstall becomes "mcpInstall".
    QString name = QString::fromLatin1(QMetaEnum::fromType<View>().valueToKey(view));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

std::optional<Navigation::View> Navigation::viewNamed(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    QString key = name;
    // Reverses nameOf(): "mcpInstall" becomes "McpInstall" before the key is looked up. The found
    // flag, not the returned number, tells whether the key exists.
    key[0] = key[0].toUpper();
    bool found = false;
    const int value = QMetaEnum::fromType<View>().keyToValue(key.toLatin1().constData(), &found);
    return found ? std::optional<View>(View(value)) : std::nullopt;
}

QVariantList Navigation::screens() const
{
    QVariantList list;
    for (View view : m_screens)
        list << int(view);
    return list;
}

void Navigation::addScreen(View view)
{
    if (m_screens.contains(view))
        return;
    m_screens << view;
    emit screensChanged();
}

void Navigation::resetSilent()
{
    // Leaves the key and direction untouched, which is what sets this apart from back(). On "main"
    // already, it emits nothing.
    if (m_view == u"main")
        return;
    m_view = QStringLiteral("main");
    m_caller.clear();
    emit changed();
}

} // namespace zorv
