/*
 * Tests the colour logic behind an editor: three colours are loaded, one slot is active, and edits
 * to it leave through the changed signal. Hex input is judged and handed over at once, while input
 * from the colour area waits for a pause and is upper-cased. Both routes hand over a map of all
 * three colours, so a receiver can replace its whole set. Most tests drive a bare ColorPicker
 * after setColors; the last one loads the QML view to check that the text field and the picker
 * stay in step.
 */
#include "colorpicker.h"
#include "englishtexts.h"
#include "pagemodules.h"
#include "translator.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

QVariantMap colours(const QString &primary, const QString &secondary, const QString &glow)
{
    // The picker reads and hands over its colours under these three keys, so input and expected
    // output are built alike and whole maps can be compared.
    return {{"accent_color", primary}, {"accent_color_secondary", secondary}, {"glow_color", glow}};
}

QVariantMap lastHanded(const QSignalSpy &spy)
{
    // last() needs a non-empty spy, so callers check the signal count before they call this.
    return spy.last().first().toMap();
}

} // namespace

class ColorPickerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first Quick window sets up its scene graph;
        // the software one needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    void hexEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("handed");
        // A half-typed colour is accepted so that the user can get past it: "#" and "#abc" pass,
        // while a missing hash, a non-hex digit or a seventh digit is refused.
        QTest::newRow("hash alone") << "#" << true << "#";
        QTest::newRow("three digits") << "#abc" << true << "#ABC";
        QTest::newRow("six digits") << "#abcdef" << true << "#ABCDEF";
        QTest::newRow("no hash") << "abcdef" << false << "";
        QTest::newRow("not hex") << "#GGGGGG" << false << "";
        QTest::newRow("a name") << "red" << false << "";
        QTest::newRow("too long") << "#abcdef0" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }

    void hexEdits()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, handed);
        ColorPicker picker;
        picker.setColors(colours("#111111", "#222222", "#333333"));
        // Secondary is made active so the check can tell the edited slot from its neighbours,
        // which must come back as they were loaded.
        picker.setActiveSlot(ColorPicker::Secondary);
        QSignalSpy changed(&picker, &ColorPicker::changed);
        QCOMPARE(picker.hexEdited(text), accepted);
        QCOMPARE(changed.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(lastHanded(changed), colours("#111111", handed, "#333333"));
    }

    void theAreaIsGivenOnlyCompleteColours_data()
    {
        // What is stored is shown as it is, but the area gets white for anything short of a hash
        // and six hex digits: "#AB" is shown as "#AB" and passed on as "#ffffff".
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("input");
        QTest::newRow("complete") << "#12AB34" << "#12AB34";
        QTest::newRow("short") << "#AB" << "#ffffff";
        QTest::newRow("a name") << "red" << "#ffffff";
        QTest::newRow("not hex") << "#GGGGGG" << "#ffffff";
        QTest::newRow("missing") << "" << "#ffffff";
    }

    void theAreaIsGivenOnlyCompleteColours()
    {
        QFETCH(QString, stored);
        QFETCH(QString, input);
        ColorPicker picker;
        picker.setColors(colours(stored, "#000000", "#000000"));
        QCOMPARE(picker.shownColor(), stored);
        QCOMPARE(picker.inputColor(), input);
    }

    // A drag hands over one change per pause, upper-cased.
    void theAreaPassesOnAfterAPause()
    {
        ColorPicker picker(nullptr, 120ms);
        picker.setColors(colours("#111111", "#222222", "#333333"));
        QSignalSpy changed(&picker, &ColorPicker::changed);
        // Inputs come about 30 ms apart, so the check after the loop runs near 90 ms, before the
        // 120 ms delay is over even when counted from the first colour. The preview already shows
        // the last one.
        for (const char *colour : {"#aa0000", "#bb0000", "#cc0000"}) {
            picker.inputChanged(QString::fromLatin1(colour));
            QTest::qWait(30);
        }
        QCOMPARE(changed.size(), 0);
        QCOMPARE(picker.shownColor(), QStringLiteral("#CC0000"));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(lastHanded(changed), colours("#CC0000", "#222222", "#333333"));
        QVERIFY(!picker.pending());
    }

    void aPendingColourGoesAtOnce_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("focus lost (flush)") << 0;
        QTest::newRow("another slot") << 1;
        QTest::newRow("the picker goes") << 2;
    }

    void aPendingColourGoesAtOnce()
    {
        QFETCH(int, event);
        // Ten seconds is longer than the test runs, so a change that arrives must come from the
        // event under test and not from the timer.
        auto *picker = new ColorPicker(nullptr, 10s);
        picker->setColors(colours("#111111", "#222222", "#333333"));
        QVariantMap handed;
        int handedCount = 0;
        // The result is kept in locals, not in the picker, because one row deletes the picker and
        // reads the result afterwards.
        connect(picker, &ColorPicker::changed, this, [&](const QVariantMap &c) {
            handed = c;
            ++handedCount;
        });
        picker->inputChanged(QStringLiteral("#00ff00"));
        if (event == 0)
            picker->flush();
        else if (event == 1)
            picker->setActiveSlot(ColorPicker::Glow);
        else
            delete std::exchange(picker, nullptr);
        QCOMPARE(handedCount, 1);
        QCOMPARE(handed, colours("#00FF00", "#222222", "#333333"));
        if (event == 1) {
            // The new slot shows its own colour, not the preview of the old one.
            QCOMPARE(picker->shownColor(), QStringLiteral("#333333"));
        }
        // Deleting null does nothing in the row that already deleted the picker; in the others the
        // destructor must not hand over the same colour a second time.
        delete picker;
        QCOMPARE(handedCount, 1);
    }

    void presetsHandOverAllThree()
    {
        ColorPicker picker;
        picker.setColors(colours("#111111", "#222222", "#333333"));
        QSignalSpy changed(&picker, &ColorPicker::changed);
        const QVariantList presets = picker.presets();
        QCOMPARE(presets.size(), 6);
        QStringList names;
        for (const QVariant &preset : presets)
            names << preset.toMap().value("name").toString();
        QCOMPARE(names, (QStringList{"glacier", "magma", "forest", "nebula", "gold", "mono"}));
        picker.applyPreset(1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(lastHanded(changed), colours("#FF6B4A", "#FFB23F", "#FF3B30"));
        // With six presets the last valid index is 5, so 6 is ignored and the signal count stays
        // at one.
        picker.applyPreset(6);
        QCOMPARE(changed.size(), 1);
    }

    // The hex field on screen: a refused edit puts the colour back and the field keeps following
    // the picker afterwards (another slot, a preset).
    void theHexFieldFollowsThePickerAfterARefusal()
    {
        // The picker and the texts are declared before the window, so the QML that uses them is
        // destroyed first.
        ColorPicker picker;
        picker.setColors(colours("#111111", "#222222", "#333333"));
        // What is handed over goes straight back in through setColors, which makes each accepted
        // edit the picker's own colour.
        connect(&picker, &ColorPicker::changed, &picker, &ColorPicker::setColors);
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"picker", QVariant::fromValue(&picker)}});
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Customize/Editor/ColorPickerView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.resize(560, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = window.rootObject()->findChild<QQuickItem *>(QStringLiteral("hexField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("#111111"));

        field->forceActiveFocus();
        // The cursor must stand at the end for Backspace to take the last digit, turning "#111111"
        // into "#11111", which is incomplete but accepted.
        QTest::keyClick(&window, Qt::Key_End);
        QTest::keyClick(&window, Qt::Key_Backspace);
        QCOMPARE(picker.colorOf(ColorPicker::Primary), QStringLiteral("#11111"));
        // "g" is no hex digit: refused, the field shows the picker's colour again.
        QTest::keyClick(&window, Qt::Key_G);
        QCOMPARE(field->property("text").toString(), QStringLiteral("#11111"));
        QCOMPARE(picker.colorOf(ColorPicker::Primary), QStringLiteral("#11111"));

        picker.setActiveSlot(ColorPicker::Glow);
        QCOMPARE(field->property("text").toString(), QStringLiteral("#333333"));
        picker.applyPreset(1);
        QCOMPARE(field->property("text").toString(), QStringLiteral("#FF3B30"));
        picker.setActiveSlot(ColorPicker::Primary);
        QCOMPARE(field->property("text").toString(), QStringLiteral("#FF6B4A"));
    }
};

QTEST_MAIN(ColorPickerTest)
#include "tst_colorpicker.moc"
