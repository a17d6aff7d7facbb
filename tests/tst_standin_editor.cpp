// The stand-in's image-editor reply forms and seeded history, and how the editor takes them.
#include "editorprovider.h"
#include "historymodel.h"
#include "imageeditorstandin.h"
#include "imagefetcher.h"
#include "json.h"
#include "standinservice.h"

#include <QImage>
#include <QStandardPaths>
#include <QTest>

using namespace zorv;
namespace json = zorv::json;
using boost::json::array;
using boost::json::object;

namespace {

// The 16:9 ratio is what the size check in plainWebpAddress rests on: a width of 1024 gives a
// height of 1024 * 9 / 16 = 576.
object generation()
{
    return object{{"image_input", array()}, {"model_name", "google/nano-banana-2"}, {"reason", "generation"},
                  {"prompt", "A red fox"}, {"aspect_ratio", "16:9"}};
}

// With no count given, seedHistory stays 0, so the history a test then counts holds only what the
// test itself made.
standin::AgentStandIn::Options replying(const QString &form, int seeded = 0)
{
    standin::AgentStandIn::Options options;
    options.imageReplies = form;
    options.seedHistory = seeded;
    return options;
}

} // namespace

// Tests that need a service start their own, so no reply form or history carries over from one to
// the next.
class StandInEditorTest : public QObject {
    Q_OBJECT
private slots:
    // Has to come before the tests look up a standard path, so that they work in Qt's test
    // locations and not in the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void replyForms()
    {
        QVERIFY(standin::ImageEditorStandIn::parseReplyForm(QStringLiteral("webp")));
        QVERIFY(!standin::ImageEditorStandIn::parseReplyForm(QStringLiteral("gif")));
    }

    void plainWebpAddress()
    {
        StandInService service(replying(QStringLiteral("webp")));
        service.signUp();
        const auto reply = runTask(service.client.generateImage(generation()));
        const QString url = json::stringOr(reply.at("url"));
        QVERIFY2(url.endsWith(QStringLiteral(".webp")), qPrintable(url));
        // The address must not be one of a saved picture, or the test would pass without the plain
        // form being used.
        QVERIFY(!url.contains(QStringLiteral("/image-editor/persistence/")));
        const HttpReply picture = httpSend(service.network, "GET", QUrl(url));
        QCOMPARE(picture.contentType, QByteArray("image/webp"));
        // Bytes that cannot be decoded give a null image of size 0 x 0, so this checks the body as
        // well as its dimensions.
        QCOMPARE(QImage::fromData(picture.body, "WEBP").size(), QSize(1024, 576));
    }

    // The editor fetches a plain address itself and sends its bytes with their real type.
    void editorContinuesFromAPlainAddress()
    {
        StandInService service(replying(QStringLiteral("webp")));
        service.signUp();
        ImageFetcher fetcher(&service.network);
        EditorProvider editor(&service.client, &fetcher);
        editor.setAuthenticated(true);
        // The generation below waits until the model list has loaded.
        QTRY_VERIFY(!editor.modelsLoading());
        editor.setSharedPrompt(QStringLiteral("A red fox"));
        runTask(editor.runGeneration(), 10000);
        QVERIFY(editor.image().endsWith(QStringLiteral(".webp")));
        editor.openCategory(QStringLiteral("edit"));
        editor.openSubmenu(QStringLiteral("resize"));
        editor.setResizeProportion(QStringLiteral("1:1"));
        // Works on the picture the generation above left in the editor, so the two runs cannot
        // change places.
        runTask(editor.runReshape(), 10000);
        QVERIFY2(editor.error().isEmpty(), qPrintable(editor.error()));
        // Polled, since the history may be refreshed after the task is done. The two entries are
        // the generation and the resize.
        QTRY_COMPARE(editor.history().size(), 2);
        // The newest entry comes first. Its 1:1 is the proportion set above; the test does not set
        // the 2K.
        QCOMPARE(editor.history().first().reason, QStringLiteral("resize: 1:1 · 2K"));
    }

    // A reply that lacks the address must end in the general failure text and leave no picture
    // behind.
    void replyWithoutAddressFails()
    {
        StandInService service(replying(QStringLiteral("no-url")));
        service.signUp();
        ImageFetcher fetcher(&service.network);
        EditorProvider editor(&service.client, &fetcher);
        editor.setAuthenticated(true);
        QTRY_VERIFY(!editor.modelsLoading());
        editor.setSharedPrompt(QStringLiteral("A red fox"));
        runTask(editor.runGeneration(), 10000);
        QCOMPARE(editor.error(), EditorProvider::failedText());
        QVERIFY(editor.image().isEmpty());
    }

    void seededHistoryWithBadDates()
    {
        StandInService service(replying(QStringLiteral("saved"), 5000));
        service.signUp();
        ImageFetcher fetcher(&service.network);
        EditorProvider editor(&service.client, &fetcher);
        // Made before signing in, while the history is still empty, so the row count below also
        // shows that the model follows the editor's later changes.
        EditorHistoryModel model(&editor, nullptr, QUrl(service.base()));
        editor.setAuthenticated(true);
        QTRY_COMPARE_WITH_TIMEOUT(editor.history().size(), 5000, 10000);
        QCOMPARE(model.rowCount(), 5000);
        int undated = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row), EditorHistoryModel::TimeRole).toString().isEmpty())
                ++undated;
        }
        // Integer division gives 1666. One entry in three has no usable date, and the model must
        // give an empty time for it while keeping the row.
        QCOMPARE(undated, 5000 / 3);
        // An entry whose reason names no kind shows its text as it came.
        bool unknownShown = false;
        // The seeded entries must show the unknown reason within the first seven rows; one match
        // is enough, since the flag stays set.
        for (int row = 0; row < 7; ++row)
            unknownShown |= model.data(model.index(row), EditorHistoryModel::LabelRole).toString() == QStringLiteral("upscale: 4x");
        QVERIFY(unknownShown);
    }
};

QTEST_MAIN(StandInEditorTest)
#include "tst_standin_editor.moc"
