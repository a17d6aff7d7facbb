/*
 * Turns edits of three colour slots into whole colour maps sent out through `changed`. Colours
 * from the colour area wait in m_pending until a single-shot timer, a slot switch or destruction
 * flushes them, while hex edits and presets drop the waiting colour and go out at once.
 * Single-slot edits meet in passOn, which updates m_colors before anyone is told.
 */
#include "colorpicker.h"

#include <algorithm>
#include <iterator>

namespace zorv {

namespace {

struct Preset {
    const char *name;
    const char *primary;
    const char *secondary;
    const char *glow;
};

constexpr Preset presetTable[] = {
    {"glacier", "#5DD2FF", "#9A7BFF", "#3FBFF5"}, {"magma", "#FF6B4A", "#FFB23F", "#FF3B30"},
    {"forest", "#56E0A0", "#B4F26B", "#22C982"},  {"nebula", "#E85AD0", "#9A7BFF", "#FF5AC8"},
    {"gold", "#FFD166", "#FFB23F", "#FFA94D"},    {"mono", "#FFFFFF", "#8A8A8A", "#FFFFFF"},
};

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The size check comes first, so front() is never called on empty text. With limits 0 and 6, "#"
// and "#12F" pass; with 6 and 6 both fail.
bool hashAndDigits(const QString &text, qsizetype least, qsizetype most)
{
    if (text.size() < 1 + least || text.size() > 1 + most || text.front() != u'#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), isHexDigit);
}

} // namespace

ColorPicker::ColorPicker(QObject *parent, std::chrono::milliseconds passOnDelay) : QObject(parent)
{
    m_passOn.setSingleShot(true);
    m_passOn.setInterval(passOnDelay);
    connect(&m_passOn, &QTimer::timeout, this, &ColorPicker::flush);
}

ColorPicker::~ColorPicker()
{
    // A colour still waiting is handed over as the picker goes, not lost with it.
    flush();
}

QString ColorPicker::slotKey(Slot slot)
{
    switch (slot) {
    case Primary:
        return QStringLiteral("accent_color");
    case Secondary:
        return QStringLiteral("accent_color_secondary");
    case Glow:
        return QStringLiteral("glow_color");
    }
    return {};
}

bool ColorPicker::isComplete(const QString &colour)
{
    return hashAndDigits(colour, 6, 6);
}

bool ColorPicker::isHexEdit(const QString &text)
{
    return hashAndDigits(text, 0, 6);
}

// An equal map stops here, so a screen that gives back the colours it was just handed starts no
// new round of signals. A pending colour stays pending and is still shown over the new map.
void ColorPicker::setColors(const QVariantMap &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    emit colorsChanged();
    emit shownChanged();
}

void ColorPicker::setActiveSlot(Slot slot)
{
    if (slot == m_activeSlot)
        return;
    // The colour waiting for the old slot goes to it, and the area shows the new slot's own.
    flush();
    m_activeSlot = slot;
    emit activeSlotChanged();
    emit shownChanged();
}

QString ColorPicker::shownColor() const
{
    // The slot is compared too, so a colour waiting for one slot is never shown as another's.
    if (m_pending && m_pending->slot == m_activeSlot)
        return m_pending->colour;
    return colorOf(m_activeSlot);
}

QString ColorPicker::inputColor() const
{
    const QString shown = shownColor();
    return isComplete(shown) ? shown : QStringLiteral("#ffffff");
}

QVariantList ColorPicker::presets() const
{
    QVariantList list;
    for (const Preset &preset : presetTable) {
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(preset.name)},
                                {QStringLiteral("primary"), QString::fromLatin1(preset.primary)},
                                {QStringLiteral("secondary"), QString::fromLatin1(preset.secondary)},
                                {QStringLiteral("glow"), QString::fromLatin1(preset.glow)}});
    }
    return list;
}

void ColorPicker::inputChanged(const QString &colour)
{
    const QString upper = colour.toUpper();
    if (m_pending && m_pending->slot == m_activeSlot && m_pending->colour == upper)
        return;
    m_pending = Pending{m_activeSlot, upper};
    // Each new colour restarts the wait: with a 120 ms delay, changes at 0, 50 and 100 ms go out
    // once, at 220 ms, with the last colour.
    m_passOn.start();
    emit shownChanged();
}

void ColorPicker::flush()
{
    m_passOn.stop();
    if (!m_pending)
        return;
    // m_pending is emptied before any signal goes out, so a handler that calls flush again finds
    // nothing to send twice.
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    passOn(pending.slot, pending.colour);
    emit shownChanged();
}

bool ColorPicker::hexEdited(const QString &text)
{
    if (!isHexEdit(text))
        return false;
    // The waiting colour is dropped first, or the timer would later overwrite the typed one.
    // Partial text such as "#5D" is passed on as well.
    m_passOn.stop();
    m_pending.reset();
    passOn(m_activeSlot, text.toUpper());
    emit shownChanged();
    return true;
}

void ColorPicker::applyPreset(int index)
{
    // With six presets, 0 to 5 are accepted; -1 or 6 changes nothing.
    if (index < 0 || index >= int(std::size(presetTable)))
        return;
    m_passOn.stop();
    m_pending.reset();
    const Preset &preset = presetTable[index];
    m_colors = {{slotKey(Primary), QString::fromLatin1(preset.primary)},
                {slotKey(Secondary), QString::fromLatin1(preset.secondary)},
                {slotKey(Glow), QString::fromLatin1(preset.glow)}};
    emit colorsChanged();
    emit shownChanged();
    emit changed(m_colors);
}

void ColorPicker::restart()
{
    m_passOn.stop();
    m_pending.reset();
    if (m_activeSlot != Primary) {
        m_activeSlot = Primary;
        emit activeSlotChanged();
    }
    emit shownChanged();
}

void ColorPicker::passOn(Slot slot, const QString &colour)
{
    // The picker shows what it handed over until the screen gives its colours back.
    QVariantMap colours = m_colors;
    colours.insert(slotKey(slot), colour);
    m_colors = colours;
    emit colorsChanged();
    // The local copy is sent, so a colorsChanged handler that replaces m_colors does not alter
    // what is handed over.
    emit changed(colours);
}

} // namespace zorv
