// A typing agent row hands its closed prefix from the typewriter to the formatted text above it;
// the row may go (it settles, it is replaced, the chat changes) right after a prefix was reported,
// and nothing may reach it afterwards. Nor may a copy that finishes after its button went.
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "agenttext.h"
#include "authprovider.h"
#include "chatviewmodel.h"
#include "clipboard.h"
#include "closedprefixhandback.h"
#include "conversationsprovider.h"
#include "englishtexts.h"
#include "localids.h"
#include "pagemodules.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "streamtextstore.h"
#include "streamtypewriter.h"
#include "threadmodel.h"
#include "translator.h"
#include "viewdriver.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zorv;
using namespace viewdriver;

namespace {

// What the hand-back is told or what happens around it, and what it hands back afterwards.
struct Step {
    enum Op {
        Report,          // the typewriter reports `text` as its closed prefix
        FinishRendering, // the document's background render comes back
        DestroyDocument, // the formatted text above goes first
    };
    Op op = Report;
    QString text;
    QString handed;
};

// Longer than the document renders at once: it renders on a worker thread.
QString longMarkdown(const QString &word)
{
    QString text;
    for (int i = 0; text.size() <= AgentTextDocument::SynchronousLimit + 500; ++i)
        text += QStringLiteral("A paragraph about %1 number %2, long enough to count.\n\n").arg(word).arg(i);
    return text;
}

const QString intro = QStringLiteral("Intro line\n\n");
const QString introAndList = QStringLiteral("Intro line\n\n- one\n- two\n");
const QString longer = intro + longMarkdown(QStringLiteral("rivers"));
const QString other = QStringLiteral("Another start\n\n");

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TypedRowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    // --- The hand-back rule ---

    void handBack_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        using S = Step;
        QTest::newRow("a short prefix is handed at once")
            << QList<Step>{S{S::Report, intro, intro}, S{S::Report, introAndList, introAndList}};
        QTest::newRow("a long prefix waits for its render, the shown one stays handed")
            << QList<Step>{S{S::Report, intro, intro}, S{S::Report, longer, intro}, S{S::FinishRendering, {}, longer}};
        QTest::newRow("a long first prefix hands nothing until it shows")
            << QList<Step>{S{S::Report, longer, {}}, S{S::FinishRendering, {}, longer}};
        QTest::newRow("an empty prefix takes everything back")
            << QList<Step>{S{S::Report, introAndList, introAndList}, S{S::Report, {}, {}}};
        QTest::newRow("a render that comes back after a reset hands nothing")
            << QList<Step>{S{S::Report, intro, intro}, S{S::Report, longer, intro}, S{S::Report, {}, {}},
                           S{S::FinishRendering, {}, {}}};
        QTest::newRow("a text that starts over hands its own prefix")
            << QList<Step>{S{S::Report, intro, intro}, S{S::Report, {}, {}}, S{S::Report, other, other}};
        QTest::newRow("a document destroyed first hands nothing, later reports neither")
            << QList<Step>{S{S::Report, intro, intro}, S{S::DestroyDocument, {}, {}},
                           S{S::Report, introAndList, {}}};
        QTest::newRow("a document destroyed while it renders")
            << QList<Step>{S{S::Report, intro, intro}, S{S::Report, longer, intro}, S{S::DestroyDocument, {}, {}},
                           S{S::FinishRendering, {}, {}}};
    }
    void handBack()
    {
        QFETCH(QList<Step>, steps);
        auto *document = new AgentTextDocument;
        QPointer<AgentTextDocument> watched(document);
        ClosedPrefixHandBack handBack;
        handBack.setDocument(document);
        // As in the row: the document renders the reported prefix.
        connect(&handBack, &ClosedPrefixHandBack::prefixChanged, document,
                [&handBack, document] { document->setText(handBack.prefix()); });
        QSignalSpy handedChanges(&handBack, &ClosedPrefixHandBack::handedChanged);

        for (const Step &step : steps) {
            const QString name = QStringLiteral("%1 %2 chars").arg(step.op).arg(step.text.size());
            switch (step.op) {
            case Step::Report:
                handBack.setPrefix(step.text);
                break;
            case Step::FinishRendering:
                if (watched)
                    QTRY_VERIFY_WITH_TIMEOUT(!watched->rendering(), 10000 * timeScale());
                else
                    QTest::qWait(300); // the worker's result comes back to no one
                break;
            case Step::DestroyDocument:
                delete watched.data();
                QVERIFY(!handBack.document());
                break;
            }
            QVERIFY2(handBack.handed() == step.handed,
                     qPrintable(name + QStringLiteral(": handed %1 chars, expected %2")
                                           .arg(handBack.handed().size())
                                           .arg(step.handed.size())));
            // What is handed is always shown whole above, and the typewriter's text begins with it.
            if (!handBack.handed().isEmpty()) {
                QVERIFY(watched);
                QCOMPARE(watched->shownText(), handBack.handed());
                QVERIFY(handBack.prefix().startsWith(handBack.handed()));
            }
        }
        QVERIFY(handedChanges.size() <= steps.size());
        delete watched.data();
    }

    // The document says which text its rows show whole, only once they all are there.
    void documentShownText()
    {
        AgentTextDocument document;
        QSignalSpy shownChanges(&document, &AgentTextDocument::shownTextChanged);
        document.setText(intro);
        QCOMPARE(document.shownText(), intro);
        document.setText(longer);
        QVERIFY(document.rendering());
        QCOMPARE(document.shownText(), intro);
        QTRY_VERIFY_WITH_TIMEOUT(!document.rendering(), 10000 * timeScale());
        QCOMPARE(document.shownText(), longer);
        QCOMPARE(document.count(), int(document.rows().size()));
        document.setText({});
        QCOMPARE(document.shownText(), QString());
        QCOMPARE(shownChanges.size(), 3);
    }

    // --- A typing row that goes right after its typewriter reported a closed prefix ---

    void rowGoesAfterAReport_data()
    {
        QTest::addColumn<QString>("how");
        // The typewriter's last frame reports the whole text closed and settles: the row turns
        // formatted in that same frame.
        QTest::newRow("settles in the frame of its last report") << QStringLiteral("settle");
        // Told from outside that it settled, as a reload after the run does.
        QTest::newRow("turns formatted") << QStringLiteral("formatted");
        // The thread is emptied at once: every row goes without fading.
        QTest::newRow("the thread is emptied") << QStringLiteral("emptied");
        // A row that left fades out while its typewriter goes on; the fade ends in the frame of
        // a report.
        QTest::newRow("its fade ends after it left") << QStringLiteral("removed");
        QTest::newRow("its fade ends after another chat is shown") << QStringLiteral("switched");
    }
    void rowGoesAfterAReport()
    {
        QFETCH(QString, how);
        Thread thread;
        QVERIFY(thread.load());
        QString text = introAndList;
        for (int i = 3; i <= 12; ++i)
            text += QStringLiteral("- item %1\n").arg(i);
        ThreadItem answer;
        answer.id = QStringLiteral("answer");
        answer.kind = ThreadItem::AssistantText;
        answer.text = text;
        if (how == u"settle") {
            answer.typewriter = true; // types itself out and settles, nothing streams
        } else {
            answer.streaming = true;
            thread.store.put(answer.id, text);
        }
        const ThreadItem question = userText(QStringLiteral("question"));
        thread.items()->apply({question, answer});

        StreamTypewriter *typewriter = thread.typewriter();
        QVERIFY(typewriter);
        QPointer<QQuickItem> typing = find(thread.view, QStringLiteral("streamTypewriter"));
        QSignalSpy reported(typewriter, &StreamTypewriter::closedPrefixReported);
        if (how == u"settle") {
            QSignalSpy settled(typewriter, &StreamTypewriter::settledReported);
            QTRY_VERIFY_WITH_TIMEOUT(!typing, 10000 * timeScale());
            QCOMPARE(settled.size(), 1);
            QVERIFY(!reported.isEmpty());
            QCOMPARE(reported.constLast().at(0).toString(), text);
        } else {
            // In the very signal that reports a closed prefix (after the row's own handler), the
            // row goes.
            int reports = 0;
            bool gone = false;
            connect(typewriter, &StreamTypewriter::closedPrefixReported, &thread.view, [&](const QString &prefix) {
                if (prefix.isEmpty() || gone)
                    return;
                ++reports;
                ThreadItem done = answer;
                done.streaming = false;
                if (how == u"formatted") {
                    thread.items()->apply({question, done});
                    thread.items()->typewriterSettled(answer.id);
                    gone = true;
                } else if (how == u"emptied") {
                    thread.items()->clear();
                    gone = true;
                } else if (reports == 1) {
                    if (how == u"removed") {
                        thread.items()->apply({question});
                    } else {
                        ThreadItem elsewhere = done;
                        elsewhere.id = QStringLiteral("other-answer");
                        thread.items()->apply({userText(QStringLiteral("other-question")), elsewhere}, false);
                    }
                } else {
                    QVERIFY(typing);
                    thread.endFade(typing);
                    gone = true;
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(gone, 10000 * timeScale());
        }
        // The event loop runs on with the row gone: whatever it still had pending must not reach it.
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(!typing, 5000 * timeScale());
        if (how == u"settle" || how == u"formatted") {
            // The answer stands formatted: its list is there, to its last item.
            QTRY_VERIFY_WITH_TIMEOUT(thread.showsRichText(QStringLiteral("item 12")), 5000 * timeScale());
        }
    }

    // --- A copy whose result comes back after its button is gone ---

    void copyOutlivesItsClipboard_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("fetching, through the engine's network") << QStringLiteral("shared network");
        QTest::newRow("fetching, through its own network") << QStringLiteral("own network");
        QTest::newRow("decoding on a worker") << QStringLiteral("decoding");
    }
    void copyOutlivesItsClipboard()
    {
        QFETCH(QString, stage);
        QImage picture(2400, 2400, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        // The headers at once, the picture a moment later: the clipboard is gone by then.
        RawHttpServer server(
            [png](const RawHttpServer::Request &) {
                const QByteArray whole = RawHttpServer::response(200, "OK", png, "image/png");
                const qsizetype headers = whole.indexOf("\r\n\r\n") + 4;
                return QList<QByteArray>{whole.left(headers), whole.mid(headers)};
            },
            400);
        QNetworkAccessManager network;

        QGuiApplication::clipboard()->clear();
        auto *clipboard = new Clipboard;
        QSignalSpy copied(clipboard, &Clipboard::imageCopied);
        if (stage == u"shared network")
            clipboard->setNetworkAccessManager(&network);
        if (stage == u"decoding") {
            clipboard->copyImage(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        } else {
            clipboard->copyImage(server.url().toString() + QStringLiteral("/picture.png"));
            QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 5000 * timeScale());
        }
        delete clipboard;
        QTest::qWait(1200 * timeScale());
        QVERIFY(copied.isEmpty());
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!mime || (!mime->hasImage() && mime->text().isEmpty()));
    }

private:
    static ThreadItem userText(const QString &id)
    {
        ThreadItem item;
        item.id = id;
        item.kind = ThreadItem::UserText;
        item.text = QStringLiteral("A question");
        return item;
    }

    // The thread view over a chat view model whose rows the test sets itself: the providers
    // behind it are never started, so nothing else changes the rows.
    struct Thread {
        QNetworkAccessManager network;
        AgentServiceClient client{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort())), &network};
        Preferences preferences{nullptr};
        AuthProvider auth{&client, &preferences};
        AgentsProvider agents{&client, &preferences};
        StreamTextStore store;
        LocalIds ids;
        EnglishTexts texts;
        ConversationsProvider chats{&client, &agents, &auth, &store, &ids, &preferences};
        ChatViewModel model{&chats, nullptr, &texts, &store};
        QQuickView view;

        bool load()
        {
            Translator::provide(view.engine(), &texts);
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            view.setInitialProperties({{"chat", QVariant::fromValue(&model)}});
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(800, 600);
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
            view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ThreadView.qml")));
            if (!view.rootObject()) {
                qWarning() << view.errors();
                return false;
            }
            view.show();
            return QTest::qWaitForWindowExposed(&view);
        }
        ThreadModel *items() { return model.items(); }
        // Ends the removal fade of the row holding `inside`, as its animation's last step does.
        void endFade(QQuickItem *inside)
        {
            QQuickItem *list = find(view, QStringLiteral("threadList"));
            QQuickItem *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
            QQuickItem *delegate = inside;
            while (delegate && delegate->parentItem() != content)
                delegate = delegate->parentItem();
            QVERIFY(delegate);
            QVERIFY(QQmlProperty::write(delegate, QStringLiteral("ListView.delayRemove"), false, qmlContext(delegate)));
        }
        StreamTypewriter *typewriter()
        {
            QQuickItem *typing = nullptr;
            if (!QTest::qWaitFor([&] { return (typing = find(view, QStringLiteral("streamTypewriter"))); }, 5000))
                return nullptr;
            return typing->property("typewriter").value<StreamTypewriter *>();
        }
        // A visible block of formatted prose whose rich text holds `words`.
        bool showsRichText(const QString &words)
        {
            QList<QQuickItem *> queue{view.contentItem()};
            while (!queue.isEmpty()) {
                QQuickItem *item = queue.takeFirst();
                if (!item->isVisible())
                    continue;
                if (item->property("html").toString().contains(words))
                    return true;
                queue += item->childItems();
            }
            return false;
        }
    };
};

QTEST_MAIN(TypedRowsTest)
#include "tst_typedrows.moc"
