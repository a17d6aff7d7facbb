/*
 * Resolves text keys against a Spanish and an English dictionary and holds the language code that
 * picks between them. start() restores the stored code and setLocale() stores a new one; both emit
 * languageChanged only when the code really changes. lookup() reads the code afresh at each call.
 */
#include "i18nprovider.h"

#include "preferences.h"
#include "json.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace zorv {
namespace {

// A file that cannot be opened, or that holds no JSON object, gives an empty dictionary, so
// lookups fall through to the next source. A value that is not a string is kept as an empty text
// and still counts as found.
QHash<QString, QString> loadDictionary(const QString &code)
{
    QFile file(QStringLiteral(":/assets/i18n/%1.json").arg(code));
    QHash<QString, QString> dictionary;
    if (!file.open(QIODevice::ReadOnly))
        return dictionary;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        dictionary.insert(it.key(), it.value().toString());
    return dictionary;
}

} // namespace

const Dictionaries &Dictionaries::embedded()
{
    // Initialisers follow the field order of the struct, Spanish first; swapping them would swap
    // the languages.
    static const Dictionaries dictionaries{loadDictionary(QStringLiteral("es")),
                                           loadDictionary(QStringLiteral("en"))};
    return dictionaries;
}

I18nProvider::I18nProvider(Preferences *preferences, QObject *parent) : Texts(parent), m_preferences(preferences) {}

// Keeps only the address of the dictionaries, so they must outlive this object.
I18nProvider::I18nProvider(Preferences *preferences, QObject *parent, const Dictionaries &dictionaries)
    : Texts(parent), m_preferences(preferences), m_dictionaries(&dictionaries)
{
}

void I18nProvider::start()
{
    const auto stored = m_preferences->getString(QStringLiteral("locale"));
    if (stored && supportedLocales().contains(*stored) && *stored != m_locale) {
        m_locale = *stored;
        emit languageChanged();
    }
}

void I18nProvider::setLocale(const QString &code)
{
    if (!supportedLocales().contains(code))
        return;
    // Written before the equality check, so choosing the language already in use still records it.
    m_preferences->set(QStringLiteral("locale"), json::fromQString(code));
    if (code == m_locale)
        return;
    m_locale = code;
    emit languageChanged();
}

QString I18nProvider::lookup(const QString &key) const
{
    const Dictionaries &dictionaries = m_dictionaries ? *m_dictionaries : Dictionaries::embedded();
    const auto &current = dictionaries.of(m_locale);
    if (auto it = current.constFind(key); it != current.constEnd())
        return *it;
    const auto &spanish = dictionaries.spanish;
    if (auto it = spanish.constFind(key); it != spanish.constEnd())
        return *it;
    return key;
}

QString I18nProvider::formattingTag() const
{
    return m_locale == u"en" ? QStringLiteral("en-US") : QStringLiteral("es-ES");
}

QVariantList I18nProvider::languages() const
{
    return {QVariantMap{{QStringLiteral("code"), QStringLiteral("es")}, {QStringLiteral("label"), QStringLiteral("Español")}},
            QVariantMap{{QStringLiteral("code"), QStringLiteral("en")}, {QStringLiteral("label"), QStringLiteral("English")}}};
}

QStringList I18nProvider::supportedLocales()
{
    return {QStringLiteral("es"), QStringLiteral("en")};
}

} // namespace zorv
