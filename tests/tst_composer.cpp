/*
 * Checks how a chat message is put together and sent: images are shrunk into JPEG data URLs,
 * gathered in a tray and handed on with the trimmed text by signal. The first tests call the
 * preparation functions directly, the middle ones drive a Composer without a window, and the last
 * ones load its QML view. Preparation can outlast the call that started it, so tests wait for
 * preparing() to become false before they read the tray. Small helpers supply temporary pictures,
 * record what was sent, and give the view a signed-in session.
 */
#include "englishtexts.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "catalogue.h"
#include "composer.h"
#include "customizesession.h"
#include "imagepreparation.h"
#include "localids.h"
#include "pagemodules.h"
#include "preferences.h"
#include "scriptedservice.h"
#include "texts.h"
#include "translator.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;

namespace {

// A picture with detail in it, so a wrong scale or a lost quality shows.
QImage picture(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(QColor(30, 60, 90));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(240, 200, 40));
    gradient.setColorAt(1, QColor(20, 120, 220));
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(5, 5, -5, -5));
    return image;
}

// Files of a test in one temporary folder.
class Files {
public:
    // The format decides the bytes, whatever the extension says: a file named "b.jpg" made with
    // the default holds PNG data. A failed save ends the program, so no test goes on with a file
    // that is not there.
    QString image(const QString &fileName, QSize size = {40, 30}, const char *format = "PNG")
    {
        const QString path = m_dir.filePath(fileName);
        if (!picture(size).save(path, format))
            qFatal("could not write %s", qPrintable(path));
        return path;
    }
    QString text(const QString &fileName, const QByteArray &contents = "just words\n")
    {
        const QString path = m_dir.filePath(fileName);
        QFile file(path);
        // The write counts as done only when its full length is reported; the file is closed when
        // the function returns, so the path can be read straight away.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("could not write %s", qPrintable(path));
        return path;
    }
    QUrl imageUrl(const QString &fileName, QSize size = {40, 30})
    {
        return QUrl::fromLocalFile(image(fileName, size));
    }
    QUrl textUrl(const QString &fileName) { return QUrl::fromLocalFile(text(fileName)); }

private:
    // The folder is deleted together with this object, so a Files must live until the preparation
    // of its pictures is over. Tests that add files declare it before the composer.
    QTemporaryDir m_dir;
};

// A prepared image taken apart again. The raw bytes are kept beside the picture because the JPEG
// quality can only be read from them.
struct Decoded {
    QByteArray format;
    QImage image;
    QByteArray bytes;
};

// Takes the base64 part behind the fixed JPEG prefix and decodes it. Any other URL gives an empty
// result, which then fails the caller's check on format or size.
Decoded decodeDataUrl(const QString &url)
{
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!url.startsWith(prefix))
        return {};
    Decoded decoded;
    decoded.bytes = QByteArray::fromBase64(url.mid(prefix.size()).toLatin1());
    QBuffer buffer(&decoded.bytes);
    QImageReader reader(&buffer);
    // The format is asked for first because it is recognised from the leading bytes, which read()
    // consumes.
    decoded.format = reader.format();
    decoded.image = reader.read();
    return decoded;
}

// The first value of a JPEG's first quantization table: libjpeg's quality 90 gives 3, its
// default of 75 gives 8.
int firstQuantizer(const QByteArray &jpeg)
{
    // The value lies five bytes after the start of the marker: two for the marker, two for the
    // length, one for the table's precision and number. The standard table starts with 16, and
    // quality 90 scales it to 20 percent, (16 * 20 + 50) / 100 = 3; quality 75 scales it to half,
    // 8. Data without a marker, or cut off before the value, gives -1, which matches no expected
    // quality.
    const qsizetype marker = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return marker < 0 || marker + 5 >= jpeg.size() ? -1 : quint8(jpeg.at(marker + 5));
}

QStringList names(const ImageAttachments &attachments)
{
    QStringList result;
    for (const ImageAttachment &attachment : attachments)
        result << attachment.name;
    return result;
}

// A tray entry made without the preparation step. Its data is valid base64 but no picture, so it
// suits tests that compare or count entries and not those that decode or draw them.
ImageAttachment attachment(const QString &id)
{
    return {id, id + QStringLiteral(".jpg"), QStringLiteral("data:image/jpeg;base64,AAAA")};
}

struct Sent {
    QString text;
    ImageAttachments attachments;
};

// What the composer hands on, and its stop clicks.
struct Outbox {
    // The lambdas keep a pointer to this object, so an Outbox must stay where it was built and
    // cannot be returned or copied into a list. Tests declare it after the composer it listens to.
    explicit Outbox(Composer &composer)
    {
        QObject::connect(&composer, &Composer::sendRequested, &composer,
                         [this](const QString &text, const ImageAttachments &attachments) {
                             // Text and images are stored as one entry, so a test can tell one
                             // message with both from two messages.
                             sent.append({text, attachments});
                         });
        QObject::connect(&composer, &Composer::stopClicked, &composer, [this] { ++stops; });
    }
    QList<Sent> sent;
    int stops = 0;
};


// Wraps a JSON body in a complete 200 response for the scripted service.
QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

// A signed-in agents domain for the agent select beside the send button.
struct Agents {
    // Scripts the four requests of the agents domain, with one available agent and empty objects
    // for models, tools and packages. The members are initialised in the order they are declared,
    // not the order of this list: the service must exist before the client asks for its URL, and
    // the session comes last because it points to the client, preferences, texts and auth.
    Agents()
        : service(
              {{"GET /agents/", ok(R"({"zorv": {"agent_id": "zorv", "frontend_info": {"display_name": "Zorv"},
                                                    "state": {"available": true, "error_description": null},
                                                    "config": {"model": "m"}}})")},
               {"GET /agents/models", ok("{}")},
               {"GET /agents/tools", ok("{}")},
               {"GET /agents/packages", ok("{}")}}),
          client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          session(&client, &preferences, &texts, &auth)
    {
        // Sets the signed-in state, then runs the event loop until the agent list is ready, so a
        // view built on this session starts with its data loaded.
        session.agents()->setAuthenticated(true);
        QTRY_VERIFY(session.agents()->agents()->status() == Catalogue::Ready);
    }
    ScriptedService service;
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    EnglishTexts texts;
    AuthProvider auth;
    CustomizeSession session;
};

// Walks the tree depth first and keeps the visible matches. isVisible() also covers hidden
// parents, so an item inside a hidden branch is left out. The walk goes on below a match, and the
// result follows the order of the child items, which need not be their order on screen.
void collectItems(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &found)
{
    if (item->objectName() == objectName && item->isVisible())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectItems(child, objectName, found);
}

QList<QQuickItem *> findItems(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    collectItems(root, objectName, found);
    return found;
}

// Returns the first match depth first, the root included, or null. Unlike findItems it does not
// ask for visibility, so it also finds a hidden item.
QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Types plain letters into the window's focused item, one key at a time.
void typeText(QWindow &window, const QString &text)
{
    // Characters go through Latin-1, so text outside it cannot be typed this way. The window must
    // already have its focus item, or the keys reach nothing.
    for (const QChar character : text)
        QTest::keyClick(&window, character.toLatin1());
}

void setClipboard(QMimeData *data)
{
    // The clipboard takes ownership of the data, so callers pass a fresh object and never delete
    // it.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

class ComposerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Must come before the first window of the tests, since the scene graph's API cannot be
        // switched once it is running.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // --- Preparing one image ---

    void attachmentName_data()
    {
        // Only the part after the last dot is replaced: "a.b.png" becomes "a.b.jpg". When nothing
        // is left before the dot, or the name is empty, "image" is used, so an attachment always
        // has a readable name.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::newRow("extension replaced") << "photo.png"
                                            << "photo.jpg";
        QTest::newRow("only the last extension") << "a.b.png"
                                                 << "a.b.jpg";
        QTest::newRow("nothing before the extension") << ".png"
                                                      << "image.jpg";
        QTest::newRow("no extension") << "scan"
                                      << "scan.jpg";
        QTest::newRow("already jpeg") << "holiday.JPEG"
                                      << "holiday.jpg";
        QTest::newRow("empty") << ""
                               << "image.jpg";
    }
    void attachmentName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(imagepreparation::attachmentName(fileName), name);
    }

    void prepareFile_data()
    {
        // The longer side is held to 1600 and the other follows in proportion: 4000 x 3000 is
        // scaled by 0.4 to 1600 x 1200. Pictures at or under the limit keep their size and are
        // never enlarged.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("expectedSize");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("large png shrinks to 1600")
            << "photo.png" << QSize(4000, 3000) << QByteArray("PNG") << QSize(1600, 1200) << "photo.jpg";
        QTest::newRow("small image kept")
            << "small.png" << QSize(800, 600) << QByteArray("PNG") << QSize(800, 600) << "small.jpg";
        QTest::newRow("exactly 1600 kept")
            << "edge.png" << QSize(1600, 900) << QByteArray("PNG") << QSize(1600, 900) << "edge.jpg";
        // Here the height sets the factor: 1600 / 2000 = 0.8, so the width of 1000 becomes 800.
        QTest::newRow("portrait, height is the longer side")
            << "tall.jpg" << QSize(1000, 2000) << QByteArray("JPEG") << QSize(800, 1600) << "tall.jpg";
        // The factor is 1600 / 5000 = 0.32, and one pixel of width would round to zero, which is
        // no image at all; the width is held at 1.
        QTest::newRow("thin line keeps 1 px")
            << "line.png" << QSize(1, 5000) << QByteArray("PNG") << QSize(1, 1600) << "line.jpg";
        // 1001 * 0.5 = 500.5, which must become 501; cutting off the fraction would give 500.
        QTest::newRow("half a pixel rounds up")
            << "half.png" << QSize(3200, 1001) << QByteArray("PNG") << QSize(1600, 501) << "half.jpg";
        // 2001 * 0.4 = 800.4, which must become 800; together with the row before, this rules out
        // always rounding up.
        QTest::newRow("under half rounds down")
            << "down.png" << QSize(4000, 2001) << QByteArray("PNG") << QSize(1600, 800) << "down.jpg";
        QTest::newRow("nameless png")
            << ".png" << QSize(20, 10) << QByteArray("PNG") << QSize(20, 10) << "image.jpg";
        QTest::newRow("dotted name") << "a.b.png" << QSize(20, 10) << QByteArray("PNG") << QSize(20, 10)
                                     << "a.b.jpg";
    }
    void prepareFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(QSize, expectedSize);
        QFETCH(QString, expectedName);
        Files files;
        const auto prepared =
            imagepreparation::prepare(ImageSource::file(files.image(fileName, size, format)));
        QVERIFY(prepared);
        QCOMPARE(prepared->name, expectedName);
        // Preparation leaves the id empty; the composer gives one when the image joins its tray.
        QVERIFY(prepared->id.isEmpty());
        const Decoded decoded = decodeDataUrl(prepared->url);
        QCOMPARE(decoded.format, QByteArray("jpeg"));
        QCOMPARE(decoded.image.size(), expectedSize);
        // A first value of 3 means the image was written at quality 90; the encoder's default
        // would show 8 here.
        QCOMPARE(firstQuantizer(decoded.bytes), 3);
    }

    // The picture is scaled, not cropped: a corner's colour stays in its corner.
    void prepareKeepsThePicture()
    {
        QImage image(3200, 2400, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the image is handed on.
        QPainter(&image).fillRect(0, 0, 1600, 1200, Qt::red);
        const auto prepared =
            imagepreparation::prepare(ImageSource::decoded(image, QStringLiteral("quarter.png")));
        QVERIFY(prepared);
        const QImage result = decodeDataUrl(prepared->url).image;
        QCOMPARE(result.size(), QSize(1600, 1200));
        // The 3200 x 2400 picture is halved, so its red quarter ends at (800, 600): (200, 200)
        // must be red and (1400, 1000) white. Green is checked as well because white has a high
        // red value too. The margins allow for JPEG loss.
        QVERIFY(qRed(result.pixel(200, 200)) > 220 && qGreen(result.pixel(200, 200)) < 40);
        QVERIFY(qGreen(result.pixel(1400, 1000)) > 220);
    }

    // JPEG has no alpha: transparent pixels end up black, whatever colour they held.
    void transparencyBecomesBlack()
    {
        QImage image(10, 10, QImage::Format_ARGB32);
        // The pixels hold full red under zero alpha. Simply dropping the alpha would bring that
        // red out, so a dark result shows that the alpha was applied.
        image.fill(QColor(255, 0, 0, 0));
        const auto prepared =
            imagepreparation::prepare(ImageSource::decoded(image, QStringLiteral("clear.png")));
        QVERIFY(prepared);
        const QRgb pixel = decodeDataUrl(prepared->url).image.pixel(5, 5);
        QVERIFY2(qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16,
                 qPrintable(QString::number(pixel, 16)));
    }

    void prepareFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("prepared");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture({64, 48}).save(&buffer, "PNG");
        QTest::newRow("png bytes") << png << true;
        QTest::newRow("text") << QByteArray("not an image at all") << false;
        // Sixty bytes still hold the PNG signature and the image header, which end at byte 33. The
        // type and size can be recognised, so the refusal has to come from decoding the pixels.
        QTest::newRow("cut off png") << png.left(60) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void prepareFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, prepared);
        // Encoded bytes come without a file name; the given "image" has no extension and simply
        // gains ".jpg".
        const auto attachment =
            imagepreparation::prepare(ImageSource::encoded(bytes, QStringLiteral("image")));
        QCOMPARE(attachment.has_value(), prepared);
        if (prepared) {
            QCOMPARE(attachment->name, QStringLiteral("image.jpg"));
            QCOMPARE(decodeDataUrl(attachment->url).image.size(), QSize(64, 48));
        }
    }

    // A batch keeps its order; files that cannot be decoded drop out, wherever they are.
    void batchDropsFailuresInOrder()
    {
        Files files;
        // Three of the five sources must drop out for different reasons: a text file, a file that
        // only begins like a PNG, and a path that does not exist because of the added "x". The
        // good ones stand first and between the bad ones, so a batch that stops at its first
        // failure would lose "second.png".
        const QList<ImageSource> sources{
            ImageSource::file(files.image(QStringLiteral("first.png"))),
            ImageSource::file(files.text(QStringLiteral("notes.txt"))),
            ImageSource::file(files.text(QStringLiteral("fake.png"), "\x89PNG broken")),
            ImageSource::file(files.image(QStringLiteral("second.png"))),
            ImageSource::file(files.image(QStringLiteral("missing.png")) + QStringLiteral("x"))};
        QCOMPARE(names(imagepreparation::prepareAll(sources)), (QStringList{"first.jpg", "second.jpg"}));
    }

    // --- The composer's tray ---

    void addFilesAppendsInOrderWithIds()
    {
        Files files;
        LocalIds ids;
        // Uses up one number under another prefix; the endings -1 and -2 checked below depend on
        // it.
        ids.next(QStringLiteral("local-"));
        Composer composer(&ids);
        // The tester follows the model's signals and fails the test when a row change is announced
        // wrongly. It is declared after the composer, so it goes before the model it watches.
        QAbstractItemModelTester tester(composer.attachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy has to be in place before addFiles, since both changes may happen inside that
        // call. Two signals are expected, one for busy and one for done, and a skipped text file
        // adds none.
        QSignalSpy preparing(&composer, &Composer::preparingChanged);
        composer.addFiles({files.imageUrl(QStringLiteral("one.png")),
                           files.textUrl(QStringLiteral("notes.txt")),
                           files.imageUrl(QStringLiteral("two.png"))});
        // Busy, then done (a small batch may be done before addFiles returns).
        QTRY_VERIFY(!composer.preparing());
        QCOMPARE(preparing.count(), 2);
        const ImageAttachments attachments = composer.attachments()->attachments();
        QCOMPARE(names(attachments), (QStringList{"one.jpg", "two.jpg"}));
        // The page's one counter: ids made for other things before count too.
        QVERIFY(attachments[0].id.startsWith(QStringLiteral("att-")) &&
                attachments[0].id.endsWith(QStringLiteral("-1")));
        QVERIFY(attachments[1].id.endsWith(QStringLiteral("-2")));
        // Reads the same URL by role, the way a view does, so the model's data and its plain list
        // cannot drift apart.
        QCOMPARE(composer.attachments()
                     ->data(composer.attachments()->index(1), AttachmentsModel::UrlRole)
                     .toString(),
                 attachments[1].url);
    }

    // A large batch started first still lands before a small one started after it.
    void batchesLandInTheOrderStarted()
    {
        Files files;
        LocalIds ids;
        Composer composer(&ids);
        const QUrl large = files.imageUrl(QStringLiteral("large.png"), {4000, 3000});
        const QUrl small = files.imageUrl(QStringLiteral("small.png"), {8, 8});
        // The two large pictures take far longer than the 8 x 8 one, so the small batch would land
        // first if results were added as they finish.
        composer.addFiles({large, large});
        composer.addFiles({small});
        // Shrinking pictures of 4000 x 3000 can take a slow machine longer than the usual five
        // seconds, hence the 20 second limit.
        QTRY_VERIFY_WITH_TIMEOUT(!composer.preparing(), 20000);
        QCOMPARE(names(composer.attachments()->attachments()),
                 (QStringList{"large.jpg", "large.jpg", "small.jpg"}));
    }

    // Enter while images are still being shrunk sends them with the text, once they are ready.
    void submitWhilePreparingWaitsForTheImages()
    {
        Files files;
        LocalIds ids;
        Composer composer(&ids);
        Outbox outbox(composer);
        // The large size matters: the next check needs the preparation to be still running when
        // addFiles returns, which a tiny picture would not promise.
        composer.addFiles({files.imageUrl(QStringLiteral("large.png"), {4000, 3000})});
        QVERIFY(composer.preparing());
        composer.setText(QStringLiteral("mira"));
        // The submit is accepted with true although nothing goes out yet; the return value says
        // that the message was taken, not that it was sent.
        QVERIFY(composer.submit());
        QCOMPARE(outbox.sent.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!composer.preparing(), 20000);
        // Text and image leave as one message once the preparation ends, and only then are the
        // field and the tray checked to be empty.
        QCOMPARE(outbox.sent.size(), 1);
        QCOMPARE(outbox.sent[0].text, QStringLiteral("mira"));
        QCOMPARE(names(outbox.sent[0].attachments), QStringList{"large.jpg"});
        QVERIFY(composer.text().isEmpty());
        QCOMPARE(composer.attachments()->count(), 0);
    }

    void removeAttachment()
    {
        LocalIds ids;
        Composer composer(&ids);
        QAbstractItemModelTester tester(composer.attachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Entries are put straight into the model, which skips the preparation and keeps their ids
        // predictable.
        composer.attachments()->append({attachment("a"), attachment("b"), attachment("c")});
        composer.removeAttachment(QStringLiteral("b"));
        QCOMPARE(names(composer.attachments()->attachments()), (QStringList{"a.jpg", "c.jpg"}));
        // An unknown id changes nothing and is no error, so removing an image twice does no harm.
        composer.removeAttachment(QStringLiteral("nope"));
        QCOMPARE(composer.attachments()->count(), 2);
        composer.removeAttachment(QStringLiteral("a"));
        composer.removeAttachment(QStringLiteral("c"));
        QCOMPARE(composer.attachments()->count(), 0);
        QVERIFY(!composer.hasContent());
    }

    void offlineAddsNothing()
    {
        Files files;
        LocalIds ids;
        Composer composer(&ids);
        composer.setOnline(false);
        composer.addFiles({files.imageUrl(QStringLiteral("one.png"))});
        // Checked without waiting: offline the files are turned away at the door, so no batch is
        // started that could land later.
        QVERIFY(!composer.preparing());
        QCOMPARE(composer.attachments()->count(), 0);
    }

    // --- Sending ---

    void submit_data()
    {
        // A message goes out only when the composer is online, a chat is ready, and there is
        // either text that is not blank or at least one image. When one of these fails, the text
        // and the tray stay exactly as they were, so no draft is lost.
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("sentText");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<bool>("chatReady");
        QTest::newRow("text is trimmed") << true << "  hello there \n"
                                         << 0 << true << "hello there"
                                         << "" << true;
        QTest::newRow("text and images") << true << "look" << 2 << true << "look"
                                         << "" << true;
        QTest::newRow("images only") << true << "   " << 1 << true << ""
                                     << "" << true;
        // Trimming applies to what is sent, not to the field: refused blanks stay in it untouched.
        QTest::newRow("blanks only: nothing, blanks kept") << true << " \n\t " << 0 << false << ""
                                                           << " \n\t " << true;
        QTest::newRow("empty") << true << "" << 0 << false << ""
                               << "" << true;
        QTest::newRow("offline: nothing, text kept") << false << "hello" << 1 << false << ""
                                                     << "hello" << true;
        QTest::newRow("no chat: nothing, text kept") << true << "hello" << 1 << false << ""
                                                     << "hello" << false;
        QTest::newRow("line breaks inside kept") << true << "a\n\nb" << 0 << true << "a\n\nb"
                                                 << "" << true;
    }
    void submit()
    {
        QFETCH(bool, online);
        QFETCH(QString, text);
        QFETCH(int, attachments);
        QFETCH(bool, sends);
        QFETCH(QString, sentText);
        QFETCH(QString, textAfter);
        QFETCH(bool, chatReady);
        LocalIds ids;
        Composer composer(&ids);
        QAbstractItemModelTester tester(composer.attachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Outbox outbox(composer);
        ImageAttachments tray;
        // The tray is built first and kept, so the sent attachments can be compared whole, with
        // ids, names, URLs and order.
        for (int n = 0; n < attachments; ++n)
            tray.append(attachment(QStringLiteral("att-%1").arg(n)));
        composer.attachments()->append(tray);
        composer.setText(text);
        composer.setOnline(online);
        composer.setChatReady(chatReady);

        // In the sending rows both the text and the tray are emptied within this call. A double
        // press of Enter therefore cannot send the same message twice, which the second submit
        // below confirms.
        QCOMPARE(composer.submit(), sends);
        QCOMPARE(outbox.sent.size(), sends ? 1 : 0);
        QCOMPARE(composer.text(), textAfter);
        if (sends) {
            QCOMPARE(outbox.sent[0].text, sentText);
            QCOMPARE(outbox.sent[0].attachments, tray);
            QCOMPARE(composer.attachments()->count(), 0);
        } else {
            QCOMPARE(composer.attachments()->count(), attachments);
        }
        // Emptied at once: a second submit has nothing left to send.
        QVERIFY(!composer.submit());
        QCOMPARE(outbox.sent.size(), sends ? 1 : 0);
    }

    void button_data()
    {
        // The button is Stop exactly while the agent works and there is nothing to send; content
        // turns it into Send, even during work. It is enabled when online and either in stop mode
        // or holding content. Blanks do not count as content, an image does.
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("working");
        QTest::addColumn<bool>("stopRequested");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<bool>("stopMode");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("click");
        QTest::newRow("working, empty: stop")
            << true << true << false << "" << 0 << false << true << true << "stop";
        QTest::newRow("working, blanks: stop")
            << true << true << false << "  " << 0 << false << true << true << "stop";
        QTest::newRow("working, typed: send (queues)")
            << true << true << false << "a" << 0 << true << false << true << "send";
        QTest::newRow("working, image: send")
            << true << true << false << "" << 1 << true << false << true << "send";
        // A stop already asked for does not disable the button, so a further click is passed on
        // again.
        QTest::newRow("stop requested: still stop")
            << true << true << true << "" << 0 << false << true << true << "stop";
        QTest::newRow("idle, empty: disabled send")
            << true << false << false << "" << 0 << false << false << false << "none";
        QTest::newRow("idle, text: send")
            << true << false << false << "hi" << 0 << true << false << true << "send";
        // Offline the button keeps its stop face but is disabled: the mode follows work and
        // content, and the connection only decides whether it can be used.
        QTest::newRow("offline, working: disabled stop")
            << false << true << false << "" << 0 << false << true << false << "none";
        QTest::newRow("offline, text: disabled send")
            << false << false << false << "hi" << 0 << true << false << false << "none";
    }
    void button()
    {
        QFETCH(bool, online);
        QFETCH(bool, working);
        QFETCH(bool, stopRequested);
        QFETCH(QString, text);
        QFETCH(int, attachments);
        QFETCH(bool, hasContent);
        QFETCH(bool, stopMode);
        QFETCH(bool, enabled);
        QFETCH(QString, click);
        LocalIds ids;
        Composer composer(&ids);
        Outbox outbox(composer);
        // Readiness of the chat is not set here although some rows send, so this test relies on a
        // new composer counting its chat as ready.
        composer.setOnline(online);
        composer.setWorking(working);
        composer.setStopRequested(stopRequested);
        composer.setText(text);
        for (int n = 0; n < attachments; ++n)
            composer.attachments()->append({attachment(QStringLiteral("att-%1").arg(n))});
        QCOMPARE(composer.hasContent(), hasContent);
        QCOMPARE(composer.stopMode(), stopMode);
        QCOMPARE(composer.sendEnabled(), enabled);

        // Called in the disabled rows as well: the composer itself must ignore the click and not
        // leave that to the view.
        composer.activateButton();
        QCOMPARE(outbox.stops, click == QLatin1String("stop") ? 1 : 0);
        QCOMPARE(outbox.sent.size(), click == QLatin1String("send") ? 1 : 0);
    }

    // While the agent works, typing turns Stop into Send and sending brings Stop back.
    void buttonFollowsTheText()
    {
        LocalIds ids;
        Composer composer(&ids);
        Outbox outbox(composer);
        composer.setWorking(true);
        // The spy starts after setWorking, so only the changes caused by typing and sending are
        // counted. The first letter turns Stop into Send, the second changes nothing, and sending
        // empties the field and brings Stop back: two changes in all.
        QSignalSpy changes(&composer, &Composer::buttonChanged);
        QVERIFY(composer.stopMode());
        composer.setText(QStringLiteral("n"));
        QVERIFY(!composer.stopMode());
        QCOMPARE(changes.count(), 1);
        composer.setText(QStringLiteral("no"));
        QCOMPARE(changes.count(), 1);
        QVERIFY(composer.handleKey(Qt::Key_Return, Qt::NoModifier));
        QCOMPARE(outbox.sent.size(), 1);
        QCOMPARE(outbox.sent[0].text, QStringLiteral("no"));
        QVERIFY(composer.stopMode());
        QCOMPARE(changes.count(), 2);
        composer.setWorking(false);
        QVERIFY(!composer.sendEnabled());
    }

    // --- Keys ---

    void keys_data()
    {
        // A key that is taken must not reach the text field. Enter on blanks is therefore taken
        // although nothing is sent, or it would add a line break, while Shift+Enter is left to the
        // field, which breaks the line itself.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("sent");
        QTest::newRow("Enter sends") << int(Qt::Key_Return) << int(Qt::NoModifier) << "hi" << true << 1;
        // The keypad's key has its own code and carries a modifier, so a test for "no modifier at
        // all" would miss it.
        QTest::newRow("keypad Enter sends")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "hi" << true << 1;
        QTest::newRow("Ctrl+Enter sends")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << "hi" << true << 1;
        QTest::newRow("Shift+Enter breaks the line")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "hi" << false << 0;
        QTest::newRow("Enter on blanks: taken, nothing sent")
            << int(Qt::Key_Return) << int(Qt::NoModifier) << "   " << true << 0;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "hi" << false << 0;
        QTest::newRow("Escape goes on") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "hi" << false << 0;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(int, sent);
        LocalIds ids;
        Composer composer(&ids);
        Outbox outbox(composer);
        composer.setText(text);
        QCOMPARE(composer.handleKey(key, modifiers), taken);
        QCOMPARE(outbox.sent.size(), sent);
    }

    // --- Pasting ---

    void paste_data()
    {
        // A false result leaves the clipboard to the field's own paste, so text still arrives as
        // text. As soon as one image is found the composer takes the paste and leaves out the
        // files that are not images.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("screenshot") << "image" << true << QStringList{"image.jpg"};
        QTest::newRow("png bytes") << "png" << true << QStringList{"image.jpg"};
        QTest::newRow("copied image files, text file left out")
            << "files" << true << QStringList{"a.jpg", "b.jpg"};
        QTest::newRow("plain text") << "text" << false << QStringList{};
        QTest::newRow("a copied text file") << "textFile" << false << QStringList{};
        QTest::newRow("empty clipboard") << "empty" << false << QStringList{};
    }
    void paste()
    {
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        QFETCH(QStringList, added);
        Files files;
        auto *data = new QMimeData;
        if (kind == QLatin1String("image")) {
            data->setImageData(picture({120, 80}));
        } else if (kind == QLatin1String("png")) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture({120, 80}).save(&buffer, "PNG");
            // Only encoded bytes are set here, with no decoded image beside them, so this row
            // checks the path that has to decode what it finds.
            data->setData(QStringLiteral("image/png"), png);
        } else if (kind == QLatin1String("files")) {
            data->setUrls({files.imageUrl(QStringLiteral("a.png")),
                           files.textUrl(QStringLiteral("notes.txt")),
                           files.imageUrl(QStringLiteral("b.png"))});
        } else if (kind == QLatin1String("text")) {
            data->setText(QStringLiteral("hello"));
        } else if (kind == QLatin1String("textFile")) {
            data->setUrls({files.textUrl(QStringLiteral("notes.txt"))});
        }
        setClipboard(data);

        LocalIds ids;
        Composer composer(&ids);
        // The answer comes at once, before the images are ready, because the key event must be
        // accepted or passed on right away. The tray is read only after the preparation has ended.
        QCOMPARE(composer.paste(), taken);
        QTRY_VERIFY(!composer.preparing());
        QCOMPARE(names(composer.attachments()->attachments()), added);
        // The standard paste key does the same.
        QCOMPARE(composer.handleKey(Qt::Key_V, Qt::ControlModifier), taken);
    }

    // --- Dragging files over the composer ---

    void dragDepth()
    {
        // Enter and leave events are counted because moving between nested items can bring a
        // second enter before the first leave. The depth goes 2, 1, 0, and dragging ends only at
        // 0, so the overlay does not flicker. The spy sees two changes: begun and ended.
        LocalIds ids;
        Composer composer(&ids);
        QSignalSpy dragging(&composer, &Composer::draggingChanged);
        QVERIFY(composer.dragEnter({}));
        QVERIFY(composer.dragEnter({}));
        composer.dragLeave();
        QVERIFY(composer.dragging());
        QCOMPARE(composer.dragDepth(), 1);
        composer.dragLeave();
        QVERIFY(!composer.dragging());
        QCOMPARE(dragging.count(), 2);
        // A stray leave never takes the counter below zero.
        composer.dragLeave();
        // If the counter had gone to -1, the next enter would only bring it back to 0 and the drag
        // would not show.
        QCOMPARE(composer.dragDepth(), 0);
        QVERIFY(composer.dragEnter({}));
        QVERIFY(composer.dragging());
        QCOMPARE(composer.dragDepth(), 1);
    }

    void dragCount_data()
    {
        // The count picks the text: none, one or many. It covers local image files only, so a web
        // address that ends in ".png" is left out, and a drag with no images is still accepted and
        // gets the neutral text.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("textKey");
        QTest::newRow("nothing") << QStringList{} << 0 << "composer.drop";
        QTest::newRow("a text file") << QStringList{"notes.txt"} << 0 << "composer.drop";
        QTest::newRow("one image") << QStringList{"a.png"} << 1 << "composer.dropOne";
        QTest::newRow("two images and a text file")
            << QStringList{"a.png", "notes.txt", "b.jpg"} << 2 << "composer.dropMany";
        QTest::newRow("an address is not a file")
            << QStringList{"a.png", "https://example.com/b.png"} << 1 << "composer.dropOne";
    }
    void dragCount()
    {
        QFETCH(QStringList, files);
        QFETCH(int, count);
        QFETCH(QString, textKey);
        Files folder;
        QList<QUrl> urls;
        for (const QString &file : files) {
            // An address is passed on as it stands, while the other names are turned into real
            // files in the temporary folder.
            if (file.startsWith(QLatin1String("https:")))
                urls << QUrl(file);
            else if (file.endsWith(QLatin1String(".txt")))
                urls << folder.textUrl(file);
            else
                urls << folder.imageUrl(file);
        }
        LocalIds ids;
        Composer composer(&ids);
        QVERIFY(composer.dragEnter(urls));
        QCOMPARE(composer.dragCount(), count);
        QCOMPARE(composer.dropTextKey(), textKey);
    }

    void dropAddsTheImagesOnly()
    {
        Files files;
        LocalIds ids;
        Composer composer(&ids);
        QAbstractItemModelTester tester(composer.attachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<QUrl> urls{files.imageUrl(QStringLiteral("a.png")),
                               files.textUrl(QStringLiteral("notes.txt")),
                               files.imageUrl(QStringLiteral("b.png"))};
        // Entering twice raises the depth to 2. The drop must set it straight to 0, since no leave
        // events follow that would count it down.
        QVERIFY(composer.dragEnter(urls));
        QVERIFY(composer.dragEnter(urls));
        QVERIFY(composer.drop(urls));
        QVERIFY(!composer.dragging());
        QCOMPARE(composer.dragDepth(), 0);
        QTRY_VERIFY(!composer.preparing());
        QCOMPARE(names(composer.attachments()->attachments()), (QStringList{"a.jpg", "b.jpg"}));
    }

    // Offline the composer refuses the drag and the drop, but a drag it took still ends: by
    // leaving, or by the drop itself (no leave follows a drop).
    void offlineDrag_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("left") << false;
        QTest::newRow("dropped") << true;
    }
    void offlineDrag()
    {
        QFETCH(bool, dropped);
        Files files;
        LocalIds ids;
        Composer composer(&ids);
        const QList<QUrl> urls{files.imageUrl(QStringLiteral("a.png"))};
        QVERIFY(composer.dragEnter(urls));
        composer.setOnline(false);
        // The refused enter must not raise the depth. It stays at 1, so a single leave is enough
        // to end the drag that was taken while online.
        QVERIFY(!composer.dragEnter(urls));
        QCOMPARE(composer.dragDepth(), 1);
        QVERIFY(composer.dragging());
        if (dropped) {
            // The drop is refused and starts no preparation, yet it still ends the drag; otherwise
            // the overlay would stay after the mouse button is released.
            QVERIFY(!composer.drop(urls));
            QVERIFY(!composer.preparing());
        } else {
            composer.dragLeave();
        }
        QVERIFY(!composer.dragging());
        QCOMPARE(composer.dragDepth(), 0);
        QCOMPARE(composer.attachments()->count(), 0);
    }

    // --- Layout ---

    void multiLine_data()
    {
        // The numbers 600 - 180 - 36 leave 384, and 36 px more are held back to give the 348. By
        // the same sum a 500 px bar has 248 px, so a text of 300 px gets its own row there.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("textWidth");
        QTest::addColumn<qreal>("barWidth");
        QTest::addColumn<bool>("multiLine");
        // Room in a 600 px bar with 180 px of controls and a 36 px attach button: 348 px.
        QTest::newRow("empty") << "" << 0.0 << 600.0 << false;
        QTest::newRow("fits exactly") << "hello" << 348.0 << 600.0 << false;
        QTest::newRow("one pixel too wide") << "hello" << 349.0 << 600.0 << true;
        QTest::newRow("a narrower bar") << "hello" << 300.0 << 500.0 << true;
        QTest::newRow("line break, short text") << "a\nb" << 12.0 << 600.0 << true;
        // A break at the very end counts too, as the cursor already stands on a second line.
        QTest::newRow("trailing line break") << "a\n" << 6.0 << 600.0 << true;
        // Past the most any row holds the text is not measured (the view reports no width).
        QTest::newRow("as long as a row may hold") << QString(Composer::OneLineAtMost, u'i') << 10.0 << 600.0 << false;
        // The reported width of 0 would fit any bar, so here the length alone has to choose the
        // separate row.
        QTest::newRow("longer than any row") << QString(Composer::OneLineAtMost + 1, u'i') << 0.0 << 600.0 << true;
    }
    void multiLine()
    {
        QFETCH(QString, text);
        QFETCH(qreal, textWidth);
        QFETCH(qreal, barWidth);
        QFETCH(bool, multiLine);
        LocalIds ids;
        Composer composer(&ids);
        composer.setText(text);
        // The arguments are the text's width on one line, the bar's width, the width of the
        // controls and that of the attach button.
        composer.updateLayout(textWidth, barWidth, 180, 36);
        QCOMPARE(composer.multiLine(), multiLine);
    }

    // What the view measures on one line: nothing of a text that takes its own row anyway, so a
    // long draft is not laid out again at every key.
    void measuredText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("measured");
        QTest::newRow("short") << "hola" << "hola";
        QTest::newRow("as long as a row may hold") << QString(Composer::OneLineAtMost, u'w')
                                                   << QString(Composer::OneLineAtMost, u'w');
        QTest::newRow("longer") << QString(Composer::OneLineAtMost + 1, u'w') << "";
        QTest::newRow("a line break") << "a\nb" << "";
    }
    void measuredText()
    {
        QFETCH(QString, text);
        QFETCH(QString, measured);
        LocalIds ids;
        Composer composer(&ids);
        QSignalSpy changes(&composer, &Composer::measuredTextChanged);
        composer.setText(text);
        QCOMPARE(composer.measuredText(), measured);
        // The measured text starts out empty, so a text that is not measured causes no signal, and
        // a short one causes exactly one.
        QCOMPARE(changes.count(), measured.isEmpty() ? 0 : 1);
        // Growing past the limit is told once; growing on beyond it is not told at all.
        composer.setText(QString(Composer::OneLineAtMost + 1, u'x'));
        // The count reached so far differs by row, so it is noted here instead of fixed: after a
        // short text it is 2, after one that was never measured 0. A longer text must then leave
        // it as it is.
        const int afterLong = int(changes.count());
        composer.setText(QString(Composer::OneLineAtMost + 2, u'x'));
        QCOMPARE(changes.count(), afterLong);
        QVERIFY(composer.measuredText().isEmpty());
    }

    // The layout is chosen again when the text changes, with the last measurements.
    void multiLineFollowsTheText()
    {
        LocalIds ids;
        Composer composer(&ids);
        QSignalSpy changes(&composer, &Composer::multiLineChanged);
        // Only one measurement is given, 40 px in a 600 px bar. The line break forces the separate
        // row, and taking the break out goes back to one line with the same 40 px, which makes two
        // changes.
        composer.updateLayout(40, 600, 180, 36);
        composer.setText(QStringLiteral("ab\ncd"));
        QVERIFY(composer.multiLine());
        composer.setText(QStringLiteral("abcd"));
        QVERIFY(!composer.multiLine());
        QCOMPARE(changes.count(), 2);
    }

    // --- The view ---

    void view()
    {
        // Session, ids and composer are declared before the window, so they outlive the QML that
        // is bound to them.
        Agents agents;
        LocalIds ids;
        Composer composer(&ids);
        Outbox outbox(composer);
        QQuickView window;
        Translator::provide(window.engine(), &agents.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The properties have to be set before setSource, because the root object receives them
        // while it is created.
        window.setInitialProperties({{"composer", QVariant::fromValue(&composer)},
                                     {"customize", QVariant::fromValue(&agents.session)}});
        // The window takes its size from the root item, so it grows when the text moves to its own
        // row.
        window.setResizeMode(QQuickView::SizeViewToRootObject);
        window.setColor(QColor(QStringLiteral("#050505")));
        // From here on a message of any text fails the test. It is set before the source is loaded
        // so that warnings from bindings during loading count too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ComposerView.qml")));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.rootObject()->setWidth(640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *field = qobject_cast<QQuickItem *>(window.rootObject()->property("field").value<QObject *>());
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Taken while the field is still empty, as the height that the taller layout is compared
        // with.
        const qreal singleRowHeight = window.rootObject()->height();

        // Shift+Enter breaks the line and the text moves to its own row; Enter sends.
        typeText(window, QStringLiteral("hello"));
        QCOMPARE(composer.text(), QStringLiteral("hello"));
        QVERIFY(!composer.multiLine());
        QTest::keyClick(&window, Qt::Key_Return, Qt::ShiftModifier);
        typeText(window, QStringLiteral("world"));
        QCOMPARE(composer.text(), QStringLiteral("hello\nworld"));
        QVERIFY(composer.multiLine());
        // Waits for the height instead of reading it once, since the layout may need some frames
        // to settle.
        QTRY_VERIFY(window.rootObject()->height() > singleRowHeight + 30);
        screenshot(window, "composer-multiline");
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(outbox.sent.size(), 1);
        QCOMPARE(outbox.sent[0].text, QStringLiteral("hello\nworld"));
        // The composer emptied its own text on sending; this shows that the field follows even
        // after it was typed into.
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!composer.multiLine());

        // A long line takes the text to its own row too, before it would wrap.
        typeText(window, QString(40, u'w'));
        QVERIFY(composer.multiLine());
        composer.setText({});
        QVERIFY(!composer.multiLine());

        // A screenshot pasted with the paste key joins the tray and types nothing.
        auto *data = new QMimeData;
        data->setImageData(picture({300, 200}));
        setClipboard(data);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(composer.attachments()->count(), 1);
        QCOMPARE(field->property("text").toString(), QString());

        // While the agent works with nothing typed, the button is Stop.
        composer.attachments()->clear();
        composer.setWorking(true);
        QQuickItem *button = findItem(window.rootObject(), QStringLiteral("composerSend"));
        QVERIFY(button);
        QCOMPARE(button->property("stopMode").toBool(), true);
        // The window follows the root item with a delay. Clicking before both heights agree could
        // aim at a place outside the window, so this wait must stay ahead of the click.
        QTRY_COMPARE(window.height(), qRound(window.rootObject()->height()));
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        QCOMPARE(outbox.stops, 1);

        // The drag overlay counts the images.
        Files files;
        // The drag is reported to the composer directly, without a real one from the system, and
        // the overlay must then count two images in its text.
        composer.dragEnter(
            {files.imageUrl(QStringLiteral("a.png")), files.imageUrl(QStringLiteral("b.png"))});
        QTRY_VERIFY(findText(window.rootObject(), QStringLiteral("2 images ready")));
        screenshot(window, "composer-drag");
        composer.dragLeave();

        // Offline the field keeps its text but takes none, and says why.
        composer.setWorking(false);
        composer.setText(QStringLiteral("draft"));
        composer.setOnline(false);
        QVERIFY(!field->isEnabled());
        QCOMPARE(field->property("placeholderText").toString(),
                 QStringLiteral("No connection to the backend"));
        // Going offline disables the field but must not clear it; the placeholder changes
        // underneath the draft.
        QCOMPARE(field->property("text").toString(), QStringLiteral("draft"));
        QVERIFY(!findItem(window.rootObject(), QStringLiteral("composerAttach"))->isEnabled());
        QVERIFY(!button->isEnabled());
        screenshot(window, "composer-offline");
        composer.setOnline(true);
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Type your message…"));

        composer.setText(QStringLiteral("A question about the attached images"));
        // Each picture gets its own data object, as the clipboard owns the one before and drops
        // it. The second paste may begin while the first picture is still being prepared, and the
        // order must hold all the same.
        for (const QSize size : {QSize(1200, 800), QSize(600, 900)}) {
            auto *more = new QMimeData;
            more->setImageData(picture(size));
            setClipboard(more);
            composer.paste();
        }
        QTRY_VERIFY(!composer.preparing());
        screenshot(window, "composer");

        // Each thumbnail's remove button takes its own image out: the first tile's, the first image.
        QList<QQuickItem *> removes;
        // The list is filled inside the condition, so each try looks at the tree afresh and the
        // last result is the one used below.
        QTRY_COMPARE((removes = findItems(window.rootObject(), QStringLiteral("removeAttachment"))).size(),
                     2);
        // The order of child items is not the order on screen, so the buttons are sorted by their
        // position in the window to make the first one belong to the left tile.
        std::sort(removes.begin(), removes.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
        // Read before the click, because the remaining image moves to index 0 once the first is
        // gone.
        const QString secondId = composer.attachments()->attachments().at(1).id;
        QTest::mouseClick(
            &window, Qt::LeftButton, {},
            removes[0]->mapToScene({removes[0]->width() / 2, removes[0]->height() / 2}).toPoint());
        QCOMPARE(composer.attachments()->count(), 1);
        QCOMPARE(composer.attachments()->attachments().at(0).id, secondId);
    }

    // The field never takes the focus by itself while the tutorial leads.
    void noFocusDuringTheTutorial()
    {
        Agents agents;
        LocalIds ids;
        Composer composer(&ids);
        // Set before the view is loaded, so focus taken during loading would be noticed as well as
        // focus from the call below.
        composer.setTutorialActive(true);
        QQuickView window;
        Translator::provide(window.engine(), &agents.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"composer", QVariant::fromValue(&composer)},
                                     {"customize", QVariant::fromValue(&agents.session)}});
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ComposerView.qml")));
        QVERIFY(window.rootObject());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *field = qobject_cast<QQuickItem *>(window.rootObject()->property("field").value<QObject *>());
        QMetaObject::invokeMethod(window.rootObject(), "focusField");
        // That something does not happen cannot be waited for with a condition, so a fixed pause
        // gives a late focus change time to show up.
        QTest::qWait(100);
        QVERIFY(!field->hasActiveFocus());
        composer.setTutorialActive(false);
        QMetaObject::invokeMethod(window.rootObject(), "focusField");
        // The same call now succeeds, which proves that the tutorial flag held the focus back and
        // not an inactive window or a missing function.
        QTRY_VERIFY(field->hasActiveFocus());
    }

private:
    // Looks for an item whose text matches exactly. Visibility includes the parents, but opacity
    // is the item's own, so text under a faded-out parent still counts as found.
    static bool findText(QQuickItem *item, const QString &text)
    {
        if (item->isVisible() && item->property("text").toString() == text && item->opacity() > 0)
            return true;
        for (QQuickItem *child : item->childItems()) {
            if (findText(child, text))
                return true;
        }
        return false;
    }

    // Saves a picture of the window as <name>.png, and only when the environment variable names a
    // folder; in a normal run it returns before the pause, so it costs no time.
    static void screenshot(QQuickView &window, const char *name)
    {
        const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        // Gives running animations time to finish, so the saved picture shows the settled state.
        QTest::qWait(400);
        window.grabWindow().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) +
                                 QStringLiteral(".png"));
    }
};

QTEST_MAIN(ComposerTest)
#include "tst_composer.moc"
