/*
 * Runs the ModelSelector QML component against a scripted HTTP service and reads the text and
 * visibility of two of its child items. Each data row scripts one kind of bad catalogue answer;
 * the editor provider keeps asking on a shortened retry, and the selector, given that provider,
 * has to show the reason. The service is then switched to a good catalogue while everything keeps
 * running, and the retry has to pick it up without help from the test.
 */
#include "agentserviceclient.h"
#include "editorprovider.h"
#include "englishtexts.h"
#include "imagefetcher.h"
#include "pagemodules.h"
#include "scriptedservice.h"
#include "translator.h"

#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace zorv;
using namespace Qt::StringLiterals;

namespace {

const QByteArray modelsKey = "GET /image-editor/models";
const QByteArray catalogue = R"([{"name":"google/nano-banana-2","usage_cases":["image_generation","aspect_ratio"],
                                   "allowed_values":{"aspect_ratio":["1:1","16:9"]}}])";

} // namespace

// The model selector of the image editor, on a provider whose catalogue fails and then loads.
class ModelSelectorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first Quick window exists; the software
        // renderer lets the test run without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    void aFailingCatalogueShowsWhyWhileItRetries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused with a detail") << 503 << QByteArray(R"({"detail":"Catalogue offline"})") << u"Catalogue offline"_s;
        // A 200 answer with no models counts as a failure too. Its body carries no detail, so the
        // text shown is not the service's.
        QTest::newRow("empty catalogue") << 200 << QByteArray("[]") << u"empty catalogue"_s;
    }

    void aFailingCatalogueShowsWhyWhileItRetries()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        ScriptedService service;
        service.set(modelsKey, status, body);
        service.set("GET /image-editor/persistence", 200, "[]");
        QNetworkAccessManager network;
        AgentServiceClient client(service.url(), &network);
        ImageFetcher fetcher(&network);
        EditorProvider::Timings timings;
        // At 100 ms per retry, the two further requests awaited below fit easily into
        // QTRY_VERIFY's default five seconds.
        timings.catalogueRetry = std::chrono::milliseconds(100);
        EditorProvider editor(&client, &fetcher, timings);
        editor.setAuthenticated(true);

        EnglishTexts texts;
        QQmlEngine engine;
        Translator::provide(&engine, &texts);
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine, QUrl(u"qrc:/qt/qml/Zorv/ImageEditor/ModelSelector.qml"_s));
        std::unique_ptr<QObject> selector(component.createWithInitialProperties({{u"editor"_s, QVariant::fromValue(&editor)}}));
        QVERIFY2(selector, qPrintable(component.errorString()));
        auto *line = selector->findChild<QQuickItem *>(u"modelLoading"_s);
        auto *chip = selector->findChild<QQuickItem *>(u"modelChip"_s);
        QVERIFY(line && chip);

        QTRY_COMPARE(line->property("text").toString(), shown);
        QVERIFY(line->isVisible());
        QVERIFY(!chip->isVisible());
        // Still asking, without the user doing anything.
        const int asked = service.count(modelsKey);
        // Two more requests, not one, show that the retry repeats instead of happening once.
        QTRY_VERIFY(service.count(modelsKey) >= asked + 2);
        QCOMPARE(line->property("text").toString(), shown);

        service.set(modelsKey, 200, catalogue);
        QTRY_VERIFY(chip->isVisible());
        QVERIFY(!line->isVisible());
        QVERIFY(editor.modelsError().isEmpty());
    }
};

QTEST_MAIN(ModelSelectorTest)
#include "tst_modelselector.moc"
