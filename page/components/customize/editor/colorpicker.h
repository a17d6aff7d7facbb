#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace zorv {

// The colour picker's state: three slots over the colours it is given, the active one, a colour
// from the colour area waiting to be passed on, and the hex field's checks. It never saves
// anything: every change is handed over as a whole set of three colours through `changed`.
class ColorPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {accent_color, accent_color_secondary, glow_color}, as given by the screen.
    Q_PROPERTY(QVariantMap colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(Slot activeSlot READ activeSlot WRITE setActiveSlot NOTIFY activeSlotChanged)
    // What the active slot shows: the pending colour when there is one, else the slot's colour.
    Q_PROPERTY(QString shownColor READ shownColor NOTIFY shownChanged)
    // What the colour area is given: the shown colour when it is a complete #RRGGBB, else #ffffff.
    Q_PROPERTY(QString inputColor READ inputColor NOTIFY shownChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY shownChanged)
    // [{name, primary, secondary, glow}] in their fixed order.
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
public:
    enum Slot { Primary, Secondary, Glow };
    Q_ENUM(Slot)

    explicit ColorPicker(QObject *parent = nullptr,
                         std::chrono::milliseconds passOnDelay = std::chrono::milliseconds(120));
    ~ColorPicker() override;

    static QString slotKey(Slot slot);
    // "#" followed by exactly six hexadecimal digits.
    static bool isComplete(const QString &colour);
    // "#" followed by zero to six hexadecimal digits: what the hex field takes.
    static bool isHexEdit(const QString &text);

    QVariantMap colors() const { return m_colors; }
    void setColors(const QVariantMap &colors);
    Slot activeSlot() const { return m_activeSlot; }
    void setActiveSlot(Slot slot);
    QString shownColor() const;
    QString inputColor() const;
    bool pending() const { return m_pending.has_value(); }
    QVariantList presets() const;
    Q_INVOKABLE QString colorOf(Slot slot) const { return m_colors.value(slotKey(slot)).toString(); }

    // A change from the colour area: shown at once, passed on after a pause.
    Q_INVOKABLE void inputChanged(const QString &colour);
    // The pending colour goes now (the area lost the focus, the picker goes away).
    Q_INVOKABLE void flush();
    // An edit of the hex field: passed on at once when it is "#" and up to six hex digits; false
    // (the field keeps its text) otherwise.
    Q_INVOKABLE bool hexEdited(const QString &text);
    Q_INVOKABLE void applyPreset(int index);
    // Back to the start: the primary slot, nothing waiting (what waited is dropped, not passed on).
    void restart();

signals:
    void colorsChanged();
    void activeSlotChanged();
    void shownChanged();
    // A new set of three colours for the screen to keep.
    void changed(const QVariantMap &colors);

private:
    void passOn(Slot slot, const QString &colour);

    QVariantMap m_colors;
    Slot m_activeSlot = Primary;
    struct Pending {
        Slot slot;
        QString colour;
    };
    std::optional<Pending> m_pending;
    QTimer m_passOn;
};

} // namespace zorv
