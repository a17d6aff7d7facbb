#pragma once

#include "texts.h"

#include <QHash>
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

// The interface language, stored in the preferences, and the page's texts in it.
class I18nProvider : public Texts {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString locale READ locale NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
public:
    // The embedded dictionaries, read at the first text asked for: the widget's page asks none.
    explicit I18nProvider(Preferences *preferences, QObject *parent = nullptr);
    I18nProvider(Preferences *preferences, QObject *parent, const Dictionaries &dictionaries);

    // Applies the stored language, if it is one of ours.
    void start();

    QString locale() const { return m_locale; }
    QString language() const override { return m_locale; }
    Q_INVOKABLE void setLocale(const QString &code);

    // "es-ES" or "en-US", for number and date formatting.
    QString formattingTag() const;

    QVariantList languages() const;

    static QStringList supportedLocales();

protected:
    // The current language's text, else the Spanish one, else the key itself.
    QString lookup(const QString &key) const override;

private:
    Preferences *m_preferences;
    const Dictionaries *m_dictionaries = nullptr;
    QString m_locale = QStringLiteral("es");
};

} // namespace zorv
