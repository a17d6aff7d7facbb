#pragma once

#include <QHash>
#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class Preferences;

// The interface language and its texts. QML reads texts from `strings` (keyed by dictionary key),
// which is refilled on every language change so bindings follow it.
class I18nProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(QQmlPropertyMap *strings READ strings CONSTANT)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
public:
    explicit I18nProvider(Preferences *preferences, QObject *parent = nullptr);

    // Applies the stored language, if it is one of ours.
    void start();

    QString locale() const { return m_locale; }
    Q_INVOKABLE void setLocale(const QString &code);

    // The current language's text, else the Spanish one, else the key itself.
    Q_INVOKABLE QString t(const QString &key) const;

    // Replaces the first occurrence of "{name}" in text with value.
    Q_INVOKABLE static QString fill(QString text, const QString &name, const QString &value);

    // "es-ES" or "en-US", for number and date formatting.
    QString formattingTag() const;

    QQmlPropertyMap *strings() const { return m_strings; }
    QVariantList languages() const;

    // Every key of a language's dictionary; tests compare the two.
    static QStringList keys(const QString &code);
    static QStringList supportedLocales();

signals:
    void localeChanged();

private:
    void refreshStrings();

    Preferences *m_preferences;
    QString m_locale = QStringLiteral("es");
    QQmlPropertyMap *m_strings;
};

} // namespace zorv
