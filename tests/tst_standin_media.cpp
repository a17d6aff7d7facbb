// Contract tests of the stand-in's image editor, news, payment page, support reports and chat
// artifacts: the shapes Zorv reads, the errors it must handle, and results a user could check.
#include "standinservice.h"
#include "imageeditorstandin.h"
#include "json.h"
#include "supportstandin.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace zorv::standin;
namespace json = zorv::json;
using boost::json::array;
using boost::json::object;

namespace {

// Encodes a picture as PNG in memory and returns it as base64 text, the form the request bodies
// carry in their "base64" field. Base64 is plain ASCII, so reading it as Latin-1 loses nothing.
QString pngBase64(const QImage &image)
{
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Runs a call that is expected to be refused and returns the HTTP status from its ApiError. A call
// that succeeds gives 0, so comparing the result with 404 also fails when no error came.
// Exceptions of other types pass through and fail the test.
int apiStatus(const std::function<void()> &call)
{
    try {
        call();
    } catch (const zorv::ApiError &error) {
        return error.status();
    }
    return 0;
}

} // namespace

// The tests build their own StandInService, and the data-driven ones do so per row, so balances,
// saved images and payments don't carry over. The typed client covers what the application calls;
// service.send() and httpSend() reach the raw replies, for statuses, content types and bodies the
// client couldn't produce.
class StandInMediaTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before the first test, so paths taken from QStandardPaths point to test
    // folders and not to the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void imageEditorRefusals_data()
    {
        QTest::addColumn<int>("tokens");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");

        // A valid request that several rows copy and spoil in one place, so the expected error can
        // have only that cause. The copies are needed because replace() changes the array it is
        // called on.
        const QByteArray good = "{\"image_input\":[],\"model_name\":\"google/nano-banana-2\",\"reason\":\"generation\","
                                "\"prompt\":\"a cat\",\"aspect_ratio\":\"1:1\"}";
        // Ten tokens don't pay for one image. The other rows get 1000, so a 402 can't hide the
        // error they are after.
        QTest::newRow("not enough tokens") << 10 << "/image-editor/generate" << good << 402 << "Not enough tokens";
        QTest::newRow("unknown model") << 1000 << "/image-editor/generate"
                                       << QByteArray(good).replace("google/nano-banana-2", "nope") << 422 << "Unknown model nope";
        // This model exists, as the transparency rows use it; it is refused for the use, with a
        // different message from that of an unknown model.
        QTest::newRow("model without that use") << 1000 << "/image-editor/generate"
                                                << QByteArray(good).replace("google/nano-banana-2", "zorv/cutout") << 422
                                                << "Model zorv/cutout does not support image_generation";
        // The prompt becomes a single space, so a blank prompt must count as a missing one.
        QTest::newRow("no prompt") << 1000 << "/image-editor/generate" << QByteArray(good).replace("a cat", " ") << 422
                                   << "prompt is required";
        QTest::newRow("not JSON") << 1000 << "/image-editor/generate" << QByteArray("{\"image_input\":") << 422
                                  << "The body must be a JSON object";
        // Generation takes a list of images, but an edit works on exactly one, so even an empty
        // list is refused here.
        QTest::newRow("edit with a list") << 1000 << "/image-editor/edition/reshape"
                                          << QByteArray("{\"model_name\":\"google/nano-banana-2\",\"image_input\":[],\"aspect_ratio\":\"1:1\"}")
                                          << 422 << "image_input must be one image reference";
        // The id has the right form but names nothing, which makes it a 404 and not a 422 for a
        // malformed request.
        QTest::newRow("unknown saved image") << 1000 << "/image-editor/edition/transparency"
                                             << QByteArray("{\"model_name\":\"zorv/cutout\",\"prompt\":\"x\",\"image_input\":"
                                                           "{\"persisted_id\":\"00000000-0000-0000-0000-000000000000\"}}")
                                             << 404 << "No saved image 00000000-0000-0000-0000-000000000000";
        // Declaring image/png is not enough: the data itself has to load as a picture.
        QTest::newRow("unreadable image") << 1000 << "/image-editor/edition/transparency"
                                          << QByteArray("{\"model_name\":\"zorv/cutout\",\"prompt\":\"x\",\"image_input\":"
                                                        "{\"base64\":\"bm90IGFuIGltYWdl\",\"mime_type\":\"image/png\"}}")
                                          << 422 << "The image data could not be read";
        // The prompt and the image are empty too, yet the reply must name the count, since 9 is
        // outside 2 to 5.
        QTest::newRow("too many alternatives") << 1000 << "/image-editor/prompts/alternatives"
                                               << QByteArray("{\"prompt\":\"\",\"n_alternatives\":9,\"image_input\":{}}") << 422
                                               << "n_alternatives must be a whole number from 2 to 5";
        // The kind of improvement travels in the query and the prompt in the body, which is empty
        // here.
        QTest::newRow("improve without prompt") << 1000 << "/image-editor/prompts/improve?improvement=more" << QByteArray()
                                                << 422 << "prompt is required";
    }

    // Takes one row through sign-in, balance and request, then checks the status, the message and
    // that the balance is unchanged.
    void imageEditorRefusals()
    {
        QFETCH(int, tokens);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        StandInService service;
        // Signed out, the row's own request must give 401 even when its body is broken, so the
        // account is checked before the content.
        QCOMPARE(service.send("GET", QStringLiteral("/image-editor/models")).status, 401);
        QCOMPARE(service.send("POST", path, body).status, 401);
        service.signUp();
        // Sets the balance to the row's number and doesn't add to it: a new account starts with
        // 1000 tokens, yet the last check expects exactly 10 in the first row.
        service.send("POST", QStringLiteral("/_standin/tokens?tokens=%1").arg(tokens));
        const HttpReply reply = service.send("POST", path, body);
        QTEST(reply.status, "status");
        QTEST(json::stringOr(json::parse(reply.body)->at("detail")), "detail");
        QCOMPARE(runTask(service.client.tokens()), double(tokens)); // a refusal costs nothing
    }

    // One account makes four pictures in a fixed order: generation, re-framing, cut-out and
    // inpainting. The history and balance checks further down count on exactly these four, so an
    // added or moved step means changing them as well.
    void imageEditorDrawsAndKeepsResults()
    {
        StandInService service;
        service.signUp();
        auto &client = service.client;
        const auto models = runTask(client.imageModels()).as_array();
        QCOMPARE(json::stringOr(models[0].at("name")), QStringLiteral("google/nano-banana-2"));
        QCOMPARE(json::stringOr(models[0].at("allowed_values").at("aspect_ratio").as_array()[0]), QStringLiteral("match_input_image"));

        // Generation at 16:9: a real picture of that shape, kept with its request.
        const auto generated = runTask(client.generateImage(object{{"image_input", array()}, {"model_name", "google/nano-banana-2"},
                                                                   {"reason", "generation"}, {"prompt", "A red fox"},
                                                                   {"aspect_ratio", "16:9"}}));
        const QString firstId = json::stringOr(generated.at("persisted_id"));
        const QString url = json::stringOr(generated.at("url"));
        QCOMPARE(url, service.base() + QStringLiteral("/image-editor/persistence/%1/image").arg(firstId));
        // A UUID written with hyphens: 32 hex digits and 4 hyphens make 36 characters.
        QCOMPARE(firstId.size(), 36);
        // The picture is fetched from the address in the reply, which proves that the link works
        // as given.
        HttpReply picture = httpSend(service.network, "GET", QUrl(url));
        QCOMPARE(picture.contentType, QByteArray("image/png"));
        // At 16:9 a width of 1024 gives a height of 1024 × 9 / 16 = 576.
        QCOMPARE(QImage::fromData(picture.body).size(), QSize(1024, 576));
        const QImage thumbnail = QImage::fromData(service.send("GET", QStringLiteral("/image-editor/persistence/%1/thumbnail").arg(firstId)).body);
        // A quarter of the picture on both sides: 1024 / 4 = 256 and 576 / 4 = 144, so the shape
        // is kept.
        QCOMPARE(thumbnail.size(), QSize(256, 144));

        // Re-framing the saved picture at 9:16 and 2K.
        const auto reshaped = runTask(client.reshapeImage(object{{"model_name", "google/nano-banana-2"}, {"reason", "resize: 9:16 · 2K"},
                                                                 {"image_input", object{{"persisted_id", json::fromQString(firstId)}}},
                                                                 {"aspect_ratio", "9:16"}, {"resolution", "2K"}}));
        // 1536 × 9 / 16 = 864, so the frame is upright, and its long side has grown from 1024 to
        // 1536 with the 2K resolution. as_int64() throws if a size isn't sent as an integer.
        QCOMPARE(QSize(int(reshaped.at("width").as_int64()), int(reshaped.at("height").as_int64())), QSize(864, 1536));

        // Background removal: the uniform border goes, the subject stays.
        QImage subject(200, 100, QImage::Format_RGB32);
        // A white canvas with a dark blue block over x 80 to 119 and y 30 to 69. The point (5, 5)
        // lies in the border and (100, 50) in the block, which is what the two alpha checks below
        // rely on.
        subject.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is encoded.
        QPainter(&subject).fillRect(QRect(80, 30, 40, 40), Qt::darkBlue);
        const auto cutOut = runTask(client.makeTransparent(object{{"model_name", "zorv/cutout"}, {"reason", "background"}, {"prompt", "remove"},
                                                                  {"image_input", object{{"base64", json::fromQString(pngBase64(subject))},
                                                                                         {"mime_type", "image/png"}}}}));
        const QImage transparent = QImage::fromData(httpSend(service.network, "GET", QUrl(json::stringOr(cutOut.at("url")))).body);
        QCOMPARE(qAlpha(transparent.pixel(5, 5)), 0);
        QCOMPARE(qAlpha(transparent.pixel(100, 50)), 255);

        // Inpainting changes the mask's white part only.
        QImage mask(200, 100, QImage::Format_RGB32);
        // The mask has the subject's size, so its coordinates match. White covers x and y from 0
        // to 49; the rest is black and must stay as it was.
        mask.fill(Qt::black);
        QPainter(&mask).fillRect(QRect(0, 0, 50, 50), Qt::white);
        const auto repainted = runTask(client.inpaintImage(object{{"model_name", "google/nano-banana"}, {"reason", "area"}, {"prompt", "sun"},
                                                                  {"image_input", object{{"base64", json::fromQString(pngBase64(subject))},
                                                                                         {"mime_type", "image/png"}}},
                                                                  {"mask", object{{"base64", json::fromQString(pngBase64(mask))},
                                                                                  {"mime_type", "image/png"}}}}));
        const QImage painted = QImage::fromData(httpSend(service.network, "GET", QUrl(json::stringOr(repainted.at("url")))).body);
        // This point was white and lies under the mask's white part. The test asks only for a
        // change, not for a particular colour.
        QVERIFY(painted.pixel(10, 10) != qRgb(255, 255, 255));
        // Outside both the mask's white square and the blue block, so the original white must come
        // back unaltered.
        QCOMPARE(painted.pixel(150, 20), qRgb(255, 255, 255));

        // The history lists every result, newest first, with what the page shows of it.
        const auto history = runTask(client.persistedImages()).as_array();
        QStringList reasons;
        for (const auto &entry : history)
            reasons << json::stringOr(entry.at("reason"));
        // The reasons come back exactly as sent, including the non-ASCII dot. Index 3 is therefore
        // the first picture, the generation, which the next checks read.
        QCOMPARE(reasons, (QStringList{"area", "background", "resize: 9:16 · 2K", "generation"}));
        // Compares the serialized text, so the order of the keys counts, and neither the reason
        // nor the image list may appear among the parameters.
        QCOMPARE(json::serialize(history[3].at("parameters")),
                 QStringLiteral("{\"model_name\":\"google/nano-banana-2\",\"prompt\":\"A red fox\",\"aspect_ratio\":\"16:9\"}"));
        QVERIFY(QDateTime::fromString(json::stringOr(history[3].at("created_at")), Qt::ISODateWithMs).isValid());
        // Only the four pictures are charged. Downloads, the thumbnail and the history are free,
        // or the balance would be lower.
        QCOMPARE(runTask(client.tokens()), 1000.0 - 4 * ImageEditorStandIn::imageCost);

        // Deleting takes away the entry and its image address. A second delete of the same id must
        // report 404 and not pass as a success.
        runTask(client.deletePersistedImage(firstId));
        QCOMPARE(runTask(client.persistedImages()).as_array().size(), size_t(3));
        QCOMPARE(service.send("GET", QStringLiteral("/image-editor/persistence/%1/image").arg(firstId)).status, 404);
        QCOMPARE(apiStatus([&] { runTask(client.deletePersistedImage(firstId)); }), 404);

        // Prompt helpers.
        const auto improved = runTask(client.improvePrompt(QStringLiteral("a fox"), QStringLiteral("Añade más detalle")));
        QVERIFY(json::stringOr(improved.at("improved_prompt")).startsWith(QStringLiteral("a fox, rich textures")));
        // An empty prompt is accepted here because a picture comes with it, and the number of
        // suggestions must match the 3 asked for.
        const auto alternatives = runTask(client.promptAlternatives(
            object{{"prompt", ""}, {"n_alternatives", 3},
                   {"image_input", object{{"base64", json::fromQString(pngBase64(subject))}, {"mime_type", "image/png"}}}}));
        QCOMPARE(alternatives.at("improved_prompts").as_array().size(), size_t(3));
    }

    // There is no sign-up in this test, so the feed, the articles and their media must be readable
    // while signed out.
    void newsFeed()
    {
        StandInService service;
        auto &client = service.client;
        const auto items = runTask(client.news()).as_object();
        QStringList ids;
        // The feed is an object, not a list. Boost.JSON keeps members in the order they were
        // parsed, so the comparison below also checks the order in which the server wrote the
        // articles.
        for (const auto &member : items) {
            ids << json::stringOr(member.value().at("news_id"));
            // The field name doubles as the failure message, so a failed check tells which one is
            // missing.
            for (const char *field : {"version", "title", "summary", "author", "created_at"})
                QVERIFY2(member.value().as_object().contains(field), field);
        }
        QCOMPARE(ids, (QStringList{"zorv-0.2.2", "notas de diciembre", "bienvenida"}));

        // The id travels percent-encoded; the article links its media relatively.
        const QString article = runTask(client.newsContent(QStringLiteral("notas de diciembre")));
        QVERIFY(article.contains(QStringLiteral("![Winter](/winter.png)")));
        const QString release = runTask(client.newsContent(QStringLiteral("zorv-0.2.2")));
        // With "/winter.png" above, the articles link media in three ways: with a leading slash,
        // with "./" and as a bare name. The client must hand the text over with these links
        // untouched.
        QVERIFY(release.contains(QStringLiteral("(./cover.png)")));
        QVERIFY(release.contains(QStringLiteral("(tour.mov)")));
        QCOMPARE(apiStatus([&] { runTask(client.newsContent(QStringLiteral("nope"))); }), 404);

        // The article's "/winter.png" is served beneath the article's own address and not at the
        // root of the server.
        const HttpReply cover = service.send("GET", QStringLiteral("/news/notas%20de%20diciembre/winter.png"));
        QCOMPARE(cover.contentType, QByteArray("image/png"));
        QVERIFY(!QImage::fromData(cover.body).isNull());
        QCOMPARE(service.send("GET", QStringLiteral("/news/zorv-0.2.2/winter.png")).status, 404); // not in that article

        // The video is a QuickTime movie: ftyp, the frames, then the index with one size per frame.
        const HttpReply movie = service.send("GET", QStringLiteral("/news/zorv-0.2.2/tour.mov"));
        QCOMPARE(movie.contentType, QByteArray("video/quicktime"));
        // A QuickTime file opens with a four-byte size, then the type "ftyp" and the brand "qt"
        // padded with two spaces, hence eight bytes from offset 4.
        QCOMPARE(movie.body.mid(4, 8), QByteArray("ftypqt  "));
        const qsizetype sizes = movie.body.indexOf("stsz");
        QVERIFY(sizes > 0);
        // After the four letters of the tag come four bytes of version and flags and four of a
        // common sample size, so the frame count stands at 4 + 4 + 4 = 12. The number is
        // big-endian.
        QCOMPARE(qFromBigEndian<quint32>(movie.body.constData() + sizes + 12), 24u);
        // In "stco" the tag, the version with flags and the entry count take 12 bytes, and the
        // first chunk offset follows. It counts from the start of the file, so it can index the
        // body directly.
        const quint32 first = qFromBigEndian<quint32>(movie.body.constData() + movie.body.indexOf("stco") + 12);
        QCOMPARE(movie.body.mid(first, 2), QByteArray("\xff\xd8")); // a JPEG frame starts where the index says
    }

    void paymentPage()
    {
        AgentStandIn::Options options;
        // The delay has to be long enough to read the old balance after paying and well below the
        // time QTRY_COMPARE keeps trying. It goes in before the service is built, since the
        // constructor takes the options.
        options.paymentDelayMs = 300;
        StandInService service(options);
        auto &client = service.client;
        QCOMPARE(apiStatus([&] { runTask(client.paymentUrl(1250)); }), 401);
        service.signUp();
        // Text that isn't a number is refused and not read as zero cents.
        QCOMPARE(service.send("GET", QStringLiteral("/tokens/payment_url?cents=abc")).status, 422);

        // The amount is in cents: 1250 is shown as 12,50 € and buys 12,500 tokens, ten per cent
        // paid. The page writes a decimal comma and a dot for thousands.
        const QString url = runTask(client.paymentUrl(1250));
        QVERIFY(url.startsWith(service.base() + QStringLiteral("/pay/")));
        const HttpReply page = httpSend(service.network, "GET", QUrl(url));
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
        for (const char *text : {"12,50 €", "+12.500 tokens", ">Pay<", ">Cancel<", "zorv://payment/success", "zorv://payment/cancel"})
            QVERIFY2(page.body.contains(text), text);

        // "Pay" confirms; the tokens arrive a little later, once.
        QCOMPARE(httpSend(service.network, "POST", QUrl(url + QStringLiteral("/confirm"))).status, 204);
        // The confirmation is answered before the tokens are credited, so the balance is still
        // 1000 here. It then reaches 1000 + 12500 = 13500.
        QCOMPARE(runTask(client.tokens()), 1000.0);
        QTRY_COMPARE(runTask(client.tokens()), 13500.0);
        // A payment can be confirmed once; the repeat gets a conflict, so it can't credit the
        // tokens again.
        QCOMPARE(httpSend(service.network, "POST", QUrl(url + QStringLiteral("/confirm"))).status, 409);
        QCOMPARE(service.send("GET", QStringLiteral("/pay/unknown")).status, 404);
    }

    void supportReports_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        // A complete, valid report that most rows reuse, some with one part changed.
        const QByteArray bug = "{\"kind\":\"bug\",\"message\":\"It crashes\",\"steps\":\"1. open\",\"contact_email\":\"\",\"include_logs\":true}";
        QTest::newRow("send signed out") << false << "/support/reports" << bug << 401;
        QTest::newRow("send") << true << "/support/reports" << bug << 200;
        // Saving a report to disk needs no account, while uploading the same report does.
        QTest::newRow("save signed out") << false << "/support/reports/export" << bug << 200;
        QTest::newRow("unknown kind") << true << "/support/reports" << QByteArray(bug).replace("\"bug\"", "\"rant\"") << 422;
        QTest::newRow("blank message") << true << "/support/reports" << QByteArray(bug).replace("It crashes", "  ") << 422;
        // The comma goes together with the field, so the rest is still valid JSON and the refusal
        // is about the missing field, not the syntax.
        QTest::newRow("missing field") << true << "/support/reports/export" << QByteArray(bug).replace(",\"include_logs\":true", "") << 422;
        QTest::newRow("not JSON") << true << "/support/reports/export" << QByteArray("kind=bug") << 422;
    }

    void supportReports()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        StandInService service;
        if (signedIn)
            service.signUp();
        const HttpReply reply = service.send("POST", path, body);
        QTEST(reply.status, "status");
        const auto receipt = json::parse(reply.body)->as_object();
        // A refusal is also a JSON object, but it holds "detail" in place of the receipt, so the
        // checks below don't apply to it.
        if (reply.status != 200) {
            QVERIFY(receipt.contains("detail"));
            return;
        }
        // The path alone decides what the receipt says: an upload has a null local_path, a saved
        // report has the place of its file.
        const bool upload = path == u"/support/reports";
        QCOMPARE(receipt.at("uploaded").as_bool(), upload);
        QVERIFY(json::stringOr(receipt.at("report_id")).startsWith(QStringLiteral("ZR-")));
        QVERIFY(receipt.at("archive_size").as_int64() > 0);
        QCOMPARE(receipt.at("local_path").is_null(), upload);
    }

    // Saves a report while signed out, opens it with the tar program, which must be on the PATH,
    // and then saves another under a smaller log limit.
    void savedReportIsAnArchive()
    {
        StandInService service;
        auto &client = service.client;
        const auto summary = runTask(client.diagnostics()).as_object();
        QVERIFY(summary.at("supported").as_bool());
        const auto logs = summary.at("log_files").as_array();
        QCOMPARE(logs.size(), size_t(2));
        QCOMPARE(summary.at("total_log_size").as_int64(), logs[0].at("size").as_int64() + logs[1].at("size").as_int64());

        const auto withLogs = runTask(client.exportReport(object{{"kind", "bug"}, {"message", "It crashes"}, {"steps", ""},
                                                                 {"contact_email", "ana@zorv.es"}, {"include_logs", true}}));
        const QString path = json::stringOr(withLogs.at("local_path"));
        // The file must land in this service's own data folder, so that test reports don't end up
        // among the user's files.
        QVERIFY(path.startsWith(service.data.path() + QStringLiteral("/reports/")));
        // The size in the reply must equal the size on disk, so the archive has to be completely
        // written before the reply goes out.
        QCOMPARE(QFileInfo(path).size(), withLogs.at("archive_size").as_int64());
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-tzf"), path});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);
        // The order of the entries is compared as well. Skipping empty parts drops the piece after
        // the last line break.
        QCOMPARE(QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"report.json", "zorv-release.json", "logs/launcher.log", "logs/agent-service.log"}));
        // The O option writes the entry to standard output, so nothing is unpacked on disk. The
        // same QProcess can be started again because its first run has finished.
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xzOf"), path, QStringLiteral("report.json")});
        QVERIFY(tar.waitForFinished());
        QVERIFY(tar.readAllStandardOutput().contains("\"message\":\"It crashes\""));

        // Logs that would pass the size limit are left out and named.
        auto *support = service.agent.findChild<SupportStandIn *>();
        QVERIFY(support);
        // The limit is changed on the running service and holds for the next report. At 10500 one
        // log still fits and agent-service.log doesn't.
        support->logLimit = 10500;
        const auto trimmed = runTask(client.exportReport(object{{"kind", "bug"}, {"message", "x"}, {"steps", ""},
                                                                {"contact_email", ""}, {"include_logs", true}}));
        QCOMPARE(trimmed.at("skipped_logs").as_array().size(), size_t(1));
        QVERIFY(json::stringOr(trimmed.at("skipped_logs").as_array()[0]).endsWith(QStringLiteral("agent-service.log")));
    }

    // Follows a picture from its upload into a chat, through the address in the chat tree, to the
    // bytes served there.
    void chatArtifactsAreServed()
    {
        StandInService service;
        service.signUp();
        auto &client = service.client;
        const QString chatId = runTask(client.newChat());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString artifactId = runTask(client.uploadImageArtifact(chatId, pngBase64(image), QStringLiteral("image/png")));
        const auto tree = runTask(client.chatTree(chatId)).as_object();
        // Artifacts are keyed by id in the tree, so the id returned by the upload leads straight
        // to the entry.
        const QString url = json::stringOr(tree.at("artifacts").at(json::fromQString(artifactId)).at("content").at("url"));
        const HttpReply served = httpSend(service.network, "GET", QUrl(url));
        QCOMPARE(served.contentType, QByteArray("image/png"));
        QCOMPARE(QImage::fromData(served.body).size(), QSize(40, 30));
        // Two refusals with one cause each: empty data in an existing chat gives 422, and a good
        // picture in an unknown chat gives 404.
        QCOMPARE(apiStatus([&] { runTask(client.uploadImageArtifact(chatId, QString(), QStringLiteral("image/png"))); }), 422);
        QCOMPARE(apiStatus([&] { runTask(client.uploadImageArtifact(QStringLiteral("nope"), pngBase64(image), QStringLiteral("image/png"))); }), 404);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(StandInMediaTest)
#include "tst_standin_media.moc"
