#pragma once

#include <QHash>
#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class Preferences;

// The texts of both languages, by key.
struct Dictionaries {
    QHash<QString, QString> spanish;
    QHash<QString, QString> english;

    // The dictionaries embedded in the binary, read once per process.
    static const Dictionaries &embedded();
    const QHash<QString, QString> &of(const QString &code) const { return code == u"en" ? english : spanish; }
};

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
    explicit I18nProvider(Preferences *preferences, QObject *parent = nullptr,
                          const Dictionaries &dictionaries = Dictionaries::embedded());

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

    static QStringList supportedLocales();

signals:
    void localeChanged();

private:
    void refreshStrings();

    Preferences *m_preferences;
    const Dictionaries &m_dictionaries;
    QString m_locale = QStringLiteral("es");
    QQmlPropertyMap *m_strings;
};

} // namespace zorv
