/*
 * Checks how a package gets its icon: picture bytes become a 256 × 256 data URL, the create form
 * takes them from a file, and the generator obtains them from a service. McpCreateForm and
 * IconGenerator work on one shared McpCreateInput, whose icon changes only when a new picture has
 * been converted successfully. The objects are wired by hand with setInput, setSession and setForm
 * before use. Reading a file and generating an icon finish after the call returns, so those tests
 * wait with the QTRY macros. The network side is played by a local RawHttpServer that also records
 * the requests it receives.
 */
#include "agentserviceclient.h"
#include "icongenerator.h"
#include "iconimage.h"
#include "mcpcreateform.h"
#include "mcpcreateinput.h"
#include "texts.h"
#include "rawhttpserver.h"
#include "toolssession.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so bytes is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage decodedIcon(const QString &url)
{
    // A URL that cannot be decoded gives a null image, so a caller comparing sizes gets a failed
    // check instead of reading an empty optional.
    const auto data = icons::decodeDataUrl(url);
    return data ? QImage::fromData(data->bytes) : QImage();
}

// Noise does not compress: its PNG is far above the limit, so the icon must fall back to JPEG.
QImage photo()
{
    QImage image(800, 600, QImage::Format_RGB32);
    // The fixed seed yields the same noise on each run, which keeps the encoded size and the
    // choice of format repeatable.
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The top byte is set to 0xff because Format_RGB32 expects it; the three bytes below it
        // hold the random colour.
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000;
    }
    return image;
}

// Templates as the dictionaries write them, with the subject's place.
class TemplateTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    // The key is part of the text, so a finished prompt reveals which template was picked as well
    // as where the subject went.
    QString lookup(const QString &key) const override { return key + u":\n{subject}"_qs; }
};

// Texts that are their keys.
class KeyTexts : public Texts {
public:
    QString language() const override { return QStringLiteral("en"); }

protected:
    // There is no {subject} in these texts, so a prompt made from one is just its key, as
    // generation() expects.
    QString lookup(const QString &key) const override { return key; }
};

} // namespace

class McpIconTest : public QObject {
    Q_OBJECT
private slots:
    void fitsAndCentres_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("drawn");
        // Width decides: 256 / 1024 scales 512 down to 128 rows, and half of the remaining 128
        // gives the top edge of 64.
        QTest::newRow("wide") << QSize(1024, 512) << QRect(0, 64, 256, 128);
        // Height decides: 256 / 400 scales 100 to 64 columns, leaving (256 - 64) / 2 = 96 on the
        // left.
        QTest::newRow("tall") << QSize(100, 400) << QRect(96, 0, 64, 256);
        QTest::newRow("small square grows") << QSize(16, 16) << QRect(0, 0, 256, 256);
        // Scaled, 2 rows come to about 0.13 and would round to none, so one row is kept, at (256 -
        // 1) / 2 = 127 without the remainder.
        QTest::newRow("a sliver keeps one pixel") << QSize(4000, 2) << QRect(0, 127, 256, 1);
    }

    void fitsAndCentres()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, drawn);
        QImage source(size, QImage::Format_ARGB32);
        source.fill(Qt::red);
        const auto url = icons::iconDataUrl(encoded(source, "PNG"));
        QVERIFY(url);
        QVERIFY(url->startsWith(u"data:image/png;base64,"));
        const QImage icon = decodedIcon(*url);
        QCOMPARE(icon.size(), QSize(256, 256));
        // Inside the drawing: red; outside it: transparent.
        const QPoint centre = drawn.center();
        QCOMPARE(QColor(icon.pixel(centre)).red(), 255);
        // Only a picture with bands above and below is probed here; otherwise the rows outside it
        // would lie off the image. The outer probes stand two pixels off the edge: for the wide
        // row, 62 and 193 must be clear while 64 and 191 are opaque.
        if (drawn.top() > 0) {
            QCOMPARE(qAlpha(icon.pixel(128, drawn.top() - 2)), 0);
            QCOMPARE(qAlpha(icon.pixel(128, drawn.bottom() + 2)), 0);
            QCOMPARE(qAlpha(icon.pixel(128, drawn.top())), 255);
            QCOMPARE(qAlpha(icon.pixel(128, drawn.bottom())), 255);
        }
        // The same at the sides: for the tall row, columns 94 and 161 must be clear.
        if (drawn.left() > 0) {
            QCOMPARE(qAlpha(icon.pixel(drawn.left() - 2, 128)), 0);
            QCOMPARE(qAlpha(icon.pixel(drawn.right() + 2, 128)), 0);
        }
    }

    void aPhotoBecomesJpegOnDark()
    {
        QImage source = photo();
        const auto url = icons::iconDataUrl(encoded(source, "PNG"));
        QVERIFY(url);
        // JPEG has no transparency, which is why the bands need a colour in this case.
        QVERIFY(url->startsWith(u"data:image/jpeg;base64,"));
        const QImage icon = decodedIcon(*url);
        QCOMPARE(icon.size(), QSize(256, 256));
        // 800 × 600 fits as 256 × 192: the bands above and below are the dark background.
        const QColor band(icon.pixel(128, 10));
        // JPEG is lossy, so the colour is checked with a margin instead of exactly. Row 10 lies
        // well inside the upper band, which is (256 - 192) / 2 = 32 rows high.
        QVERIFY2(band.red() < 24 && band.green() < 24 && band.blue() < 24, qPrintable(band.name()));
    }

    void notAnImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("{\"not\": \"an image\"}");
        QTest::newRow("empty") << QByteArray();
        // Forty bytes still hold the PNG signature and the header with the size, but no complete
        // pixel data. Recognising the format must not be enough.
        QTest::newRow("truncated PNG") << encoded(photo(), "PNG").left(40);
    }

    void notAnImage()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!icons::iconDataUrl(bytes));
    }

    void aHugeImageIsDecodedSmaller()
    {
        // 12000 × 6000 would take 288 MB decoded whole; bounded, it still becomes an icon.
        QImage big(12000, 6000, QImage::Format_RGB32);
        // A single colour compresses to a small file, so it is the dimensions that are put to the
        // test and not the number of bytes.
        big.fill(Qt::blue);
        const auto url = icons::iconDataUrl(encoded(big, "PNG"));
        QVERIFY(url);
        QCOMPARE(decodedIcon(*url).size(), QSize(256, 256));
    }

    // One form goes through good and bad files in turn. A good picture is taken again before the
    // fake and the huge file, so that the error seen afterwards is a new one and not left over.
    void theFormTakesFiles()
    {
        QTemporaryDir dir;
        const QString picture = dir.filePath(u"icon.png"_qs);
        QImage source(64, 32, QImage::Format_ARGB32);
        source.fill(Qt::green);
        QVERIFY(source.save(picture));
        const QString notes = dir.filePath(u"notes.txt"_qs);
        QFile text(notes);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        const QString fake = dir.filePath(u"fake.png"_qs);
        QFile fakeFile(fake);
        QVERIFY(fakeFile.open(QIODevice::WriteOnly));
        fakeFile.write("not really a png");
        fakeFile.close();

        McpCreateInput input;
        McpCreateForm form;
        form.setInput(&input);
        QSignalSpy icon(&form, &McpCreateForm::iconChanged);

        form.takeIconFile(QUrl::fromLocalFile(picture));
        // The icon arrives after takeIconFile() has returned, so the test has to keep the event
        // loop running until it is set.
        QTRY_VERIFY(!input.icon().isEmpty());
        QVERIFY(!form.iconError());
        const QString kept = input.icon();

        form.takeIconFile(QUrl::fromLocalFile(notes));
        // The text file is refused before the call returns, so there is nothing to wait for.
        QVERIFY(form.iconError());
        QCOMPARE(input.icon(), kept); // the previous icon stays

        form.takeIconFile(QUrl::fromLocalFile(picture));
        QTRY_VERIFY(!form.iconError());
        form.takeIconFile(QUrl::fromLocalFile(fake));
        // This file has the right extension and wrong content, so its error may come later and is
        // waited for.
        QTRY_VERIFY(form.iconError());
        QCOMPARE(input.icon(), kept);

        form.takeIconFile(QUrl::fromLocalFile(dir.filePath(u"missing.png"_qs)));
        QVERIFY(form.iconError());

        // Above 5 MB a picture is not read at all.
        form.takeIconFile(QUrl::fromLocalFile(picture));
        QTRY_VERIFY(!form.iconError());
        const QString huge = dir.filePath(u"huge.png"_qs);
        QFile hugeFile(huge);
        QVERIFY(hugeFile.open(QIODevice::WriteOnly));
        // The file starts with a complete, valid PNG and is then padded with zeros. Its size, just
        // above 5 × 1024 × 1024 bytes, is what has to make it fail.
        hugeFile.write(encoded(source, "PNG"));
        hugeFile.write(QByteArray(5 * 1024 * 1024, '\0'));
        hugeFile.close();
        form.takeIconFile(QUrl::fromLocalFile(huge));
        QTRY_VERIFY(form.iconError());
        QCOMPARE(input.icon(), kept);
    }

    void iconDropVerdicts()
    {
        // The verdict is 0 without a drag, 1 for a drop that would be taken and 2 for one that
        // would be refused. No files are created here: it has to follow from the URLs alone.
        McpCreateForm form;
        form.iconDragEntered({QUrl::fromLocalFile(u"/tmp/a.webp"_qs)});
        QCOMPARE(form.iconVerdict(), 1);
        form.iconDragEntered({QUrl::fromLocalFile(u"/tmp/a.json"_qs)});
        QCOMPARE(form.iconVerdict(), 2);
        // Both names would pass by themselves; it is their number that is refused, since there is
        // one icon.
        form.iconDragEntered({QUrl::fromLocalFile(u"/tmp/a.png"_qs), QUrl::fromLocalFile(u"/tmp/b.png"_qs)});
        QCOMPARE(form.iconVerdict(), 2);
        form.iconDragLeft();
        QCOMPARE(form.iconVerdict(), 0);
    }

    void categoriesAsTyped()
    {
        McpCreateInput input;
        McpCreateForm form;
        form.setInput(&input);
        form.setCategoryText(u"W"_qs);
        form.setCategoryText(u"Web"_qs);
        // Each call passes the whole text of the field, as after a keystroke. The comma completes
        // the category and empties the field.
        form.setCategoryText(u"Web,"_qs);
        QCOMPARE(input.categories(), QStringList{u"web"_qs});
        QCOMPARE(form.categoryText(), QString());
        form.setCategoryText(u"web"_qs);
        // Committing a duplicate adds nothing but still clears the typed text.
        form.commitCategory();
        QCOMPARE(input.categories(), QStringList{u"web"_qs});
        QCOMPARE(form.categoryText(), QString());
        // With nothing typed, backspace removes the last category and returns true; once the list
        // is empty it returns false.
        QVERIFY(form.backspace());
        QVERIFY(input.categories().isEmpty());
        QVERIFY(!form.backspace());
        // A pasted list: every piece before the last comma, once each; the rest stays typed.
        form.setCategoryText(u"Maps, web,,MAPS , Travel"_qs);
        // "Maps" and "web" are added, the empty piece is skipped and "MAPS" is a duplicate once
        // lowercased. "Travel" follows the last comma, so it stays in the field, without its
        // leading space.
        QCOMPARE(input.categories(), (QStringList{u"maps"_qs, u"web"_qs}));
        QCOMPARE(form.categoryText(), u"Travel"_qs);
        form.commitCategory();
        QCOMPARE(input.categories(), (QStringList{u"maps"_qs, u"web"_qs, u"travel"_qs}));
    }

    void generatorSubject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("templateKey");
        QTest::addColumn<QString>("subject");
        // The first text that is not blank wins, in the order description, name, servers, and it
        // is trimmed. The template key tells which one it was.
        QTest::newRow("description first") << "Web" << "  Reads pages  " << "{}" << "mcp.iconGen.promptTemplate.description" << "Reads pages";
        QTest::newRow("then the name") << " Web " << "   " << "{}" << "mcp.iconGen.promptTemplate.name" << "Web";
        QTest::newRow("only servers text") << "" << "" << " {\"s\": {}} " << "mcp.iconGen.promptTemplate.servers" << "{\"s\": {}}";
        // With all three blank there is neither a template nor a subject, which is the state
        // hasSubject() reports as false in the next test.
        QTest::newRow("nothing") << " " << "" << "\n" << "" << "";
    }

    void generatorSubject()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, servers);
        const IconGenerator::Subject subject = IconGenerator::subjectOf(name, description, servers);
        QTEST(subject.templateKey, "templateKey");
        QTEST(subject.text, "subject");
    }

    void promptFollowsUntilEdited()
    {
        TemplateTexts texts;
        // Texts are all the session needs here, because the test never starts a generation; the
        // clients can stay null.
        ToolsSession session(nullptr, nullptr, nullptr, nullptr, &texts);
        McpCreateInput *input = session.createInput();
        McpCreateForm form;
        // The form and the generator must share the session's input, so that the changes below
        // reach the prompt.
        form.setInput(input);
        IconGenerator generator;
        generator.setSession(&session);
        generator.setForm(&form);
        QVERIFY(!generator.hasSubject());
        QCOMPARE(generator.prompt(), QString());
        input->setServers(u"{\"s\": {}}"_qs);
        QCOMPARE(generator.prompt(), u"mcp.iconGen.promptTemplate.servers:\n{\"s\": {}}"_qs);
        input->setName(u"Notes"_qs);
        // The name ranks above the servers, so setting it switches the template as well as the
        // subject.
        QCOMPARE(generator.prompt(), u"mcp.iconGen.promptTemplate.name:\nNotes"_qs);
        generator.editPrompt(u"a green notebook"_qs);
        input->setDescription(u"Keeps notes"_qs);
        // A description would normally take over from the name, but an edited prompt is no longer
        // rebuilt when the input changes.
        QCOMPARE(generator.prompt(), u"a green notebook"_qs);
        QVERIFY(generator.hasSubject());
        // No model chosen yet: nothing to generate with.
        QVERIFY(!generator.canGenerate());
        // The subject was already there, so the model is the last condition missing for
        // canGenerate().
        generator.setModel(u"openai/gpt-image-1"_qs);
        QVERIFY(generator.canGenerate());
    }

    // Only absolute http and https addresses may be downloaded. A data URL is refused here,
    // although mcp::isShowableIcon accepts one that holds an image.
    void generatorAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("http") << "http://127.0.0.1:4000/image-editor/persistence/1/image" << true;
        QTest::newRow("https") << "https://cdn.example/i.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AA" << false;
        QTest::newRow("relative") << "/image-editor/x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }

    void generatorAddresses()
    {
        QFETCH(QString, url);
        QTEST(IconGenerator::isFetchable(QUrl(url)), "fetched");
    }

    void modelNames()
    {
        QCOMPARE(IconGenerator::shortName(u"openai/gpt-image-1"_qs), u"gpt-image-1"_qs);
        // The name is what follows the last slash, however many there are; without a slash it
        // stays whole.
        QCOMPARE(IconGenerator::shortName(u"a/b/flux"_qs), u"flux"_qs);
        QCOMPARE(IconGenerator::shortName(u"plain"_qs), u"plain"_qs);
    }

    // The icon goes to the clipboard as a picture of its own type; a data URL that is not a
    // picture goes as its text. The button says "Copied!" for 1400 ms.
    void copyIcon_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("type");
        const QImage small(40, 20, QImage::Format_ARGB32);
        QTest::newRow("png") << *icons::iconDataUrl(encoded(small, "PNG")) << "image/png";
        // The noise picture is there to get an icon in JPEG, so that both types iconDataUrl() can
        // produce are copied.
        QTest::newRow("jpeg") << *icons::iconDataUrl(encoded(photo(), "PNG")) << "image/jpeg";
        // The prefix says PNG, but the content does not decode as a picture. The empty type tells
        // copyIcon() to expect plain text.
        QTest::newRow("not a picture") << "data:image/png;base64,bm90IGFuIGltYWdl" << "";
    }

    void copyIcon()
    {
        QFETCH(QString, icon);
        QFETCH(QString, type);
        QClipboard *clipboard = QGuiApplication::clipboard();
        QVERIFY(clipboard);
        // A known text goes in first, so that a copy that does nothing cannot pass thanks to what
        // an earlier row left behind.
        clipboard->setText(u"before"_qs);
        McpCreateInput input;
        McpCreateForm form;
        form.setInput(&input);
        input.setIcon(icon);
        QElapsedTimer clock;
        form.copyIcon();
        clock.start();
        QVERIFY(form.copied());
        const QMimeData *data = clipboard->mimeData();
        QVERIFY(data);
        if (type.isEmpty()) {
            QCOMPARE(clipboard->text(), icon);
        } else {
            // The clipboard must hold the icon's own bytes under its own type, not a new encoding.
            // The image data checked next serves programs that ask for a picture of no particular
            // type.
            QCOMPARE(data->data(type), icons::decodeDataUrl(icon)->bytes);
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QCOMPARE(image.size(), QSize(256, 256));
        }
        // After 1200 ms the label must still be there. The wait that follows allows up to another
        // second for it to go.
        QTest::qWait(1200);
        QVERIFY(form.copied());
        QTRY_VERIFY_WITH_TIMEOUT(!form.copied(), 1000);
        // With a label time of 1400 ms the lower bound is 1330. The clock starts just after the
        // copy, so it cannot make the label seem to last longer than it did.
        QVERIFY(clock.elapsed() >= McpCreateForm::CopiedMs * 95 / 100); // a coarse timer may fire 5% early
    }

    void copyWithoutIconLeavesTheClipboard()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(u"kept"_qs);
        McpCreateInput input;
        McpCreateForm form;
        form.setInput(&input);
        // Without an icon the call must neither show the label nor touch what the user had copied
        // before.
        form.copyIcon();
        QVERIFY(!form.copied());
        QCOMPARE(clipboard->text(), u"kept"_qs);
    }

    // A generation asks for a square image for the MCP with the prompt; its picture is fetched
    // and becomes the icon. Each failure is told in the generator, which stays open, and leaves
    // the icon as it was.
    void generation_data()
    {
        // A failure is told in one of two ways: errorKey names one of the app's own texts, error
        // carries the words of the service. Both empty means success. An empty pictureReply means
        // that the picture must not be requested at all.
        QTest::addColumn<QByteArray>("generateReply");
        QTest::addColumn<QByteArray>("pictureReply");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("error");
        const QByteArray picture = encoded(QImage(64, 32, QImage::Format_RGB32), "PNG");
        // generation() replaces PICTURE with an address on the local server, which is known only
        // once that server runs.
        const QByteArray pointing = R"({"url": "PICTURE"})";
        QTest::newRow("made and fetched") << pointing << RawHttpServer::response(200, "OK", picture, "image/png")
                                          << "" << "";
        QTest::newRow("service refuses") << RawHttpServer::response(402, "Payment Required", R"({"detail": "No tokens left"})")
                                         << QByteArray() << "" << "No tokens left";
        QTest::newRow("picture missing") << pointing << RawHttpServer::response(404, "Not Found", "gone", "text/plain")
                                         << "mcp.iconGen.downloadError" << "";
        // No length announced, so only what arrives can tell it is too much.
        QTest::newRow("far too large") << pointing
                                       << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n")
                + QByteArray(41 * 1024 * 1024, 'x')
                                       << "mcp.iconGen.downloadError" << "";
        // The download itself succeeds here and the conversion to an icon fails, hence a different
        // key from the rows above and below.
        QTest::newRow("not a picture") << pointing << RawHttpServer::response(200, "OK", "<html>", "text/html")
                                       << "mcp.err.icon" << "";
        QTest::newRow("not on the web") << QByteArray("{\"url\": \"file:///etc/hostname\"}") << QByteArray()
                                        << "mcp.iconGen.downloadError" << "";
    }

    void generation()
    {
        QFETCH(QByteArray, generateReply);
        QFETCH(QByteArray, pictureReply);
        QFETCH(QString, errorKey);
        QFETCH(QString, error);
        QUrl base;
        // The handler captures base by reference because base gets its value only after the server
        // exists. It must be set before the first request comes in.
        RawHttpServer server([&](const RawHttpServer::Request &request) -> QList<QByteArray> {
            if (request.method == "POST" && request.target == "/image-editor/generate") {
                QByteArray reply = generateReply;
                // A reply that begins with a brace is a bare JSON body and is wrapped in a 200
                // response. Rows with a complete HTTP response are sent as they are.
                if (reply.startsWith('{'))
                    reply = RawHttpServer::response(200, "OK", reply.replace("PICTURE", base.resolved(QUrl(u"/pic"_qs)).toEncoded()));
                return {reply};
            }
            if (request.method == "GET" && request.target == "/pic")
                return {pictureReply};
            return {RawHttpServer::response(404, "Not Found", "{}")};
        });
        base = server.url();
        // Declared before the client and the session, which use it by pointer, so that it is
        // destroyed after them.
        QNetworkAccessManager network;
        AgentServiceClient agentService(base, &network);
        KeyTexts texts;
        ToolsSession session(nullptr, &agentService, &network, nullptr, &texts);
        McpCreateInput *input = session.createInput();
        input->setDescription(u"Reads the weather"_qs);
        const QString before = *icons::iconDataUrl(encoded(QImage(8, 8, QImage::Format_RGB32), "PNG"));
        // A real icon is in place beforehand, so that a failed generation can be shown to leave it
        // alone.
        input->setIcon(before);
        McpCreateForm form;
        form.setInput(input);
        IconGenerator generator;
        generator.setSession(&session);
        generator.setForm(&form);
        generator.setModel(u"openai/gpt-image-1"_qs);
        QSignalSpy generated(&generator, &IconGenerator::generated);
        QVERIFY(generator.canGenerate());
        generator.generate();
        // generate() returns while the work is still going on, and being busy blocks a second
        // start.
        QVERIFY(generator.busy());
        QVERIFY(!generator.canGenerate());
        QTRY_VERIFY_WITH_TIMEOUT(!generator.busy(), 10000);
        QCOMPARE(generator.errorKey(), errorKey);
        QCOMPARE(generator.error(), error);
        const bool succeeded = errorKey.isEmpty() && error.isEmpty();
        // The signal comes exactly once on success and not at all after a failure.
        QCOMPARE(generated.count(), succeeded ? 1 : 0);
        if (succeeded) {
            QVERIFY(input->icon() != before);
            QCOMPARE(decodedIcon(input->icon()).size(), QSize(256, 256));
        } else {
            QCOMPARE(input->icon(), before);
        }
        // Checked before first() is called, which must not be used on an empty list.
        QVERIFY(!server.requests.isEmpty());
        const QJsonObject sent = QJsonDocument::fromJson(server.requests.first().body).object();
        QCOMPARE(sent.value(u"model_name"_qs).toString(), u"openai/gpt-image-1"_qs);
        QCOMPARE(sent.value(u"reason"_qs).toString(), u"mcp_icon"_qs);
        // The key of the description template, because the description is the only text the input
        // was given.
        QCOMPARE(sent.value(u"prompt"_qs).toString(), u"mcp.iconGen.promptTemplate.description"_qs);
        QCOMPARE(sent.value(u"aspect_ratio"_qs).toString(), u"1:1"_qs);
        // Checked separately from the size: toArray() returns an empty array for a missing member
        // too, so the size alone would not show that it was sent.
        QVERIFY(sent.value(u"image_input"_qs).isArray());
        QCOMPARE(sent.value(u"image_input"_qs).toArray().size(), 0);
        // Only an address on the web is fetched.
        const bool fetched = std::any_of(server.requests.begin(), server.requests.end(),
                                         [](const RawHttpServer::Request &request) { return request.target == "/pic"; });
        // Holds for failures as well: after a refusal by the service or a file address, no request
        // for /pic may have been made.
        QCOMPARE(fetched, !pictureReply.isEmpty());
    }

    void submitMarks()
    {
        McpCreateInput input;
        McpCreateForm form;
        form.setInput(&input);
        QCOMPARE(form.serversErrorKey(), QString()); // empty servers are told only after a submit
        QVERIFY(!form.nameInvalid());
        QVERIFY(!form.submit());
        // The failed submit turns the marks on; the same empty input gave no error before it.
        QCOMPARE(form.serversErrorKey(), u"mcp.err.serversRequired"_qs);
        QVERIFY(form.nameInvalid());
        QVERIFY(form.descriptionInvalid());
        input.setServers(u"{\"a\": 1}"_qs);
        // From here on the errors follow the input as it changes, without another submit.
        QCOMPARE(form.serversErrorKey(), u"mcp.err.badServers"_qs);
        input.setServers(u"{\"a\": {}}"_qs);
        input.setName(u"Tools"_qs);
        input.setDescription(u"Some"_qs);
        QCOMPARE(form.serversErrorKey(), QString());
        QVERIFY(form.submit());
    }
};

// The clipboard and the form need a GUI application, so this main creates one, unlike the one for
// the document tests.
QTEST_MAIN(McpIconTest)
#include "tst_mcpicon.moc"
