/*
 * Tests how interface texts are found, filled in and switched between Spanish and English. A
 * provider built on a small fixture looks keys up in the current language, stores a chosen
 * language in the preferences and signals the change. QML views reach it through a Translator tied
 * to their engine, so their bindings update when the language does. A stored language takes effect
 * only once start() is called.
 */
#include "i18nprovider.h"
#include "json.h"
#include "pagemodules.h"
#include "preferences.h"
#include "translator.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <QSignalSpy>
#include <QTest>

using namespace zorv;

namespace {

// Spanish comes first, English second. Each has a key the other lacks, to show that the fallback
// runs one way only, and "count" repeats its placeholder to show that one occurrence is filled.
const Dictionaries fixture{
    {{"both", "ambos"}, {"only.es", "solo español"}, {"count", "{count} de {count}"}},
    {{"both", "both"}, {"only.en", "English only"}, {"count", "{count} of {count}"}},
};

} // namespace

class I18nTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, because the QML below imports Zorv.Core.
    void initTestCase() { registerPageModules(); }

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

    // English looks in its own texts, then the Spanish ones, then shows the key; Spanish goes
    // straight from its own texts to the key.
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        Preferences preferences(nullptr);
        I18nProvider i18n(&preferences, nullptr, fixture);
        i18n.setLocale(locale);
        QTEST(i18n.text(key), "text");
    }

    void placeholdersReplaceFirstOccurrence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("filled");
        QTest::newRow("first of two") << "{count} of {count}" << QVariantMap{{"count", 3}} << "3 of {count}";
        QTest::newRow("no placeholder") << "no placeholder" << QVariantMap{{"n", 1}} << "no placeholder";
        // A filled-in value is not scanned again for its own name, so this ends with the braces
        // still in place.
        QTest::newRow("value holding its own name") << "{name}" << QVariantMap{{"name", "{name}"}} << "{name}";
        // QVariantMap sorts by key, so the order in which the arguments are written here has no
        // effect.
        QTest::newRow("two names") << "{a} and {b}" << QVariantMap{{"b", "B"}, {"a", "A"}} << "A and B";
        QTest::newRow("unknown name left") << "{a} {z}" << QVariantMap{{"a", "A"}} << "A {z}";
    }

    void placeholdersReplaceFirstOccurrence()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, args);
        QTEST(Texts::fill(text, args), "filled");
    }

    // Views read texts through their engine's Tr; a binding follows a change of language.
    void viewsFollowTheLanguage()
    {
        Preferences preferences(nullptr);
        I18nProvider i18n(&preferences, nullptr, fixture);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before the component is created, since the bindings read their texts during
        // creation.
        Translator::provide(&engine, &i18n);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zorv.Core\nItem {\n"
                          "    property string plain: Tr.t(\"both\")\n"
                          "    property string filled: Tr.t(\"count\", { count: 7 })\n"
                          "    property string language: Tr.language\n}\n",
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        // A QML mistake gives a null object; the component's error text then explains the failure.
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("plain").toString(), QStringLiteral("ambos"));
        QCOMPARE(view->property("filled").toString(), QStringLiteral("7 de {count}"));
        // The view is not rebuilt: the same object must show the new texts, including the one with
        // an argument.
        i18n.setLocale(QStringLiteral("en"));
        QCOMPARE(view->property("plain").toString(), QStringLiteral("both"));
        QCOMPARE(view->property("filled").toString(), QStringLiteral("7 of {count}"));
        QCOMPARE(view->property("language").toString(), QStringLiteral("en"));

        // Each engine reads its own page's texts: one given none shows the keys, while the first
        // engine, now in English, shows the English text of the same key.
        QQmlEngine bare;
        bare.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent bareComponent(&bare);
        bareComponent.setData("import QtQuick\nimport Zorv.Core\nItem { property string plain: Tr.t(\"only.en\") }\n",
                              QUrl());
        std::unique_ptr<QObject> bareView(bareComponent.create());
        QVERIFY2(bareView, qPrintable(bareComponent.errorString()));
        QCOMPARE(bareView->property("plain").toString(), QStringLiteral("only.en"));
        // Made by hand for the first engine, this translator must find the provider given to that
        // engine and not the bare one's lack of texts.
        const std::unique_ptr<Translator> english(Translator::create(&engine, &engine));
        QCOMPARE(english->translate(QStringLiteral("only.en")), QStringLiteral("English only"));
    }

    // Spanish is already the starting language, so only a stored "en" counts as a change; unknown
    // or non-text values leave Spanish in place without a signal.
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
        // An invalid variant stands for a preference that was never set, which differs from one
        // holding a bad value.
        if (stored.isValid())
            preferences.set(QStringLiteral("locale"), json::fromVariant(stored));

        I18nProvider i18n(&preferences, nullptr, fixture);
        // Building the provider does not read the preference yet, even when "en" is stored.
        QCOMPARE(i18n.locale(), QStringLiteral("es"));
        // Attached before start(), or the change made there would go uncounted.
        QSignalSpy changed(&i18n, &I18nProvider::languageChanged);
        i18n.start();
        QTEST(i18n.locale(), "locale");
        // Cast because the column holds an int and QTEST compares values of the same type.
        QTEST(int(changed.count()), "changes");
        // The stored value is never rewritten by reading it.
        if (stored.isValid())
            QCOMPARE(json::toVariant(*preferences.get(QStringLiteral("locale"))), stored);
    }

    void setLocaleStoresAndChangesTexts()
    {
        Preferences preferences(nullptr);
        I18nProvider i18n(&preferences, nullptr, fixture);
        QSignalSpy changed(&i18n, &I18nProvider::languageChanged);

        i18n.setLocale(QStringLiteral("en"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(i18n.text(QStringLiteral("both")), QStringLiteral("both"));
        QCOMPARE(i18n.formattingTag(), QStringLiteral("en-US"));

        // A language without texts is ignored altogether: the locale, the stored preference and
        // the signal count stay as "en" left them.
        i18n.setLocale(QStringLiteral("de"));
        QCOMPARE(i18n.locale(), QStringLiteral("en"));
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(changed.count(), 1);
    }
};

// The views create QtQuick items, so a GUI application is needed here.
QTEST_MAIN(I18nTest)
#include "tst_i18n.moc"
