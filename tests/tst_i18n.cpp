#include "i18nprovider.h"
#include "json.h"
#include "preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace zorv;

namespace {

const Dictionaries fixture{
    {{"both", "ambos"}, {"only.es", "solo español"}, {"count", "{count} de {count}"}},
    {{"both", "both"}, {"only.en", "English only"}, {"count", "{count} of {count}"}},
};

} // namespace

class I18nTest : public QObject {
    Q_OBJECT
private slots:
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");

        QTest::newRow("es, in both") << "es" << "both" << "ambos";
        QTest::newRow("en, in both") << "en" << "both" << "both";
        QTest::newRow("en, Spanish only falls back to Spanish") << "en" << "only.es" << "solo español";
        QTest::newRow("es, English only shows the key") << "es" << "only.en" << "only.en";
        QTest::newRow("en, English only") << "en" << "only.en" << "English only";
        QTest::newRow("missing everywhere shows the key") << "en" << "nowhere.key" << "nowhere.key";
    }

    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        Preferences preferences(nullptr);
        I18nProvider i18n(&preferences, nullptr, fixture);
        i18n.setLocale(locale);
        QTEST(i18n.t(key), "text");
        // QML reads the same texts through the strings map.
        if (key != u"nowhere.key")
            QTEST(i18n.strings()->value(key).toString(), "text");
    }

    void placeholdersReplaceFirstOccurrence()
    {
        QCOMPARE(I18nProvider::fill(QStringLiteral("{count} of {count}"), QStringLiteral("count"), QStringLiteral("3")),
                 QStringLiteral("3 of {count}"));
        QCOMPARE(I18nProvider::fill(QStringLiteral("no placeholder"), QStringLiteral("n"), QStringLiteral("1")),
                 QStringLiteral("no placeholder"));
        QCOMPARE(I18nProvider::fill(QStringLiteral("{name}"), QStringLiteral("name"), QStringLiteral("{name}")),
                 QStringLiteral("{name}"));
    }

    void storedLocaleAppliesAtStart_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("changes");

        QTest::newRow("en") << QVariant("en") << "en" << 1;
        QTest::newRow("es") << QVariant("es") << "es" << 0;
        QTest::newRow("unknown code") << QVariant("fr") << "es" << 0;
        QTest::newRow("not a text") << QVariant(42) << "es" << 0;
        QTest::newRow("absent") << QVariant() << "es" << 0;
    }

    void storedLocaleAppliesAtStart()
    {
        QFETCH(QVariant, stored);
        Preferences preferences(nullptr);
        if (stored.isValid())
            preferences.set(QStringLiteral("locale"), json::fromVariant(stored));

        I18nProvider i18n(&preferences, nullptr, fixture);
        QCOMPARE(i18n.locale(), QStringLiteral("es"));
        QSignalSpy changed(&i18n, &I18nProvider::localeChanged);
        i18n.start();
        QTEST(i18n.locale(), "locale");
        QTEST(int(changed.count()), "changes");
        // The stored value is never rewritten by reading it.
        if (stored.isValid())
            QCOMPARE(json::toVariant(*preferences.get(QStringLiteral("locale"))), stored);
    }

    void setLocaleStoresAndRefreshesStrings()
    {
        Preferences preferences(nullptr);
        I18nProvider i18n(&preferences, nullptr, fixture);
        QSignalSpy changed(&i18n, &I18nProvider::localeChanged);

        i18n.setLocale(QStringLiteral("en"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(i18n.strings()->value(QStringLiteral("both")).toString(), QStringLiteral("both"));
        QCOMPARE(i18n.formattingTag(), QStringLiteral("en-US"));

        i18n.setLocale(QStringLiteral("de"));
        QCOMPARE(i18n.locale(), QStringLiteral("en"));
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(I18nTest)
#include "tst_i18n.moc"
