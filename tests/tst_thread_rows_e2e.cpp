// The thread's rows against the stand-in's demo answers. While an answer streams, every frame the
// window draws is looked at: the formatted part above the typed tail shows exactly the text handed
// to it, never more (which would show a block twice) and, once shown, never less. A failed run stays
// marked after the next message; rows scrolled away come back as they were.
#include "agenttext.h"
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "i18nprovider.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "streamtypewriter.h"
#include "threadmodel.h"
#include "viewdriver.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>
#include <QTextDocument>

using namespace zorv;
using namespace viewdriver;

namespace {

// A row of formatted text as the reader sees it: its kind and its plain text.
struct ShownRow {
    AgentTextRow::Kind kind;
    QString text;
    bool operator==(const ShownRow &) const = default;
};

ShownRow shownRow(const AgentTextRow &row)
{
    if (row.kind != AgentTextRow::Kind::RichText)
        return {row.kind, row.code};
    QTextDocument document;
    document.setHtml(row.html);
    return {row.kind, document.toPlainText()};
}

QList<ShownRow> shownRows(const QList<AgentTextRow> &rows)
{
    QList<ShownRow> shown;
    for (const AgentTextRow &row : rows)
        shown << shownRow(row);
    return shown;
}

// The rows a document gives to its view now.
QList<ShownRow> visibleRows(const AgentTextDocument *document)
{
    return shownRows(document->rows().mid(0, document->count()));
}

// Every item under `root` (delegates included) that has a property `name` holding a `T`.
template<typename T>
QList<QPair<QQuickItem *, T *>> itemsWith(QQuickItem *root, const char *name)
{
    QList<QPair<QQuickItem *, T *>> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (auto *value = qvariant_cast<T *>(item->property(name)))
            found.append({item, value});
        queue += item->childItems();
    }
    return found;
}

// Watches one agent row frame by frame.
class RowWatch {
public:
    RowWatch(QQuickView &view, QString itemId) : m_view(view), m_itemId(std::move(itemId)) {}

    // Looks at the row as it is about to be drawn; false (with `problem` set) at the first fault.
    bool look()
    {
        QQuickItem *row = rowItem();
        if (!row || !row->isVisible())
            return true;
        ++m_frames;
        const auto typewriters = itemsWith<StreamTypewriter>(row, "typewriter");
        const auto documents = itemsWith<AgentTextDocument>(row, "document");
        QList<ShownRow> formatted;
        for (const auto &[item, document] : documents) {
            if (item->isVisible())
                formatted += visibleRows(document);
        }
        if (!typewriters.isEmpty()) {
            ++m_typingFrames;
            StreamTypewriter *typewriter = typewriters.first().second;
            // The formatted part shows the base and nothing past it.
            const QList<ShownRow> handed = shownRows(agentTextRows(typewriter->base(), styleOf(documents)));
            if (formatted.size() > handed.size() || formatted != handed.mid(0, formatted.size()))
                return fail(QStringLiteral("frame %1: the formatted part shows %2 rows, the typewriter's base holds %3; "
                                           "last shown row: %4; typed: %5")
                                .arg(m_frames)
                                .arg(formatted.size())
                                .arg(handed.size())
                                .arg(formatted.isEmpty() ? QString() : formatted.last().text.left(80),
                                     typewriter->shownText().left(80)));
            // The typed part on screen starts where the formatted base ends: it never shows the
            // base's text again (a heading formatted above and raw below it).
            const QList<QQuickItem *> typed = findAll(row, QStringLiteral("typedText"));
            const QString typedText = typed.isEmpty() ? QString() : typed.first()->property("text").toString();
            if (!typewriter->target().startsWith(typewriter->base() + typedText))
                return fail(QStringLiteral("frame %1: the typed part does not follow the base; typed: %2")
                                .arg(m_frames)
                                .arg(typedText.left(80)));
            // Text handed over and shown is not taken back while the typewriter goes on.
            const QString shownBase = formatted.size() == handed.size() ? typewriter->base() : QString();
            if (shownBase.size() < m_shownBase.size() && typewriter->target().startsWith(m_shownBase))
                return fail(QStringLiteral("frame %1: the formatted part went from %2 to %3 characters of the text")
                                .arg(m_frames)
                                .arg(m_shownBase.size())
                                .arg(shownBase.size()));
            m_shownBase = std::max(m_shownBase, shownBase, [](const QString &a, const QString &b) {
                return a.size() < b.size();
            });
            m_formattedRows = std::max(m_formattedRows, formatted.size());
            return true;
        }
        // Settled: the whole text formatted, at least as much as was shown formatted before.
        if (formatted.size() < m_formattedRows)
            return fail(QStringLiteral("frame %1: after typing, %2 formatted rows show where %3 did")
                            .arg(m_frames)
                            .arg(formatted.size())
                            .arg(m_formattedRows));
        m_formattedRows = formatted.size();
        return true;
    }

    int typingFrames() const { return m_typingFrames; }
    QString problem() const { return m_problem; }

private:
    QQuickItem *rowItem() const
    {
        QList<QQuickItem *> queue{m_view.contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->property("itemId").toString() == m_itemId && item->property("kind").isValid())
                return item;
            queue += item->childItems();
        }
        return nullptr;
    }

    static MarkdownStyle styleOf(const QList<QPair<QQuickItem *, AgentTextDocument *>> &documents)
    {
        MarkdownStyle style;
        if (documents.isEmpty())
            return style;
        const AgentTextDocument *document = documents.first().second;
        const auto name = [](const QColor &color) {
            return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
        };
        style.linkColor = name(document->linkColor());
        style.mutedColor = name(document->mutedColor());
        style.codeBackground = name(document->codeBackground());
        style.borderColor = name(document->borderColor());
        style.codeFamily = document->codeFamily();
        return style;
    }

    bool fail(const QString &problem)
    {
        if (m_problem.isEmpty())
            m_problem = problem;
        return false;
    }

    QQuickView &m_view;
    QString m_itemId;
    int m_frames = 0;
    int m_typingFrames = 0;
    qsizetype m_formattedRows = 0;
    QString m_shownBase;
    QString m_problem;
};

QList<QQuickItem *> everyItem(QQuickItem *root)
{
    QList<QQuickItem *> all;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        all << item;
        queue += item->childItems();
    }
    return all;
}

// The last agent text of the thread.
QString lastAnswerId(ThreadModel *items)
{
    const QList<ThreadItem> &all = items->items();
    for (auto item = all.rbegin(); item != all.rend(); ++item) {
        if (item->kind == ThreadItem::AssistantText && !item->isError)
            return item->id;
    }
    return {};
}

} // namespace

class ThreadRowsEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    void streamedAnswerShowsEachTextOnce_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("rate");
        QTest::newRow("the formatted demo") << QStringLiteral("demo") << QStringLiteral("150");
        QTest::newRow("the long answer") << QStringLiteral("largo") << QStringLiteral("1500");
    }
    void streamedAnswerShowsEachTextOnce()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, rate);
        const int scale = timeScale();
        StandInSession standin;
        QVERIFY(standin.start({"--stream-rate", rate}));

        QQuickView view;
        view.resize(1280, 900);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("composerField")), 10000 * scale);
        ConversationsProvider *chats = page->conversation()->chats();
        ChatViewModel *chat = page->conversation()->view();
        QTRY_VERIFY_WITH_TIMEOUT(!chats->activeChatId().isEmpty() && chats->connected(), 10000 * scale);

        click(view, find(view, QStringLiteral("composerField")));
        type(view, prompt);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!lastAnswerId(chat->items()).isEmpty(), 10000 * scale);

        RowWatch watch(view, lastAnswerId(chat->items()));
        bool faultless = true;
        const auto connection = connect(&view, &QQuickWindow::afterAnimating, this, [&] {
            faultless = watch.look() && faultless;
        });
        const bool ended = QTest::qWaitFor([&] { return !chat->working() && !anyTypingRow(chat->items()); },
                                           120000 * scale);
        QTest::qWait(600); // the settled row renders whole
        disconnect(connection);
        QVERIFY(ended);
        QVERIFY2(faultless, qPrintable(watch.problem()));
        QVERIFY2(watch.typingFrames() > 20, qPrintable(QString::number(watch.typingFrames())));
    }

    // The demo's failing tool ends its run as failed; after the next message, whose send clears
    // the run's error, the thread still marks where that run ended.
    void failedRunStaysMarked_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("mark");
        QTest::newRow("Spanish") << "es" << QStringLiteral("Esta ejecución falló");
        QTest::newRow("English") << "en" << QStringLiteral("This run failed");
    }
    void failedRunStaysMarked()
    {
        QFETCH(QString, locale);
        QFETCH(QString, mark);
        const int scale = timeScale();
        Session session;
        QVERIFY(session.start(this));
        session.page->i18n()->setLocale(locale);
        session.send(QStringLiteral("error"));
        QVERIFY(session.rests());
        const ThreadItem *tool = session.itemOfKind(ThreadItem::Tool);
        QVERIFY(tool);
        QCOMPARE(tool->toolName, QStringLiteral("read_file"));
        // The call failed: its card says so (the cross and its error), not only the run.
        QCOMPARE(tool->toolStatus, QStringLiteral("failed"));
        QVERIFY(tool->error.has_value() && !tool->result.has_value());
        const QString toolId = tool->id;
        QVERIFY(session.shows(QStringLiteral("runError")));
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("runFailedMark")), 5000 * scale);
        QCOMPARE(session.markText(), mark);
        session.shot(QStringLiteral("failed-tool-") + locale);

        session.send(QStringLiteral("hola"));
        QVERIFY(session.rests());
        QVERIFY(!session.shows(QStringLiteral("runError")));
        const QList<ThreadItem> &items = session.chat->items()->items();
        const auto marked = std::find_if(items.begin(), items.end(), [](const ThreadItem &item) { return item.failedRun; });
        QVERIFY(marked != items.end());
        QCOMPARE(marked->id, toolId);
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("runFailedMark")), 5000 * scale);
        QCOMPARE(session.markText(), mark);
        session.shot(QStringLiteral("failed-run-after-") + locale);
    }

    // Rows scrolled far out of the view are made again when they come back, and come back as they
    // were: the open tool card, the draft of the message being edited, and a streaming answer
    // typed as far as it had got.
    void rowsComeBackAsTheyWere()
    {
        const int scale = timeScale();
        Session session;
        QVERIFY(session.start(this, QStringLiteral("400")));
        session.send(QStringLiteral("herramienta"));
        QVERIFY(session.rests());
        session.send(QStringLiteral("largo"));
        QVERIFY(session.rests());

        session.toBeginning();
        QTRY_VERIFY(session.shows(QStringLiteral("toolHeader")));
        QQuickItem *header = findIn(session.view.contentItem(), QStringLiteral("toolHeader"));
        click(session.view, header);
        QTRY_VERIFY(session.shows(QStringLiteral("toolDetails")));
        const QString asked = session.itemOfKind(ThreadItem::UserText)->id;
        session.chat->beginEdit(asked);
        QTRY_VERIFY(session.shows(QStringLiteral("messageEditorField")));
        QQuickItem *field = find(session.view, QStringLiteral("messageEditorField"));
        QTest::keyClick(&session.view, Qt::Key_End, Qt::ControlModifier);
        type(session.view, QStringLiteral(" y algo mas"));
        const QString draft = field->property("text").toString();
        QCOMPARE(draft, QStringLiteral("herramienta y algo mas"));

        const QPointer<QQuickItem> oldHeader(header);
        session.toEnd();
        QTRY_VERIFY(!oldHeader);
        session.toBeginning();
        QTRY_VERIFY(session.shows(QStringLiteral("toolDetails")));
        QTRY_VERIFY(session.shows(QStringLiteral("messageEditorField")));
        QCOMPARE(find(session.view, QStringLiteral("messageEditorField"))->property("text").toString(), draft);
        session.chat->cancelEdit();

        // Another long answer streams; its row goes while it types and comes back.
        session.toEnd();
        session.send(QStringLiteral("largo"));
        const bool typedEnough = QTest::qWaitFor([&] {
            return session.typewriter() && session.typewriter()->emittedLength() > 3000;
        }, 60000 * scale);
        session.shot(QStringLiteral("streaming"));
        QVERIFY2(typedEnough, qPrintable(QStringLiteral("working %1, items %2, typewriter %3")
                                             .arg(session.chat->working())
                                             .arg(session.chat->items()->count())
                                             .arg(session.typewriter() ? session.typewriter()->emittedLength() : -1)));
        QPointer<StreamTypewriter> typing(session.typewriter());
        const qsizetype shownBefore = typing->emittedLength();
        session.toBeginning();
        QTRY_VERIFY(!typing);
        QVERIFY(session.chat->working());
        session.toEnd(); // the row is made now, before the next frame
        StreamTypewriter *again = session.typewriter();
        QVERIFY(again);
        QVERIFY2(again->emittedLength() >= shownBefore,
                 qPrintable(QStringLiteral("%1 of %2").arg(again->emittedLength()).arg(shownBefore)));
        QVERIFY(session.rests());
    }

private:
    // A page against the stand-in, signed in, with its chat open.
    struct Session {
        StandInSession standin;
        QQuickView view;
        Page *page = nullptr;
        ChatViewModel *chat = nullptr;

        bool start(QObject *, const QString &rate = QStringLiteral("1500"))
        {
            const int scale = timeScale();
            if (!standin.start({"--stream-rate", rate}))
                return false;
            view.resize(1280, 900);
            page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
            if (!page)
                return false;
            view.show();
            if (!QTest::qWaitForWindowExposed(&view)
                || !QTest::qWaitFor([&] { return shown(view, QStringLiteral("composerField")); }, 10000 * scale))
                return false;
            ConversationsProvider *chats = page->conversation()->chats();
            chat = page->conversation()->view();
            return QTest::qWaitFor([&] { return !chats->activeChatId().isEmpty() && chats->connected(); },
                                   10000 * scale);
        }
        void send(const QString &text)
        {
            click(view, find(view, QStringLiteral("composerField")));
            type(view, text);
            QTest::keyClick(&view, Qt::Key_Return);
            QTest::qWaitFor([&] { return chat->working(); }, 5000 * timeScale());
        }
        // The run has ended and every row has finished typing.
        bool rests()
        {
            const bool ended = QTest::qWaitFor([&] { return !chat->working() && !anyTypingRow(chat->items()); },
                                               120000 * timeScale());
            QTest::qWait(300);
            return ended;
        }
        const ThreadItem *itemOfKind(ThreadItem::Kind kind) const
        {
            for (const ThreadItem &item : chat->items()->items()) {
                if (item.kind == kind)
                    return &item;
            }
            return nullptr;
        }
        bool shows(const QString &name) { return !findAll(view.contentItem(), name).isEmpty(); }
        // The words of the failed-run mark shown.
        QString markText()
        {
            const QList<QQuickItem *> marks = findAll(view.contentItem(), QStringLiteral("runFailedMark"));
            for (QQuickItem *item : marks.isEmpty() ? QList<QQuickItem *>() : everyItem(marks.first())) {
                if (item->property("text").isValid())
                    return item->property("text").toString();
            }
            return {};
        }
        StreamTypewriter *typewriter()
        {
            QQuickItem *item = find(view, QStringLiteral("streamTypewriter"));
            return item ? qvariant_cast<StreamTypewriter *>(item->property("typewriter")) : nullptr;
        }
        // The reader wheels up to the top, as fast as the wheel goes.
        void toBeginning()
        {
            QQuickItem *list = find(view, QStringLiteral("threadList"));
            const QPoint over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
            // A few steps let go of the end; the rest of the way is taken at once.
            for (int step = 0; step < 5; ++step) {
                QWheelEvent wheel(over, view.mapToGlobal(over), QPoint(), QPoint(0, 1200), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&view, &wheel);
                QTest::qWait(16);
            }
            for (int tries = 0; tries < 20 && !list->property("atYBeginning").toBool(); ++tries) {
                QMetaObject::invokeMethod(list, "positionViewAtBeginning");
                QTest::qWait(50);
            }
            QTest::qWait(200);
        }
        void toEnd() { QMetaObject::invokeMethod(find(view, QStringLiteral("threadList")), "positionViewAtEnd"); }
        void shot(const QString &name)
        {
            if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty())
                view.grabWindow().save(QString::fromLocal8Bit(folder) + u'/' + name + QStringLiteral(".png"));
        }
    };

    static bool anyTypingRow(ThreadModel *items)
    {
        for (int row = 0; row < items->rowCount(); ++row) {
            if (items->data(items->index(row), ThreadModel::TypewriterModeRole).toBool())
                return true;
        }
        return false;
    }
};

QTEST_MAIN(ThreadRowsEndToEndTest)
#include "tst_thread_rows_e2e.moc"
