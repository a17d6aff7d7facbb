/*
 * Checks how preferences travel between pages, memory and preferences.json, using real temporary
 * folders. A typical test builds one host over a fresh folder, gives each page a bridge from it,
 * sets values through a Preferences object, then reads them back through a page or straight from
 * the file. Bridges of one host share its StoreFacility, which is how one page sees what another
 * wrote; a second host over the same folder plays a restarted process. The store opens at first
 * use, so files a test plants must be in place before that, and expected warnings must be
 * registered before the call that logs them.
 */
#include "commandregistry.h"
#include "desktophostbridge.h"
#include "eventhub.h"
#include "json.h"
#include "preferences.h"
#include "storefacility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;

namespace {

// The host side of two pages in one process: one store facility, one bridge per page.
struct TwoPageHost {
    explicit TwoPageHost(const QString &directory) : stores(directory) {}

    // Allocates a new bridge at each call; tests pass it straight to a Preferences and do not
    // delete it. The window lookup gives null and the link opener an empty string, as preferences
    // need neither.
    DesktopHostBridge *bridge(const QString &label)
    {
        return new DesktopHostBridge(
            label, [](const QString &) { return nullptr; }, &events, &commands, &stores,
            [](const QUrl &) { return QString(); }, &owner);
    }

    QObject owner;
    EventHub events;
    CommandRegistry commands;
    StoreFacility stores;
};

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty
// expected content fails instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so the file ends up holding exactly the content given. The bytes are
// flushed when the QFile goes out of scope, before the caller goes on. A failed QVERIFY returns
// from this helper only: the test is marked as failed but keeps running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void sharedByTwoPagesAndPersisted()
    {
        QTemporaryDir dir;
        TwoPageHost host(dir.path());
        Preferences overlay(host.bridge(QStringLiteral("overlay")));
        Preferences widget(host.bridge(QStringLiteral("main")));

        overlay.set(QStringLiteral("core.theme"), boost::json::object{{"cyan", "#FF0000CE"}});
        const auto seen = widget.get(QStringLiteral("core.theme"));
        QVERIFY(seen);
        QCOMPARE(json::serialize(*seen), QStringLiteral("{\"cyan\":\"#FF0000CE\"}"));

        // Written by the other page than the first key: its save has to keep core.theme as well,
        // or the restarted host below would miss it.
        widget.set(QStringLiteral("widget.position"), boost::json::object{{"x", 10}, {"y", 20}});
        // Saved after every set: a new process reads both values back.
        TwoPageHost restarted(dir.path());
        // The first host is still alive here, so what is read can only have been saved by set
        // itself, not by some flush at shutdown.
        Preferences again(restarted.bridge(QStringLiteral("overlay")));
        QVERIFY(again.get(QStringLiteral("core.theme")));
        QCOMPARE(json::serialize(*again.get(QStringLiteral("widget.position"))), QStringLiteral("{\"x\":10,\"y\":20}"));
    }

    void writesLeaveOnlyTheFile()
    {
        QTemporaryDir dir;
        TwoPageHost host(dir.path());
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        for (int i = 0; i < 20; ++i)
            preferences.set(QStringLiteral("tokens.balance"), i);
        // Hidden files are listed too, so a temporary file left by one of the twenty saves would
        // show up as a second entry even if its name began with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"preferences.json"});
        const auto parsed = json::parse(readFile(dir.filePath(QStringLiteral("preferences.json"))));
        QVERIFY(parsed && parsed->is_object());
        // The loop sets 0 to 19, so the last value wins. as_int64 also demands that the number
        // comes back as a signed integer and not as a double.
        QCOMPARE(parsed->at("tokens.balance").as_int64(), 19);
    }

    // Setting the value a key already has writes nothing (the account state re-establishes the
    // same user every few seconds while it waits for a verification).
    void sameValueIsNotRewritten()
    {
        QTemporaryDir dir;
        TwoPageHost host(dir.path());
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        preferences.set(QStringLiteral("auth.lastEmail"), "ana@zorv.es");
        preferences.set(QStringLiteral("auth.displayName:ana@zorv.es"), "ana");
        // The store has its values in memory by now, so this invalid JSON does no harm to the
        // comparison that set makes; it only shows whether the file gets replaced.
        writeFile(path, "marker"); // any write from now on replaces this
        preferences.set(QStringLiteral("auth.lastEmail"), "ana@zorv.es");
        preferences.set(QStringLiteral("auth.displayName:ana@zorv.es"), "ana");
        QCOMPARE(readFile(path), QByteArray("marker"));
        // A change of case alone is a different value, so this one is saved and the marker goes.
        preferences.set(QStringLiteral("auth.displayName:ana@zorv.es"), "Ana");
        QVERIFY(readFile(path).contains("\"Ana\""));
    }

    void corruptFileIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated JSON") << QByteArray("{\"locale\": \"en\", \"hotk");
        QTest::newRow("not an object") << QByteArray("[\"locale\", \"en\"]");
        // The length is given because the first byte is zero and would otherwise end the array at
        // once. The 12 counts the eleven bytes written here and the literal's own closing zero.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    }

    void corruptFileIsNeverOverwritten()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, content);

        TwoPageHost host(dir.path());
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        // The store is opened by the set below, so the warning is expected from there on. QTest
        // fails the test if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[zorv\\] preferences store unavailable: ")));
        preferences.set(QStringLiteral("locale"), "en");
        // Works in memory for the page's life...
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
        // Clearing is the operation most likely to write an empty object over the damaged file, so
        // it is tried before the file is compared.
        preferences.clear();
        QVERIFY(!preferences.get(QStringLiteral("locale")));
        // ...and the file is exactly as it was.
        QCOMPARE(readFile(path), content);
    }

    // A save killed between writing its temporary file and renaming it leaves that file behind;
    // the next start takes it away, and only files of that form.
    void leftoverSavesAreRemovedAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a save's temporary file") << QStringLiteral("preferences.json.Ab12Cd") << true;
        QTest::newRow("another one") << QStringLiteral("preferences.json.zzzzzz") << true;
        QTest::newRow("digits only") << QStringLiteral("preferences.json.012345") << true;
        // Five and seven characters bracket the accepted form: the store's file name, a dot and
        // exactly six letters or digits.
        QTest::newRow("five characters") << QStringLiteral("preferences.json.Ab12C") << false;
        QTest::newRow("seven characters") << QStringLiteral("preferences.json.Ab12Cde") << false;
        QTest::newRow("a copy") << QStringLiteral("preferences.json.bak") << false;
        QTest::newRow("not alphanumeric") << QStringLiteral("preferences.json.Ab-2Cd") << false;
        QTest::newRow("another file's") << QStringLiteral("settings.json.Ab12Cd") << false;
    }

    void leftoverSavesAreRemovedAtStart()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        // The cleaning must not depend on whether the store itself can be read, so each name is
        // tried beside a good file and beside a truncated one.
        for (const bool corrupt : {false, true}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("preferences.json"));
            const QByteArray content = corrupt ? QByteArray("{\"locale\": \"e") : QByteArray("{\"locale\":\"en\"}");
            writeFile(path, content);
            // The leftover says "es" where the good file says "en": were it ever taken for the
            // store, the locale read below would give it away.
            writeFile(dir.filePath(name), "{\"locale\":\"es\",\"hot");
            TwoPageHost host(dir.path());
            Preferences preferences(host.bridge(QStringLiteral("overlay")));
            // Registered for the damaged file alone, since an expected message that never comes is
            // a failure too.
            if (corrupt)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[zorv\\] preferences store unavailable: ")));
            // The first use opens the store: that is the start.
            const auto locale = preferences.getString(QStringLiteral("locale"));
            QCOMPARE(locale, corrupt ? std::nullopt : std::optional<QString>(QStringLiteral("en")));
            QCOMPARE(QFile::exists(dir.filePath(name)), !removed);
            QCOMPARE(readFile(path), content);
        }
    }

    void outsideTheHostValuesLiveInMemory()
    {
        Preferences preferences(nullptr);
        QVERIFY(!preferences.get(QStringLiteral("hotkey.toggle")));
        preferences.set(QStringLiteral("hotkey.toggle"), "Control+Shift+KeyK");
        QCOMPARE(preferences.getString(QStringLiteral("hotkey.toggle")),
                 std::optional<QString>(QStringLiteral("Control+Shift+KeyK")));
        // A second object without a host starts empty: the values belong to one Preferences and
        // are not shared through the process.
        Preferences reloaded(nullptr);
        QVERIFY(!reloaded.get(QStringLiteral("hotkey.toggle")));
    }

    void clearEmptiesTheFile()
    {
        QTemporaryDir dir;
        TwoPageHost host(dir.path());
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        preferences.set(QStringLiteral("hotkey.toggle"), "F5");
        preferences.set(QStringLiteral("locale"), "en");
        preferences.clear();
        QVERIFY(!preferences.get(QStringLiteral("hotkey.toggle")));
        QVERIFY(!preferences.get(QStringLiteral("locale")));
        // Clearing leaves the file in place with an empty object rather than deleting it; trimmed
        // allows for a final line break.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("preferences.json"))).trimmed(), QByteArray("{}"));
    }

    void unwritableFolderKeepsTheValueInMemory()
    {
        QTemporaryDir dir;
        // A file where the data folder should be: the folder cannot be created.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        writeFile(blocked, "x");
        // The path runs through a regular file, so creating the folder fails even for root, which
        // a folder without write permission would not ensure.
        TwoPageHost host(blocked + QStringLiteral("/com.zorv.app"));
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[zorv\\] failed to persist pref \"locale\": ")));
        preferences.set(QStringLiteral("locale"), "en");
        QCOMPARE(preferences.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
    }

    void keyOrderIsKept()
    {
        QTemporaryDir dir;
        TwoPageHost host(dir.path());
        Preferences preferences(host.bridge(QStringLiteral("overlay")));
        // The keys are in reverse alphabetical order, so a container that sorted them would give
        // alpha first and fail.
        preferences.set(QStringLiteral("news.read"), boost::json::object{{"zeta", 1}, {"alpha", 2}});
        QCOMPARE(json::serialize(*preferences.get(QStringLiteral("news.read"))), QStringLiteral("{\"zeta\":1,\"alpha\":2}"));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
