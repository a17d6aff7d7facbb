// Every text key the code or the views use must exist in both dictionaries, and the two
// dictionaries must hold the same keys.
#include "i18nprovider.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace zorv;

namespace {

// Reads the sources as plain text, so a key counts only when it stands as a literal directly after
// the call; a key put together at run time is not seen here. Repeated uses collapse in the set.
QSet<QString> keysUsedInSources()
{
    // Views read texts as  Tr.t("key"...);  C++ calls  text(QStringLiteral("key")...).
    static const QRegularExpression qmlUse(QStringLiteral(R"re(\bTr\.t\(\s*"([A-Za-z0-9_.:-]+)")re"));
    // The wrapper is optional: text(QStringLiteral("a.b")), text(u"a.b") and text("a.b") all
    // capture a.b. The leading \b keeps out longer names that end the same way, such as context(.
    static const QRegularExpression cppUse(
        QStringLiteral(R"re(\btext\(\s*(?:QStringLiteral\(|u)?"([A-Za-z0-9_.:-]+)")re"));
    QSet<QString> keys;
    for (const char *folder : {"page", "host"}) {
        QDirIterator it(QStringLiteral(ZORV_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString content = QString::fromUtf8(file.readAll());
            // The suffix picks the pattern, so a text( call inside a .qml file is not counted as a
            // use.
            const auto &pattern = path.endsWith(u".qml") ? qmlUse : cppUse;
            for (const auto &match : pattern.globalMatch(content))
                keys.insert(match.captured(1));
        }
    }
    return keys;
}

QSet<QString> keysOf(const QHash<QString, QString> &dictionary)
{
    return QSet<QString>(dictionary.keyBegin(), dictionary.keyEnd());
}

} // namespace

class DictionariesTest : public QObject {
    Q_OBJECT
private slots:
    void dictionariesLoaded()
    {
        // One known text per language also catches the two dictionaries being swapped; a missing
        // key gives an empty string and fails too.
        const Dictionaries &embedded = Dictionaries::embedded();
        QVERIFY(!embedded.spanish.isEmpty());
        QVERIFY(!embedded.english.isEmpty());
        QCOMPARE(embedded.spanish.value(QStringLiteral("app.initializing")), QStringLiteral("Inicializando aplicación…"));
        QCOMPARE(embedded.english.value(QStringLiteral("overlay.escHint")), QStringLiteral("to exit"));
    }

    void bothLanguagesHoldTheSameKeys()
    {
        const Dictionaries &embedded = Dictionaries::embedded();
        const QSet<QString> spanish = keysOf(embedded.spanish);
        const QSet<QString> english = keysOf(embedded.english);
        // Both directions are needed, since equal sizes could hide one key missing on each side.
        // QSet has no fixed order, hence the sorting before the lists are reported.
        QStringList onlySpanish = (spanish - english).values();
        QStringList onlyEnglish = (english - spanish).values();
        onlySpanish.sort();
        onlyEnglish.sort();
        QCOMPARE(onlySpanish, QStringList());
        QCOMPARE(onlyEnglish, QStringList());
    }

    void everyUsedKeyExists()
    {
        const QSet<QString> used = keysUsedInSources();
        // With an empty scan the loop below would check nothing and the test would pass.
        QVERIFY2(used.size() >= 7, "the source scan found too few keys; is the pattern still right?");
        const Dictionaries &embedded = Dictionaries::embedded();
        QStringList missing;
        // A key absent from both dictionaries is listed twice, as "a.b (en)" and "a.b (es)".
        for (const QString &key : used) {
            if (!embedded.spanish.contains(key))
                missing << key + QStringLiteral(" (es)");
            if (!embedded.english.contains(key))
                missing << key + QStringLiteral(" (en)");
        }
        missing.sort();
        QCOMPARE(missing, QStringList());
    }

    void noEmptyTexts()
    {
        const Dictionaries &embedded = Dictionaries::embedded();
        // Pointers avoid copying the hashes. Whitespace alone counts as empty, and the first
        // offending key ends the test as its message.
        for (const auto *dictionary : {&embedded.spanish, &embedded.english}) {
            for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(it.key()));
        }
    }
};

QTEST_GUILESS_MAIN(DictionariesTest)
#include "tst_dictionaries.moc"
