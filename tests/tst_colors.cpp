/*
 * Checks how colour texts are read and how a theme of three colours is built from them. Each test
 * runs once per row of the table its _data partner fills, fetches the inputs and compares with the
 * expected column. The path goes from the text parser itself, through QML expressions bound to a
 * color property, to a CoreTheme made from three loose texts or from JSON. The page modules are
 * registered once at the start, before a QML engine imports them.
 */
#include "colors.h"
#include "coretheme.h"
#include "json.h"
#include "pagemodules.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace zorv;

class ColorsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void fromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");

        // The alpha comes last here. QColor's own parser reads eight digits as #AARRGGBB and would
        // take this text as alpha 10 and blue 0x88, so it cannot replace colorFromHex().
        QTest::newRow("alpha last") << "#0A0A0A88" << QColor(10, 10, 10, 0x88);
        QTest::newRow("alpha last, lower case") << "#ff8800ce" << QColor(255, 136, 0, 0xce);
        QTest::newRow("transparent") << "#12345600" << QColor(0x12, 0x34, 0x56, 0);
        QTest::newRow("six digits are opaque") << "#0A0A0A" << QColor(10, 10, 10, 255);
        QTest::newRow("six digits, mixed case") << "#fF8800" << QColor(255, 136, 0, 255);
        // From here to the end of the table the input is rejected, and the answer is an invalid
        // QColor, which does not compare equal to black.
        QTest::newRow("no #") << "0A0A0A88" << QColor();
        QTest::newRow("seven digits") << "#0A0A0A8" << QColor();
        QTest::newRow("three digits") << "#abc" << QColor();
        QTest::newRow("not hexadecimal") << "#GG0000" << QColor();
        // A number parser such as QString::toInt() accepts a sign and, in base 16, a 0x prefix, so
        // a successful conversion alone would not prove that all six characters are digits.
        QTest::newRow("sign") << "#+12345" << QColor();
        QTest::newRow("0x prefix") << "#0x1234" << QColor();
        QTest::newRow("blank around") << " #0A0A0A" << QColor();
        QTest::newRow("a name") << "red" << QColor();
        QTest::newRow("empty") << "" << QColor();
    }

    void fromHex()
    {
        QFETCH(QString, text);
        QTEST(colorFromHex(text), "color");
    }

    // What views see: the singleton and the theme's colours that carry an alpha.
    void inViews_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QColor>("color");
        QTest::newRow("widget backing") << "Theme.widgetBacking" << QColor(10, 10, 10, 0x88);
        QTest::newRow("Colors.hex") << "Colors.hex(\"#FFFFFFCE\")" << QColor(255, 255, 255, 0xce);
    }

    void inViews()
    {
        QFETCH(QString, expression);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The expression is pasted into the QML source as code, and binding it to a color property
        // makes QML convert the result to a QColor.
        component.setData("import QtQuick\nimport Zorv.Core\nQtObject { property color value: " + expression.toUtf8() + " }",
                          QUrl(QStringLiteral("inline.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QTEST(object->property("value").value<QColor>(), "color");
    }

    void themeOfVisuals_data()
    {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("glow");
        QTest::addColumn<QStringList>("theme"); // cyan, blue, fadeColor

        // The three alphas are fixed: cyan is the accent plus CE, blue the secondary plus 33,
        // fadeColor the glow plus 18.
        QTest::newRow("three colours") << "#ff8800" << "#0044ff" << "#22ccaa"
                                       << QStringList{"#ff8800CE", "#0044ff33", "#22ccaa18"};
        QTest::newRow("# optional, blanks ignored") << "ff8800" << "  #0044FF " << "\t22ccaa"
                                                    << QStringList{"#ff8800CE", "#0044FF33", "#22ccaa18"};
        // Whatever follows the sixth digit is dropped before the fixed alpha is added: #ff8800ee
        // becomes #ff8800CE, and 0044ff99zz becomes #0044ff33.
        QTest::newRow("first six digits") << "#ff8800ee" << "0044ff99zz" << "#22ccaa"
                                          << QStringList{"#ff8800CE", "#0044ff33", "#22ccaa18"};
        QTest::newRow("missing falls back") << "" << "" << ""
                                            << QStringList{"#FFFFFFCE", "#30303033", "#00000018"};
        // Too few digits, a letter beyond f and a blank among the six each lead to the default of
        // that colour, the same values as for empty text.
        QTest::newRow("malformed falls back") << "#ff88" << "#gg4400" << "#22 cca"
                                              << QStringList{"#FFFFFFCE", "#30303033", "#00000018"};
    }

    void themeOfVisuals()
    {
        QFETCH(QString, accent);
        QFETCH(QString, secondary);
        QFETCH(QString, glow);
        const CoreTheme theme = CoreTheme::ofVisuals(accent, secondary, glow);
        QTEST((QStringList{theme.cyan, theme.blue, theme.fadeColor}), "theme");
        QVERIFY(colorFromHex(theme.cyan).isValid() && colorFromHex(theme.blue).isValid()
                && colorFromHex(theme.fadeColor).isValid());
    }

    void themeFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("theme");

        QTest::newRow("whole theme") << QByteArray("{\"cyan\":\"#ff8800CE\",\"blue\":\"#0044ff33\",\"fadeColor\":\"#22ccaa18\"}")
                                     << QStringList{"#ff8800CE", "#0044ff33", "#22ccaa18"};
        QTest::newRow("missing member keeps the default") << QByteArray("{\"cyan\":\"#ff8800CE\"}")
                                                          << QStringList{"#ff8800CE", "#30303033", "#00000018"};
        QTest::newRow("not a colour keeps the default") << QByteArray("{\"cyan\":\"orange\",\"blue\":12,\"fadeColor\":null}")
                                                        << QStringList{"#FFFFFFCE", "#30303033", "#00000018"};
        QTest::newRow("another shape") << QByteArray("{\"primary\":\"#ff8800\"}")
                                       << QStringList{"#FFFFFFCE", "#30303033", "#00000018"};
        QTest::newRow("not an object") << QByteArray("\"#ff8800CE\"")
                                       << QStringList{"#FFFFFFCE", "#30303033", "#00000018"};
    }

    void themeFromJson()
    {
        QFETCH(QByteArray, json);
        const auto value = json::parse(json);
        QVERIFY(value);
        const CoreTheme theme = CoreTheme::fromJson(*value);
        QTEST((QStringList{theme.cyan, theme.blue, theme.fadeColor}), "theme");
        // And back: the same three members.
        QCOMPARE(CoreTheme::fromJson(theme.toJson()), theme);
    }
};

QTEST_MAIN(ColorsTest)
#include "tst_colors.moc"
