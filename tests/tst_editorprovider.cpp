#include "agentserviceclient.h"
#include "coro.h"
#include "editorimages.h"
#include "editorprovider.h"
#include "historymodel.h"
#include "imageactions.h"
#include "imagefetcher.h"
#include "imagereferences.h"
#include "presets.h"
#include "rawhttpserver.h"
#include "scriptedservice.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <boost/json.hpp>

#include <memory>

using namespace zorv;
using namespace Qt::StringLiterals;

namespace {

const QByteArray modelsKey = "GET /image-editor/models";
const QByteArray generateKey = "POST /image-editor/generate";
const QByteArray reshapeKey = "POST /image-editor/edition/reshape";
const QByteArray inpaintKey = "POST /image-editor/edition/inpainting";
const QByteArray transparencyKey = "POST /image-editor/edition/transparency";
const QByteArray alternativesKey = "POST /image-editor/prompts/alternatives";
const QByteArray improveKey = "POST /image-editor/prompts/improve";
const QByteArray historyKey = "GET /image-editor/persistence";

const QString savedId = u"0a1b2c3d-4e5f-6789-abcd-ef0123456789"_s;

const QByteArray catalogue = R"([
    {"name":"x/square","usage_cases":["image_generation","aspect_ratio"],"allowed_values":{"aspect_ratio":["1:1","4:3"]}},
    {"name":"google/nano-banana-2","usage_cases":["image_generation","aspect_ratio","resolution","transparency","perspective","inpainting"],
     "allowed_values":{"aspect_ratio":["match_input_image","16:9","1:1"],"resolution":["1K","2K","4K"]}},
    {"name":"x/plain","usage_cases":["aspect_ratio"]}])";

QByteArray pngBytes(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of any size that stays small on disk: one-bit grey rows of zeros.
QByteArray blankPng(int width, int height)
{
    const auto crc = [](const QByteArray &data) {
        quint32 c = 0xffffffffu;
        for (const char byte : data) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    const auto bigEndian = [](quint32 value) {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc(type + data));
    };
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    const QByteArray stream = qCompress(rows, 9).mid(4); // a zlib stream without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", stream) + chunk("IEND", {});
}

QByteArray jpegBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

QString dataUrl(const QByteArray &png)
{
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

// A provider against a scripted agent service, signed in, with its catalogue loaded.
struct Editor {
    explicit Editor(const QByteArray &models = catalogue,
                    std::chrono::milliseconds deadline = EditorProvider::Timings{}.operationDeadline, int slowMs = 0)
        : service({}, slowMs)
    {
        service.set(modelsKey, 200, models);
        service.set(historyKey, 200, "[]");
        service.set(generateKey, 200, R"({"url":"http://127.0.0.1:1/result.png"})");
        service.set(reshapeKey, 200, R"({"url":"http://127.0.0.1:1/reshaped.png"})");
        service.set(inpaintKey, 200, R"({"url":"http://127.0.0.1:1/painted.png"})");
        service.set(transparencyKey, 200, R"({"url":"http://127.0.0.1:1/clear.png"})");
        client = std::make_unique<AgentServiceClient>(service.url(), &network);
        fetcher = std::make_unique<ImageFetcher>(&network);
        EditorProvider::Timings timings;
        timings.catalogueRetry = std::chrono::milliseconds(100);
        timings.operationDeadline = deadline;
        provider = std::make_unique<EditorProvider>(client.get(), fetcher.get(), timings);
        provider->setGuidePictureSource([](const QString &file) { return file.toUtf8(); });
        provider->setAuthenticated(true);
    }
    bool loaded() { return QTest::qWaitFor([this] { return !provider->modelsLoading(); }, 3000); }

    boost::json::object lastBody(const QByteArray &key) const
    {
        for (auto it = service.requests.crbegin(); it != service.requests.crend(); ++it) {
            const QByteArray target = it->target.left(it->target.indexOf('?') < 0 ? it->target.size() : it->target.indexOf('?'));
            if (it->method + ' ' + target == key)
                return boost::json::parse(std::string_view(it->body.constData(), size_t(it->body.size()))).as_object();
        }
        return {};
    }
    QByteArray lastTarget(const QByteArray &key) const
    {
        for (auto it = service.requests.crbegin(); it != service.requests.crend(); ++it) {
            if (it->method + ' ' + it->target.left(it->target.indexOf('?')) == key || it->method + ' ' + it->target == key)
                return it->target;
        }
        return {};
    }

    ScriptedService service;
    QNetworkAccessManager network;
    std::unique_ptr<AgentServiceClient> client;
    std::unique_ptr<ImageFetcher> fetcher;
    std::unique_ptr<EditorProvider> provider;
};

QString text(const boost::json::value &value)
{
    return value.is_string() ? QString::fromUtf8(value.get_string().data(), qsizetype(value.get_string().size())) : QString();
}

} // namespace

class EditorProviderTest : public QObject {
    Q_OBJECT

private slots:
    void catalogueChoosesTheDefaultModel()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        QCOMPARE(editor.provider->model(), u"google/nano-banana-2"_s);
        QVERIFY(editor.provider->modelsError().isEmpty());
    }

    void emptyCatalogueRetries()
    {
        Editor editor("[]");
        QTRY_VERIFY_WITH_TIMEOUT(editor.service.count(modelsKey) >= 3, 3000);
        QVERIFY(editor.provider->modelsLoading());
        QCOMPARE(editor.provider->modelsError(), u"empty catalogue"_s);
        editor.service.set(modelsKey, 200, catalogue);
        QTRY_VERIFY(!editor.provider->modelsLoading());
        const int calls = editor.service.count(modelsKey);
        QTest::qWait(300);
        QCOMPARE(editor.service.count(modelsKey), calls);
    }

    void signedOutLoadsNothing()
    {
        ScriptedService service;
        QNetworkAccessManager network;
        AgentServiceClient client(service.url(), &network);
        ImageFetcher fetcher(&network);
        EditorProvider provider(&client, &fetcher);
        provider.setAuthenticated(false);
        QVERIFY(!provider.modelsLoading());
        QTest::qWait(100);
        QVERIFY(service.calls.isEmpty());
    }

    void signingOutDropsTheHistory()
    {
        Editor editor;
        editor.service.set(historyKey, 200, (R"([{"id":")" + savedId + R"(","reason":"area","created_at":"x"}])").toUtf8());
        QVERIFY(editor.loaded());
        QTRY_COMPARE(editor.provider->history().size(), 1);
        const int asked = editor.service.count(historyKey);
        editor.provider->setAuthenticated(false);
        QVERIFY(editor.provider->history().isEmpty());
        QTest::qWait(100);
        QCOMPARE(editor.service.count(historyKey), asked);
    }

    void modelFollowsTheView()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setModel(u"x/square"_s);
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->openCategory(u"edit"_s);
        editor.provider->openSubmenu(u"area"_s);
        // Only one model paints areas: it replaces the choice that cannot.
        QCOMPARE(editor.provider->availableModelNames(), QStringList{u"google/nano-banana-2"_s});
        QCOMPARE(editor.provider->model(), u"google/nano-banana-2"_s);
        editor.provider->openSubmenu(u"resize"_s);
        QCOMPARE(editor.provider->model(), u"google/nano-banana-2"_s);
    }

    void proportionFollowsUntilPicked()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        QCOMPARE(editor.provider->proportion(), u"16:9"_s);
        editor.provider->setSharedAttachments(ImageAttachments{{u"att-1"_s, u"a.jpg"_s, dataUrl(pngBytes({2, 2}))}});
        QCOMPARE(editor.provider->genAspectOptions().first(), u"match_input_image"_s);
        QCOMPARE(editor.provider->proportion(), u"match_input_image"_s);
        editor.provider->setSharedAttachments(ImageAttachments{});
        QCOMPARE(editor.provider->proportion(), u"16:9"_s);
        editor.provider->setProportion(u"16:9"_s);
        editor.provider->setSharedAttachments(ImageAttachments{{u"att-2"_s, u"b.jpg"_s, dataUrl(pngBytes({2, 2}))}});
        QCOMPARE(editor.provider->proportion(), u"16:9"_s);
        // A model that does not offer the picked ratio moves it to its preferred entry.
        editor.provider->setModel(u"x/square"_s);
        QCOMPARE(editor.provider->proportion(), u"1:1"_s);
    }

    void viewerImageJoinsGenerationOnceUnlessRemoved()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        const QString image = dataUrl(pngBytes({3, 3}));
        editor.provider->setImage(image);
        QVERIFY(editor.provider->sharedAttachments().isEmpty());
        editor.provider->openCategory(u"generation"_s);
        QCOMPARE(editor.provider->sharedAttachments().size(), 1);
        const ImageAttachment added = editor.provider->sharedAttachments().first();
        QVERIFY(added.id.startsWith(u"viewer-"_s));
        QCOMPARE(added.name, u"viewer.jpg"_s);
        QCOMPARE(added.url, image);
        editor.provider->removeSharedAttachment(added.id);
        editor.provider->goHome();
        editor.provider->openCategory(u"generation"_s);
        QVERIFY(editor.provider->sharedAttachments().isEmpty());
        editor.provider->addViewerToPrompt();
        QCOMPARE(editor.provider->sharedAttachments().size(), 1);
        editor.provider->setImage(dataUrl(pngBytes({5, 5})));
        QCOMPARE(editor.provider->sharedAttachments().size(), 2);
    }

    void generationSendsReferencesInOrder()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        const QString savedUrl = u"HTTP://127.0.0.1:37548/Image-Editor/Persistence/"_s + savedId.toUpper() + u"/IMAGE"_s;
        editor.provider->setSharedAttachments(ImageAttachments{{u"a"_s, u"a.jpg"_s, dataUrl("hello")},
                                                               {u"b"_s, u"b.jpg"_s, savedUrl}});
        editor.provider->setSharedPrompt(u"  a red fox  "_s);
        runTask(editor.provider->runGeneration());
        QVERIFY2(editor.provider->error().isEmpty(), qPrintable(editor.provider->error()));
        const auto body = editor.lastBody(generateKey);
        QCOMPARE(text(body.at("prompt")), u"a red fox"_s);
        QCOMPARE(text(body.at("reason")), u"generation"_s);
        QCOMPARE(text(body.at("model_name")), u"google/nano-banana-2"_s);
        QCOMPARE(text(body.at("aspect_ratio")), u"match_input_image"_s);
        const auto &inputs = body.at("image_input").as_array();
        QCOMPARE(inputs.size(), size_t(2));
        QCOMPARE(text(inputs[0].at("base64")), u"aGVsbG8="_s);
        QCOMPARE(text(inputs[0].at("mime_type")), u"image/png"_s);
        QCOMPARE(text(inputs[1].at("persisted_id")), savedId.toUpper());
        QCOMPARE(editor.provider->image(), u"http://127.0.0.1:1/result.png"_s);
        QTRY_COMPARE(editor.service.count(historyKey), 2);
    }

    void doubleClickSendsOneRequest()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.service.hang(generateKey);
        editor.provider->setSharedPrompt(u"fox"_s);
        QSignalSpy busy(editor.provider.get(), &EditorProvider::busyChanged);
        editor.provider->trigger(u"generation"_s);
        editor.provider->trigger(u"generation"_s);
        editor.provider->trigger(u"improve"_s);
        QVERIFY(editor.provider->busy());
        QTRY_COMPARE(editor.service.count(generateKey), 1);
        QTest::qWait(100);
        QCOMPARE(editor.service.count(generateKey), 1);
        QCOMPARE(editor.service.count(improveKey), 0);
        QCOMPARE(busy.count(), 1);
    }

    // The current image comes from a server that sends its headers at once and its body only
    // after 800 ms; the operation is given up before that, so what arrives late must change nothing.
    void anOperationGivenUpIgnoresItsLateReply_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("error");
        QTest::newRow("past its deadline") << false << EditorProvider::timedOutText();
        QTest::newRow("cancelled") << true << QString();
    }
    void anOperationGivenUpIgnoresItsLateReply()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, error);
        const QByteArray png = pngBytes({4, 4});
        RawHttpServer slowImage(
            [&png](const RawHttpServer::Request &) {
                const QByteArray whole = RawHttpServer::response(200, "OK", png, "image/png");
                const qsizetype head = whole.indexOf("\r\n\r\n") + 4;
                return QList<QByteArray>{whole.left(head), whole.mid(head)};
            },
            800);
        Editor editor(catalogue, std::chrono::milliseconds(cancel ? 60000 : 200));
        QVERIFY(editor.loaded());
        const QString image = slowImage.url().toString() + u"/picture.png"_s;
        editor.provider->setImage(image);
        editor.provider->trigger(u"reshape"_s);
        QVERIFY(editor.provider->busy());
        if (cancel)
            editor.provider->cancelOperation();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.provider->busy(), 600);
        QCOMPARE(editor.provider->error(), error);
        // Free again: another operation runs at once.
        editor.provider->setSharedPrompt(u"fox"_s);
        runTask(editor.provider->runGeneration());
        QCOMPARE(editor.service.count(generateKey), 1);
        const QString generated = editor.provider->image();
        QCOMPARE(generated, u"http://127.0.0.1:1/result.png"_s);
        QTRY_VERIFY_WITH_TIMEOUT(slowImage.requests.size() == 1, 2000);
        QTest::qWait(1000);
        QCOMPARE(editor.service.count(reshapeKey), 0);
        QCOMPARE(editor.provider->image(), generated);
        QVERIFY(!editor.provider->busy());
    }

    // Dropped with a good picture after them: bad files are skipped, the good one still arrives.
    void badDroppedFilesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("prepared"); // invalid: skipped
        QTest::newRow("20000 x 20000 PNG") << blankPng(20000, 20000) << QSize();
        QTest::newRow("the same PNG, small") << blankPng(300, 200) << QSize(300, 200);
        QTest::newRow("JPEG cut in its header") << jpegBytes({800, 600}).left(60) << QSize();
        QTest::newRow("JPEG cut in its data") << jpegBytes({800, 600}).chopped(2000) << QSize(800, 600);
        QTest::newRow("not an image") << QByteArray("<html>not a picture</html>") << QSize();
    }
    void badDroppedFilesAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, prepared);
        Editor editor;
        QVERIFY(editor.loaded());
        QTemporaryDir folder;
        const auto write = [&folder](const QString &name, const QByteArray &content) {
            QFile file(folder.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(content);
            return QUrl::fromLocalFile(file.fileName());
        };
        editor.provider->addFiles({write(u"bad.png"_s, bytes), write(u"good.png"_s, pngBytes({30, 20}))}, u"shared"_s);
        QTRY_VERIFY(!editor.provider->sharedAttachments().isEmpty());
        const ImageAttachments attachments = editor.provider->sharedAttachments();
        QCOMPARE(attachments.size(), prepared.isValid() ? 2 : 1);
        QCOMPARE(attachments.last().name, u"good.jpg"_s);
        if (prepared.isValid()) {
            QCOMPARE(attachments.first().name, u"bad.jpg"_s);
            QCOMPARE(EditorImages().picture(attachments.first().url).size(), prepared);
        }
    }

    // The viewer, its minimap and an attachment's thumbnail all come from one decoding.
    void imagesAreDecodedOnce()
    {
        EditorImages images;
        const QString url = dataUrl(pngBytes({5000, 2000}, Qt::green));
        QList<QFuture<QImage>> views;
        for (const QSize size : {QSize(), QSize(104, 104), QSize(), QSize(240, 240)})
            views.append(QtConcurrent::run([&images, url, size] { return images.picture(url, size); }));
        for (auto &view : views)
            view.waitForFinished();
        QCOMPARE(images.registry()->decodes, 1);
        QCOMPARE(views[0].result().size(), QSize(4096, 1638));
        QCOMPARE(views[1].result().size(), QSize(104, 41));
        QCOMPARE(views[3].result().pixelColor(10, 10), QColor(Qt::green));
        // Not used any more: the decoded picture goes with it, and a later view decodes anew.
        images.keepOnly({url});
        QCOMPARE(images.picture(url).size(), QSize(4096, 1638));
        QCOMPARE(images.registry()->decodes, 1);
        images.keepOnly({});
        QVERIFY(images.registry()->entries.isEmpty());
        // A picture too large to decode shows nothing, without bringing anything down.
        QVERIFY(images.picture(dataUrl(blankPng(20000, 20000))).isNull());
        QCOMPARE(images.registry()->decodes, 2);
    }

    void missingInputsAreNotices_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("notice");
        QTest::newRow("generation without prompt") << "generation" << true << "editor.needPrompt";
        QTest::newRow("resize without image") << "reshape" << false << "editor.needImage";
        QTest::newRow("background without prompt") << "transparency" << true << "editor.needPrompt";
        QTest::newRow("area without mask") << "inpainting" << true << "editor.needMask";
        QTest::newRow("perspective unchosen") << "perspective" << true << "editor.needPerspective";
        QTest::newRow("alternatives without image") << "alternatives" << false << "editor.needImage";
    }
    void missingInputsAreNotices()
    {
        QFETCH(QString, operation);
        QFETCH(bool, withImage);
        QFETCH(QString, notice);
        Editor editor;
        QVERIFY(editor.loaded());
        if (withImage)
            editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        if (operation == u"inpainting")
            editor.provider->setSharedPrompt(u"a hat"_s);
        const int before = editor.service.requests.size();
        editor.provider->trigger(operation);
        QTRY_VERIFY(!editor.provider->busy());
        QCOMPARE(editor.provider->notice(), notice);
        QVERIFY(editor.provider->error().isEmpty());
        QCOMPARE(editor.service.requests.size(), before);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("402") << 402 << QByteArray(R"({"detail":"Payment Required"})")
                             << EditorProvider::tokensText();
        QTest::newRow("detail") << 500 << QByteArray(R"({"detail":"model exploded"})") << "model exploded";
        QTest::newRow("no url") << 200 << QByteArray(R"({"id":"x"})") << EditorProvider::failedText();
        QTest::newRow("empty url") << 200 << QByteArray(R"({"url":""})") << EditorProvider::failedText();
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Editor editor;
        QVERIFY(editor.loaded());
        const QString image = dataUrl(pngBytes({4, 4}));
        editor.provider->setImage(image);
        editor.service.set(reshapeKey, status, body);
        runTask(editor.provider->runReshape());
        QCOMPARE(editor.provider->error(), error);
        QCOMPARE(editor.provider->image(), image);
        QVERIFY(!editor.provider->busy());
    }

    void errorClearsItself()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.service.set(generateKey, 500, R"({"detail":"nope"})");
        editor.provider->setSharedPrompt(u"x"_s);
        runTask(editor.provider->runGeneration());
        QCOMPARE(editor.provider->error(), u"nope"_s);
        editor.provider->flashNotice(u"editor.needImage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(editor.provider->notice().isEmpty(), 4000);
        QCOMPARE(editor.provider->error(), u"nope"_s);
        QTRY_VERIFY_WITH_TIMEOUT(editor.provider->error().isEmpty(), 4000);
    }

    void noModelForTheOperation()
    {
        Editor editor(R"([{"name":"x/gen","usage_cases":["image_generation"]}])");
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->setBgPrompt(u"remove the background"_s);
        runTask(editor.provider->runTransparency());
        QCOMPARE(editor.provider->error(), u"No hay un modelo disponible para esta operación."_s);
        QCOMPARE(editor.service.count(transparencyKey), 0);
    }

    void resizeReasons_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("with resolution") << "google/nano-banana-2" << "16:9" << "resize: 16:9 · 2K" << "2K";
        QTest::newRow("model without resolution") << "x/plain" << "3:2" << "resize: 3:2" << "";
    }
    void resizeReasons()
    {
        QFETCH(QString, model);
        QFETCH(QString, aspect);
        QFETCH(QString, reason);
        QFETCH(QString, resolution);
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->openCategory(u"edit"_s);
        editor.provider->openSubmenu(u"resize"_s);
        editor.provider->setModel(model);
        editor.provider->setResizeProportion(aspect);
        runTask(editor.provider->runReshape());
        const auto body = editor.lastBody(reshapeKey);
        QCOMPARE(text(body.at("reason")), reason);
        QCOMPARE(text(body.at("model_name")), model);
        QCOMPARE(text(body.at("aspect_ratio")), aspect);
        if (resolution.isEmpty())
            QVERIFY(body.at("resolution").is_null());
        else
            QCOMPARE(text(body.at("resolution")), resolution);
        QVERIFY(body.at("image_input").is_object());
    }

    void inpaintingSendsTheMaskAtTheImageSize()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({64, 32})));
        editor.provider->setSharedPrompt(u"a hat"_s);
        QImage coverage(16, 8, QImage::Format_Grayscale8);
        coverage.fill(0);
        for (int y = 0; y < 8; ++y)
            std::fill_n(coverage.scanLine(y), 8, uchar(255));
        editor.provider->setAreaMask(coverage);
        const int epoch = editor.provider->maskEpoch();
        runTask(editor.provider->runInpainting());
        QVERIFY2(editor.provider->error().isEmpty(), qPrintable(editor.provider->error()));
        const auto body = editor.lastBody(inpaintKey);
        QCOMPARE(text(body.at("reason")), u"area"_s);
        QCOMPARE(text(body.at("mask").at("mime_type")), u"image/png"_s);
        QImage mask;
        QVERIFY(mask.loadFromData(QByteArray::fromBase64(text(body.at("mask").at("base64")).toLatin1()), "PNG"));
        QCOMPARE(mask.size(), QSize(64, 32));
        QCOMPARE(qGray(mask.pixel(10, 10)), 255);
        QCOMPARE(qGray(mask.pixel(50, 10)), 0);
        QVERIFY(!editor.provider->hasAreaMask());
        QCOMPARE(editor.provider->maskEpoch(), epoch + 1);
    }

    void darkMaskIsNoMask()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({8, 8})));
        editor.provider->setSharedPrompt(u"a hat"_s);
        QImage dark(8, 8, QImage::Format_ARGB32);
        dark.fill(QColor(90, 90, 90));
        editor.provider->setAreaMask(dark);
        runTask(editor.provider->runInpainting());
        QCOMPARE(editor.provider->notice(), u"editor.needMask"_s);
        QCOMPARE(editor.service.count(inpaintKey), 0);
        QVERIFY(editor.provider->hasAreaMask());
    }

    void removingTheImageDropsItsMask()
    {
        Editor editor;
        editor.provider->setImage(dataUrl(pngBytes({8, 8})));
        QImage coverage(8, 8, QImage::Format_Grayscale8);
        coverage.fill(255);
        editor.provider->setAreaMask(coverage);
        // Another image keeps the mask (it is stretched over it); no image drops it.
        editor.provider->setImage(dataUrl(pngBytes({16, 16})));
        QVERIFY(editor.provider->hasAreaMask());
        const int epoch = editor.provider->maskEpoch();
        editor.provider->setImage(QString());
        QVERIFY(!editor.provider->hasAreaMask());
        QCOMPARE(editor.provider->maskEpoch(), epoch + 1);
    }

    void perspectiveSendsTheGuide()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        const auto &rear = presets::perspectives().last();
        editor.provider->selectPerspective(int(presets::perspectives().size() - 1), {});
        runTask(editor.provider->runPerspective());
        const auto body = editor.lastBody(generateKey);
        QCOMPARE(text(body.at("prompt")), rear.prompt);
        QCOMPARE(text(body.at("reason")), u"perspective: Trasera"_s);
        QCOMPARE(text(body.at("aspect_ratio")), u"match_input_image"_s);
        const auto &inputs = body.at("image_input").as_array();
        QCOMPARE(inputs.size(), size_t(2));
        QCOMPARE(QByteArray::fromBase64(text(inputs[1].at("base64")).toLatin1()), QByteArray("editor/perspective/trasera.png"));
    }

    void effectsNeedTheirSubmenu()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->openCategory(u"effects"_s);
        editor.provider->openSubmenu(u"genres"_s);
        editor.provider->selectEffect(u"anime"_s);
        editor.provider->openSubmenu(u"lighting"_s);
        QVERIFY(editor.provider->selectedEffect().isEmpty());
        runTask(editor.provider->runEffect());
        QCOMPARE(editor.provider->notice(), u"editor.needEffect"_s);
        editor.provider->selectEffect(u"moonlight"_s);
        runTask(editor.provider->runEffect());
        const auto body = editor.lastBody(generateKey);
        QCOMPARE(text(body.at("reason")), u"effect: Luz de luna"_s);
        QCOMPARE(text(body.at("prompt")), presets::findEffect(presets::lighting(), u"moonlight"_s)->prompt);
    }

    void alternativesAskForAtMostFive()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.service.set(alternativesKey, 200, R"({"improved_prompts":["one","two"]})");
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->setAltQuantity(9);
        runTask(editor.provider->generateAlternatives());
        const auto body = editor.lastBody(alternativesKey);
        QCOMPARE(body.at("n_alternatives").to_number<int>(), 5);
        QCOMPARE(text(body.at("prompt")), u"Genera prompts alternativos para esta imagen."_s);
        QCOMPARE(editor.provider->alternativeList().size(), 2);
        QCOMPARE(editor.provider->alternativeList().at(1).toMap().value(u"id"_s).toString(), u"alt-1"_s);
        editor.provider->setAltQuantity(1);
        runTask(editor.provider->generateAlternatives());
        QCOMPARE(editor.lastBody(alternativesKey).at("n_alternatives").to_number<int>(), 2);
    }

    void improveUsesTheInstruction()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.service.set(improveKey, 200, R"({"improved_prompt":"a better fox"})");
        editor.provider->setSharedPrompt(u"fox"_s);
        editor.provider->setMetaStyle(u"simplify"_s);
        editor.provider->setIntensity(u"high"_s);
        runTask(editor.provider->runImprove());
        QCOMPARE(editor.provider->sharedPrompt(), u"a better fox"_s);
        // The query is form-encoded: "+" stands for a blank.
        const QUrl target(QString::fromUtf8(editor.service.requests.last().target.replace('+', "%20")));
        const QUrlQuery query(target);
        QCOMPARE(query.queryItemValue(u"improvement"_s, QUrl::FullyDecoded), presets::instruction(u"simplify"_s, u"high"_s));
        QCOMPARE(query.queryItemValue(u"prompt"_s, QUrl::FullyDecoded), u"fox"_s);
    }

    void goUpClosesTheInnermost()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->setImage(dataUrl(pngBytes({4, 4})));
        editor.provider->openCategory(u"edit"_s);
        editor.provider->openSubmenu(u"resize"_s);
        editor.provider->openHistoryEntry(savedId);
        QVERIFY(editor.provider->goUp());
        QVERIFY(editor.provider->historyEntryId().isEmpty());
        QCOMPARE(editor.provider->submenu(), u"resize"_s);
        QVERIFY(editor.provider->goUp());
        QCOMPARE(editor.provider->category(), u"edit"_s);
        QVERIFY(editor.provider->goUp());
        QVERIFY(editor.provider->category().isEmpty());
        QVERIFY(!editor.provider->goUp());
    }

    void lockedCategoriesNeedAnImage()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->openCategory(u"effects"_s);
        QVERIFY(editor.provider->category().isEmpty());
        QCOMPARE(editor.provider->notice(), u"editor.needImage"_s);
        editor.provider->openCategory(u"prompting"_s);
        QCOMPARE(editor.provider->category(), u"prompting"_s);
        editor.provider->openCategory(u"prompting"_s);
        QVERIFY(editor.provider->category().isEmpty());
    }

    void latestHistoryReplyWins()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        QTRY_VERIFY(!editor.provider->historyLoading());
        // The first reply is slow and would bring back a stale list.
        editor.service.hang(historyKey);
        editor.provider->refreshHistory();
        editor.service.set(historyKey, 200,
                           (R"([{"id":")" + savedId + R"(","reason":"generation","created_at":"not a date","parameters":{"prompt":"fox","seed":4}}])").toUtf8());
        runTask(editor.provider->refreshHistory());
        QCOMPARE(editor.provider->history().size(), 1);
        const EditorHistoryEntry &entry = editor.provider->history().first();
        QCOMPARE(entry.parameters.size(), 1);
        QVERIFY(!editor.provider->historyLoading());
    }

    void deletingTheOpenEntryClosesIt()
    {
        Editor editor;
        const QByteArray list = (R"([{"id":")" + savedId + R"(","reason":"area","created_at":"2026-01-01T10:00:00Z"}])").toUtf8();
        editor.service.set(historyKey, 200, list);
        QVERIFY(editor.loaded());
        QTRY_COMPARE(editor.provider->history().size(), 1);
        editor.provider->openHistoryEntry(savedId);
        editor.service.set("DELETE /image-editor/persistence/" + savedId.toUtf8(), 500, R"({"detail":"no"})");
        const int refreshes = editor.service.count(historyKey);
        runTask(editor.provider->deleteHistoryEntry(savedId));
        QVERIFY(editor.provider->historyEntryId().isEmpty());
        // The failed deletion reloads the true list.
        QTRY_COMPARE(editor.service.count(historyKey), refreshes + 1);
        QTRY_COMPARE(editor.provider->history().size(), 1);
    }

    void deletingAnEntryTakesItOffTheRail_data()
    {
        QTest::addColumn<bool>("refreshInFlight");
        QTest::newRow("settled") << false;
        QTest::newRow("refresh in flight") << true;
    }

    void deletingAnEntryTakesItOffTheRail()
    {
        QFETCH(bool, refreshInFlight);
        const int slowMs = 300;
        Editor editor(catalogue, EditorProvider::Timings{}.operationDeadline, slowMs);
        const QString otherId = u"ffffffff-4e5f-6789-abcd-ef0123456789"_s;
        const QByteArray list = (R"([{"id":")" + savedId + R"(","reason":"area","created_at":"2026-01-01T10:00:00Z"},)"
                                 R"({"id":")" + otherId + R"(","reason":"generation","created_at":"2026-01-01T09:00:00Z"}])").toUtf8();
        editor.service.set(historyKey, 200, list);
        editor.service.set("DELETE /image-editor/persistence/" + savedId.toUtf8(), 200, "{}");
        QVERIFY(editor.loaded());
        QTRY_COMPARE(editor.provider->history().size(), 2);
        QTRY_VERIFY(!editor.provider->historyLoading());
        EditorHistoryModel rail(editor.provider.get(), nullptr, editor.service.url());
        QCOMPARE(rail.rowCount(), 2);
        editor.provider->openHistoryEntry(savedId);

        const int asked = editor.service.count(historyKey);
        if (refreshInFlight) {
            // This reply was made before the deletion and still lists the entry.
            editor.service.slow.insert(historyKey);
            editor.provider->refreshHistory();
            QTRY_COMPARE(editor.service.count(historyKey), asked + 1);
        }
        editor.provider->deleteHistoryEntry(savedId);
        QCOMPARE(rail.rowCount(), 1);
        QCOMPARE(rail.data(rail.index(0), EditorHistoryModel::IdRole).toString(), otherId);
        QVERIFY(editor.provider->historyEntryId().isEmpty());

        // Outlast the slow reply and the deletion's own answer.
        QTest::qWait(3 * slowMs);
        QCOMPARE(editor.provider->history().size(), 1);
        QCOMPARE(rail.rowCount(), 1);
        QCOMPARE(rail.data(rail.index(0), EditorHistoryModel::IdRole).toString(), otherId);
        QVERIFY(!editor.provider->historyLoading());
    }

    void historyIdsArePercentEncoded()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        runTask(editor.provider->deleteHistoryEntry(u"a/b"_s));
        QVERIFY(editor.service.calls.contains("DELETE /image-editor/persistence/a%2Fb"));
    }

    void continueFromHistoryUsesTheSavedImage()
    {
        Editor editor;
        QVERIFY(editor.loaded());
        editor.provider->openHistoryEntry(savedId);
        editor.provider->continueFromHistory(savedId);
        QCOMPARE(imagereferences::savedImageId(editor.provider->image()), savedId);
        QVERIFY(editor.provider->historyEntryId().isEmpty());
    }

    void savingNeverReplacesAFile()
    {
        QNetworkAccessManager network;
        ImageFetcher fetcher(&network);
        ImageActions actions(&fetcher, {});
        QTemporaryDir folder;
        const QString png = dataUrl(pngBytes({6, 4}));
        const QString first = runTask(actions.saveIntoFolder(png, u"../zorv-area"_s, folder.path()));
        const QString second = runTask(actions.saveIntoFolder(png, u"zorv-area"_s, folder.path()));
        QCOMPARE(QFileInfo(first).fileName(), u"zorv-area.png"_s);
        QCOMPARE(QFileInfo(second).fileName(), u"zorv-area (1).png"_s);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
        // Bytes that are not a picture are not written, whatever type they claim.
        const QString notImage = u"data:image/png;base64,"_s + QString::fromLatin1(QByteArray("<html>").toBase64());
        QVERIFY(runTask(actions.saveIntoFolder(notImage, u"page"_s, folder.path())).isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    // A saved result's address tells nothing of its type: the dialog suggests the extension of
    // what the service sent, and its answer decides where the bytes go.
    void savingAsksTheDialogWithTheFetchedType_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("written"); // relative to the chosen or download folder
        QTest::newRow("chosen") << u"chosen"_s << true << u"picked.jpg"_s;
        QTest::newRow("cancelled") << u"cancelled"_s << false << QString();
        QTest::newRow("picker failed") << u"picker failed"_s << true << u"downloads/zorv-area.jpg"_s;
    }
    void savingAsksTheDialogWithTheFetchedType()
    {
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        QFETCH(QString, written);
        QImage picture(8, 5, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        RawHttpServer service([&jpeg](const RawHttpServer::Request &request) {
            return QList<QByteArray>{request.target.endsWith("/page/image")
                                         ? RawHttpServer::response(200, "OK", "<html></html>", "image/jpeg")
                                         : RawHttpServer::response(200, "OK", jpeg, "image/jpeg")};
        });
        QNetworkAccessManager network;
        ImageFetcher fetcher(&network);
        ImageActions actions(&fetcher, {});
        QTemporaryDir folder;
        actions.setDownloadFolder(folder.filePath(u"downloads"_s));
        QSignalSpy ready(&actions, &ImageActions::saveReady);
        QSignalSpy finished(&actions, &ImageActions::saveFinished);
        const QString url = service.url().toString() + u"/image-editor/persistence/"_s + savedId + u"/image"_s;
        const int ticket = actions.prepareSave(url, u"zorv-area"_s);
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toInt(), ticket);
        QCOMPARE(ready.at(0).at(1).toString(), u"zorv-area.jpg"_s);
        QCOMPARE(finished.size(), 0);
        if (answer == u"chosen")
            actions.saveChosen(ticket, QUrl::fromLocalFile(folder.filePath(u"picked.jpg"_s)));
        else if (answer == u"cancelled")
            actions.saveCancelled(ticket);
        else
            actions.saveWithoutPicker(ticket, u"no dialog"_s);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), saved);
        QStringList files;
        QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder.path()).relativeFilePath(it.next());
        QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList{written});
        if (!written.isEmpty()) {
            QFile file(folder.filePath(written));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), jpeg);
        }
        // The answer was used up: a repeated one writes nothing more.
        actions.saveWithoutPicker(ticket, u"again"_s);
        QCOMPARE(finished.size(), 1);
        // Bytes that do not decode never reach the dialog.
        actions.prepareSave(service.url().toString() + u"/page/image"_s, u"page"_s);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
        QCOMPARE(ready.size(), 1);
    }

    void openingWritesTheDecodedPictureAsPng()
    {
        QNetworkAccessManager network;
        ImageFetcher fetcher(&network);
        ImageActions actions(&fetcher, {});
        QImage picture(10, 6, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        // The data URL says WebP; what is written is the decoded picture, as PNG.
        const QString path = runTask(actions.openCopy(u"data:image/webp;base64,"_s + QString::fromLatin1(jpeg.toBase64())));
        QVERIFY(path.endsWith(u".png"_s));
        QVERIFY(!path.startsWith(QDir::homePath()));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(10, 6));
        QVERIFY(runTask(actions.openCopy(u"data:image/png;base64,AAAA"_s)).isEmpty());
    }

    void scaleStaysInItsRange()
    {
        Editor editor;
        for (int i = 0; i < 20; ++i)
            editor.provider->bumpScale(0.1);
        QCOMPARE(editor.provider->uiScale(), 1.6);
        for (int i = 0; i < 20; ++i)
            editor.provider->bumpScale(-0.1);
        QCOMPARE(editor.provider->uiScale(), 0.55);
        editor.provider->resetScale();
        QCOMPARE(editor.provider->uiScale(), 1.0);
    }
};

QTEST_GUILESS_MAIN(EditorProviderTest)
#include "tst_editorprovider.moc"
