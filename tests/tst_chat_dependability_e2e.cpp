// How dependable the chat is for a user: the desktop host in this process with its real windows,
// the stand-in services beside it with a state file, driven with keys and clicks. A long answer
// followed by more messages, a slow service, a service that restarts in the middle of an answer,
// posts that fail, images written during a run, no chat to write to, Stop at its awkward moments
// and the network going away; each checked in what the thread, the queue and the composer show
// and in what the service was sent.
#include "attachmentsmodel.h"
#include "chatviewmodel.h"
#include "composer.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "desktopsession.h"
#include "displaytest.h"
#include "i18nprovider.h"
#include "reachability.h"
#include "switchednetwork.h"
#include "threadmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zorv;
using namespace viewdriver;

namespace {

int scaled(int ms)
{
    return DesktopSession::scaled(ms);
}

// What the stand-in's agent service answered a request of the test: the status (0 when it did
// not answer) and the JSON body.
struct ServiceReply {
    int status = 0;
    QJsonValue body;
};

ServiceReply ask(quint16 port, const QByteArray &verb, const QString &path, const QJsonObject &body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray data = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = network.sendCustomRequest(request, verb, data);
    ServiceReply answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, scaled(10000))) {
        reply->abort();
        return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isObject())
        answer.body = document.object();
    else if (document.isArray())
        answer.body = document.array();
    return answer;
}

// The messages of a chat's current branch as the service holds them.
QJsonArray serviceMessages(quint16 port, const QString &chatId)
{
    const ServiceReply reply = ask(port, "GET", QStringLiteral("/chats/%1/messages").arg(chatId));
    QJsonArray messages;
    for (const QJsonValue &entry : reply.body.toObject().value(u"messages").toArray())
        messages << entry.toObject().value(u"message");
    return messages;
}

// A conversation read as turns: each message of the user, with how many answers of the agent
// follow it before the next one ("hola: 1").
class Turns {
public:
    void said(const QString &text)
    {
        close();
        m_said = text;
        m_answers = 0;
        m_open = true;
    }
    void answered() { ++m_answers; }
    QStringList list()
    {
        close();
        return m_turns;
    }

private:
    void close()
    {
        if (m_open)
            m_turns << QStringLiteral("%1: %2").arg(m_said).arg(m_answers);
        m_open = false;
    }
    QStringList m_turns;
    QString m_said;
    int m_answers = 0;
    bool m_open = false;
};

QStringList serviceTurns(const QJsonArray &messages)
{
    Turns turns;
    for (const QJsonValue &message : messages) {
        const QString role = message[u"role"].toString();
        if (role == u"human")
            turns.said(message[u"content"][u"text"].toString());
        else if (role == u"ai" && !message[u"content"][u"text"].toString().isEmpty())
            turns.answered();
    }
    return turns.list();
}

// The thread as the user reads it (an error line at its end is no answer).
QStringList threadTurns(ThreadModel *items)
{
    Turns turns;
    for (const ThreadItem &item : items->items()) {
        if (item.kind == ThreadItem::UserText)
            turns.said(item.text);
        else if (item.kind == ThreadItem::AssistantText && !item.isError)
            turns.answered();
    }
    return turns.list();
}

// The text of the agent's answer to the user's message `said` in the thread; empty when none.
QString answerTo(ThreadModel *items, const QString &said)
{
    const QList<ThreadItem> &rows = items->items();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != ThreadItem::UserText || rows[i].text != said)
            continue;
        for (qsizetype j = i + 1; j < rows.size() && rows[j].kind != ThreadItem::UserText; ++j) {
            if (rows[j].kind == ThreadItem::AssistantText && !rows[j].isError)
                return rows[j].text;
        }
    }
    return {};
}

// The demo agent answers a message without a word of its own by quoting it.
QString quoted(const QString &said)
{
    return QStringLiteral("«%1»").arg(said);
}

// While it lives, how many runs the page follows at once and how many answers stream in the
// thread at once, looked at every few milliseconds.
class OverlapWatch {
public:
    OverlapWatch(ConversationsProvider *chats, ThreadModel *items)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, chats, items] {
            m_streams = std::max(m_streams, chats->openStreamCount());
            int streaming = 0;
            for (const ThreadItem &item : items->items())
                streaming += item.streaming ? 1 : 0;
            m_streaming = std::max(m_streaming, streaming);
        });
        m_timer.start();
    }
    int mostStreams() const { return m_streams; }
    int mostStreamingAnswers() const { return m_streaming; }

private:
    QTimer m_timer;
    int m_streams = 0;
    int m_streaming = 0;
};

// While it lives, how often the chat screen came to rest (stopped working), and whether it ever
// rested with a message still waiting in its queue: a Send button beside a queued message that
// nothing will send.
class RestWatch {
public:
    explicit RestWatch(ChatViewModel *chat) : m_working(chat->working())
    {
        m_connection = QObject::connect(chat, &ChatViewModel::stateChanged, [this, chat] {
            const bool working = chat->working();
            if (m_working && !working)
                ++m_rests;
            m_working = working;
            if (!working && chat->queue()->count() > 0)
                m_restedWithQueue = true;
        });
    }
    ~RestWatch() { QObject::disconnect(m_connection); }
    RestWatch(const RestWatch &) = delete;
    RestWatch &operator=(const RestWatch &) = delete;

    int rests() const { return m_rests; }
    bool restedWithQueue() const { return m_restedWithQueue; }

private:
    QMetaObject::Connection m_connection;
    bool m_working;
    int m_rests = 0;
    bool m_restedWithQueue = false;
};


} // namespace

class ChatDependabilityTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        QVERIFY(m_folder.isValid());
        // Fast enough that the whole suite stays short, slow enough that the long answer streams
        // for a few seconds: time to write and queue beside it.
        QVERIFY(m_session.start({"--stream-rate", "1000", "--state", m_folder.filePath(QStringLiteral("standin-state.json"))}));
        QVERIFY(m_session.openOverlay());
    }

    void cleanupTestCase() { m_session.stop(); }

    // Every behaviour starts in a chat of its own, in Spanish, with the services up and well.
    void init()
    {
        if (!m_session.standin().running())
            QVERIFY(m_session.standin().restart(scaled(20000)));
        QCOMPARE(ask(m_session.agentPort(), "DELETE", QStringLiteral("/_standin/faults")).status, 200);
        QVERIFY(m_session.openOverlay());
        m_session.page()->i18n()->setLocale(QStringLiteral("es"));
        QTRY_VERIFY_WITH_TIMEOUT(chats()->connected(), scaled(10000));
        startNewChat();
    }

    void cleanup()
    {
        m_network.set(true);
        if (m_session.standin().running())
            ask(m_session.agentPort(), "DELETE", QStringLiteral("/_standin/faults"));
        QGuiApplication::clipboard()->clear();
    }

    // A long Markdown answer, a message written while it streams (queued, sent at its end), then
    // two more once the chat rests: each is answered once, in the order written.
    void longAnswerThenThreeMore()
    {
        const QString chatId = chats()->activeChatId();
        write(QStringLiteral("dame algo largo"));
        QTRY_VERIFY2_WITH_TIMEOUT(streaming(), described(), scaled(10000));

        const QString queued = QStringLiteral("ahora una tabla en markdown");
        write(queued);
        QVERIFY2(streaming(), "the long answer was over before the second message was written");
        QTRY_COMPARE(queueTexts(), QStringList{queued});
        QVERIFY(shown(view(), QStringLiteral("queueTag")));
        QVERIFY(composerText().isEmpty());
        QVERIFY(sendButton()->property("stopMode").toBool());

        // The long answer ends, the queued message goes out and gets its own answer; the chat
        // works all along, and rests once, when that answer is done.
        RestWatch rest(chat());
        QVERIFY2(settles(), described());
        QCOMPARE(queueTexts(), QStringList());
        QVERIFY(!rest.restedWithQueue());
        QCOMPARE(rest.rests(), 1);
        const QString longAnswer = answerTo(items(), QStringLiteral("dame algo largo"));
        QVERIFY2(longAnswer.size() > 19000, qPrintable(QString::number(longAnswer.size())));
        QVERIFY(longAnswer.startsWith(u"# Guía completa del proyecto"));
        QVERIFY(answerTo(items(), queued).contains(u"| Modelo | Contexto |"));

        for (const QString &more : {QStringLiteral("hola otra vez"), QStringLiteral("gracias por todo")}) {
            write(more);
            QVERIFY2(settles(), described());
            QVERIFY2(answerTo(items(), more).contains(quoted(more)), qPrintable(answerTo(items(), more)));
        }
        const QStringList expected{QStringLiteral("dame algo largo: 1"), QStringLiteral("ahora una tabla en markdown: 1"),
                                   QStringLiteral("hola otra vez: 1"), QStringLiteral("gracias por todo: 1")};
        QCOMPARE(threadTurns(items()), expected);
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
        QVERIFY(showsInBothLanguages(QStringLiteral("long-answer-and-three-more"), {}));
    }

    // A service that answers every request late: the second message, written while the first is
    // still being sent, waits in the queue; one run at a time, one answer per message.
    void oneRunAtATimeWhenTheServiceIsSlow()
    {
        const QString chatId = chats()->activeChatId();
        QCOMPARE(ask(m_session.agentPort(), "POST", QStringLiteral("/_standin/faults"), {{"latency_ms", 350}}).status, 200);
        OverlapWatch overlap(chats(), items());

        const QString first = QStringLiteral("primera pregunta");
        const QString second = QStringLiteral("segunda pregunta");
        write(first);
        QTRY_VERIFY(userTexts().contains(first));
        QTest::qWait(500);
        write(second);
        // Queued behind the first, not sent beside it.
        QTRY_COMPARE(queueTexts(), QStringList{second});
        QCOMPARE(userTexts(), QStringList{first});
        QVERIFY(composerText().isEmpty());

        QVERIFY2(settles(m_ticks, scaled(60000)), described());
        QCOMPARE(queueTexts(), QStringList());
        const QStringList expected{first + QStringLiteral(": 1"), second + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QVERIFY(answerTo(items(), first).contains(quoted(first)));
        QVERIFY(answerTo(items(), second).contains(quoted(second)));
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
        // A stream followed, never two; an answer may arrive whole when its socket opens late.
        QCOMPARE(overlap.mostStreams(), 1);
        QVERIFY(overlap.mostStreamingAnswers() <= 1);
    }

    // The services stop in the middle of an answer and start again on the same ports with the
    // same state: the chat soon stops waiting for the lost run and takes messages again; a message
    // queued before the restart is posted and answered after it.
    void serviceRestartMidRun()
    {
        const QString chatId = chats()->activeChatId();
        write(QStringLiteral("dame algo largo"));
        QTRY_VERIFY2_WITH_TIMEOUT(streaming(), described(), scaled(10000));
        QVERIFY(restartServices());
        // Neither thinking nor Stop: the chat rests within a few seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(resting(), described(), scaled(8000));
        QVERIFY(userTexts().contains(u"dame algo largo"));

        const QString after = QStringLiteral("despues del reinicio");
        write(after);
        QVERIFY2(settles(), described());
        QVERIFY2(answerTo(items(), after).contains(quoted(after)), qPrintable(answerTo(items(), after)));

        // Again, with a message waiting in the queue when the services go.
        write(QStringLiteral("otra respuesta larga"));
        QTRY_VERIFY2_WITH_TIMEOUT(streaming(), described(), scaled(10000));
        const QString queued = QStringLiteral("lo que quedo en cola");
        write(queued);
        QTRY_COMPARE(queueTexts(), QStringList{queued});
        RestWatch rest(chat());
        QVERIFY(restartServices());
        QTRY_COMPARE_WITH_TIMEOUT(queueTexts(), QStringList(), scaled(10000));
        QVERIFY2(settles(), described());
        QVERIFY(!rest.restedWithQueue());
        QCOMPARE(rest.rests(), 1);
        QVERIFY2(answerTo(items(), queued).contains(quoted(queued)), qPrintable(answerTo(items(), queued)));

        // The answers cut by the restarts stay as far as they had come; nothing was answered twice.
        const QStringList expected{QStringLiteral("dame algo largo: 1"), after + QStringLiteral(": 1"),
                                   QStringLiteral("otra respuesta larga: 1"), queued + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
        QVERIFY(showsInBothLanguages(QStringLiteral("after-restart"), {}));
    }

    // A queued message whose post fails when the run ends stays in the queue with the reason, and
    // Retry sends it once the service takes messages again.
    void failedQueuedPostStaysQueued()
    {
        const QString chatId = chats()->activeChatId();
        // The agent's tool works for a while before it answers: time to refuse messages and queue one.
        const QString asked = QStringLiteral("busca con la herramienta");
        write(asked);
        QTRY_VERIFY2_WITH_TIMEOUT(toolRunning(), described(), scaled(10000));
        const QString reason = QStringLiteral("El servicio no acepta mensajes ahora");
        const QJsonObject refuse{{"path", QStringLiteral("/chats/%1/messages").arg(chatId)},
                                 {"method", "POST"}, {"status", 503}, {"detail", reason}};
        QCOMPARE(ask(m_session.agentPort(), "POST", QStringLiteral("/_standin/faults"), {{"fail", QJsonArray{refuse}}}).status,
                 200);
        const QString queued = QStringLiteral("este mensaje espera");
        write(queued);
        QVERIFY2(chat()->working(), "the run was over before the message was queued");
        QTRY_COMPARE(queueTexts(), QStringList{queued});

        QTRY_VERIFY2_WITH_TIMEOUT(shown(view(), QStringLiteral("queueFailed")), described(), scaled(30000));
        QTRY_VERIFY2_WITH_TIMEOUT(resting(), described(), scaled(10000));
        QVERIFY(answerTo(items(), asked).contains(quoted(asked)));
        QCOMPARE(queueTexts(), QStringList{queued});
        QQuickItem *error = find(view(), QStringLiteral("queueError"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->property("text").toString(), reason);
        QQuickItem *retry = find(view(), QStringLiteral("queueRetry"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY(reveal(retry));
        QVERIFY(showsInBothLanguages(QStringLiteral("queued-post-failed"),
                                     {{QStringLiteral("No enviado"), QStringLiteral("Not sent")}}));
        // It stays, however long the user looks.
        QTest::qWait(scaled(1500));
        QCOMPARE(queueTexts(), QStringList{queued});
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), QStringList{asked + QStringLiteral(": 1")});

        QCOMPARE(ask(m_session.agentPort(), "DELETE", QStringLiteral("/_standin/faults")).status, 200);
        QVERIFY(reveal(retry));
        const int ticks = chats()->finishedTick();
        click(view(), retry);
        QTRY_COMPARE(queueTexts(), QStringList());
        QVERIFY2(settles(ticks), described());
        const QStringList expected{asked + QStringLiteral(": 1"), queued + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QVERIFY(answerTo(items(), queued).contains(quoted(queued)));
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
    }

    // An image pasted with a message while the agent works goes out with the message at the end of
    // the run.
    void imagesQueuedDuringARunArePosted()
    {
        const QString chatId = chats()->activeChatId();
        write(QStringLiteral("dame algo largo"));
        QTRY_VERIFY2_WITH_TIMEOUT(streaming(), described(), scaled(10000));

        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        QPainter(&picture).fillRect(160, 120, 320, 240, QColor(240, 200, 60));
        QGuiApplication::clipboard()->setImage(picture);
        click(view(), find(view(), QStringLiteral("composerField")));
        QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(composer()->attachments()->count(), 1, scaled(10000));
        const QString said = QStringLiteral("mira esta foto");
        type(view(), said);
        QTest::keyClick(&view(), Qt::Key_Return);
        QTRY_COMPARE(queueTexts(), QStringList{said});
        QCOMPARE(composer()->attachments()->count(), 0);
        QVERIFY2(streaming(), "the long answer was over before the message with its image was queued");
        QVERIFY(DesktopSession::showsText(view().contentItem(), QStringLiteral("1 imagen")));

        QVERIFY2(settles(), described());
        QVERIFY(answerTo(items(), said).contains(quoted(said)));
        // The thread shows the picture under the message.
        const QList<ThreadItem> &rows = items()->items();
        const auto bubble = std::find_if(rows.begin(), rows.end(), [&](const ThreadItem &item) {
            return item.kind == ThreadItem::UserText && item.text == said;
        });
        QVERIFY(bubble != rows.end() && bubble + 1 != rows.end());
        QCOMPARE((bubble + 1)->kind, ThreadItem::UserImages);
        QCOMPARE((bubble + 1)->images.size(), 1);

        // The service has the message with its image, and the image itself.
        const QJsonArray messages = serviceMessages(m_session.agentPort(), chatId);
        QJsonArray artifacts;
        int posted = 0;
        for (const QJsonValue &message : messages) {
            if (message[u"role"].toString() == u"human" && message[u"content"][u"text"].toString() == said) {
                artifacts = message[u"artifacts"].toArray();
                ++posted;
            }
        }
        QCOMPARE(posted, 1);
        QCOMPARE(artifacts.size(), 1);
        QCOMPARE(artifacts[0][u"direction"].toString(), QStringLiteral("input"));
        QNetworkAccessManager network;
        QNetworkReply *image = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/chats/%2/artifacts/%3")
                                                                     .arg(m_session.agentPort())
                                                                     .arg(chatId, artifacts[0][u"id"].toString()))));
        QTRY_VERIFY(image->isFinished());
        const QImage stored = QImage::fromData(image->readAll());
        QCOMPARE(stored.size(), picture.size());
        QCOMPARE(serviceTurns(messages), (QStringList{QStringLiteral("dame algo largo: 1"), said + QStringLiteral(": 1")}));
    }

    // With no chat open (the open one deleted, and the service making no new one), Enter keeps
    // the text, the chat screen says why and its retry makes a chat that then takes the message.
    void withoutAChatTheComposerKeepsTheText()
    {
        const QString opened = chats()->activeChatId();
        write(QStringLiteral("una charla para borrar"));
        QVERIFY2(settles(), described());

        const QJsonObject refuse{{"path", "/chats/new"}, {"method", "POST"}, {"status", 503}, {"detail", "No hay sitio"}};
        QCOMPARE(ask(m_session.agentPort(), "POST", QStringLiteral("/_standin/faults"), {{"fail", QJsonArray{refuse}}}).status,
                 200);
        // The open chat, deleted from the sidebar through its confirmation box.
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = historyRow(opened)), scaled(10000));
        QTest::mouseMove(&view(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(findIn(row, QStringLiteral("historyDelete")));
        click(view(), findIn(row, QStringLiteral("historyDelete")));
        QTRY_VERIFY(shown(view(), QStringLiteral("deleteConfirmation")));
        click(view(), find(view(), QStringLiteral("deleteConfirmYes")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view(), QStringLiteral("newChatFailed")), scaled(10000));
        QVERIFY(chats()->activeChatId().isEmpty());
        QVERIFY(shown(view(), QStringLiteral("newChatRetry")));

        const QString kept = QStringLiteral("esto no se pierde");
        write(kept);
        QTest::qWait(300);
        QCOMPARE(composerText(), kept);
        QVERIFY(chats()->activeChatId().isEmpty());
        QVERIFY(showsInBothLanguages(QStringLiteral("no-chat"),
                                     {{QStringLiteral("No se pudo empezar un chat nuevo."),
                                       QStringLiteral("A new chat could not be started.")}}));

        QCOMPARE(ask(m_session.agentPort(), "DELETE", QStringLiteral("/_standin/faults")).status, 200);
        click(view(), find(view(), QStringLiteral("newChatRetry")));
        QTRY_VERIFY_WITH_TIMEOUT(!chats()->activeChatId().isEmpty(), scaled(10000));
        QTRY_VERIFY(!shown(view(), QStringLiteral("newChatFailed")));
        const QString chatId = chats()->activeChatId();
        QVERIFY(chatId != opened);
        QCOMPARE(composerText(), kept);
        click(view(), find(view(), QStringLiteral("composerField")));
        const int ticks = chats()->finishedTick();
        QTest::keyClick(&view(), Qt::Key_Return);
        QVERIFY2(settles(ticks), described());
        QVERIFY(composerText().isEmpty());
        QCOMPARE(threadTurns(items()), QStringList{kept + QStringLiteral(": 1")});
        QVERIFY(answerTo(items(), kept).contains(quoted(kept)));
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), QStringList{kept + QStringLiteral(": 1")});
    }

    // Stop pressed before the agent has written anything: nothing answers the message, now or
    // later, and the chat takes the next one as usual.
    void stopBeforeTheAgentWrites()
    {
        const QString chatId = chats()->activeChatId();
        // A slow service keeps the message on its way long enough to press Stop meanwhile.
        QCOMPARE(ask(m_session.agentPort(), "POST", QStringLiteral("/_standin/faults"), {{"latency_ms", 350}}).status, 200);
        const QString stopped = QStringLiteral("mejor no contestes");
        write(stopped);
        QTRY_VERIFY(userTexts().contains(stopped));
        QVERIFY(sendButton()->property("stopMode").toBool());
        click(view(), sendButton());
        QTRY_VERIFY2_WITH_TIMEOUT(resting(), described(), scaled(10000));
        // No run starts by itself afterwards either.
        QTest::qWait(scaled(2500));
        QVERIFY(resting());
        QCOMPARE(threadTurns(items()), QStringList{stopped + QStringLiteral(": 0")});
        QCOMPARE(ask(m_session.agentPort(), "DELETE", QStringLiteral("/_standin/faults")).status, 200);
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), QStringList{stopped + QStringLiteral(": 0")});
        QCOMPARE(ask(m_session.agentPort(), "GET", QStringLiteral("/runs/")).body.toObject(), QJsonObject());

        const QString next = QStringLiteral("ahora si contesta");
        write(next);
        QVERIFY2(settles(), described());
        const QStringList expected{stopped + QStringLiteral(": 0"), next + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
    }

    // Stop while a message waits in the queue: the answer stops where it was, and the queued
    // message is posted and answered.
    void stopWithAQueuedMessage()
    {
        const QString chatId = chats()->activeChatId();
        write(QStringLiteral("dame algo largo"));
        QTRY_VERIFY2_WITH_TIMEOUT(streaming(), described(), scaled(10000));
        const QString queued = QStringLiteral("y luego esto");
        write(queued);
        QTRY_COMPARE(queueTexts(), QStringList{queued});
        QVERIFY(composerText().isEmpty());
        QVERIFY(sendButton()->property("stopMode").toBool());
        RestWatch rest(chat());
        click(view(), sendButton());
        QVERIFY2(settles(), described());
        QCOMPARE(queueTexts(), QStringList());
        // Stopped, the chat goes straight on to the queued message: it never rests beside it.
        QVERIFY(!rest.restedWithQueue());
        QCOMPARE(rest.rests(), 1);
        QVERIFY(answerTo(items(), QStringLiteral("dame algo largo")).size() < 19000);
        QVERIFY(answerTo(items(), queued).contains(quoted(queued)));
        const QStringList expected{QStringLiteral("dame algo largo: 1"), queued + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
    }

    // The network goes and comes back: meanwhile the composer says there is no connection, takes
    // nothing and keeps what was written; back online it sends again.
    void offlineAndBack()
    {
        const QString chatId = chats()->activeChatId();
        m_session.page()->conversation()->followReachability(&m_network);
        const QString before = QStringLiteral("antes de perder la red");
        write(before);
        QVERIFY2(settles(), described());

        QQuickItem *field = find(view(), QStringLiteral("composerField"));
        m_network.set(false);
        QTRY_VERIFY(!field->isEnabled());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Sin conexión con el backend"));
        QVERIFY(!sendButton()->isEnabled());
        QVERIFY(!find(view(), QStringLiteral("composerAttach"))->isEnabled());
        QVERIFY(showsInBothLanguages(QStringLiteral("offline"), {{QStringLiteral("Sin conexión con el backend"),
                                                                  QStringLiteral("No connection to the backend")}}));

        // Written while online, then the network goes: the text stays, and nothing sends it.
        m_network.set(true);
        QTRY_VERIFY(field->isEnabled());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Escribe tu mensaje…"));
        const QString pending = QStringLiteral("escrito a medias");
        click(view(), field);
        type(view(), pending);
        m_network.set(false);
        QTRY_VERIFY(!field->isEnabled());
        type(view(), QStringLiteral(" mas"));
        QTest::keyClick(&view(), Qt::Key_Return);
        click(view(), sendButton());
        QTest::qWait(scaled(500));
        QCOMPARE(composerText(), pending);
        QCOMPARE(threadTurns(items()), QStringList{before + QStringLiteral(": 1")});
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), QStringList{before + QStringLiteral(": 1")});

        m_network.set(true);
        QTRY_VERIFY(field->isEnabled());
        QVERIFY(sendButton()->isEnabled());
        click(view(), field);
        m_ticks = chats()->finishedTick();
        QTest::keyClick(&view(), Qt::Key_Return);
        QVERIFY2(settles(), described());
        QVERIFY(composerText().isEmpty());
        const QStringList expected{before + QStringLiteral(": 1"), pending + QStringLiteral(": 1")};
        QCOMPARE(threadTurns(items()), expected);
        QVERIFY(answerTo(items(), pending).contains(quoted(pending)));
        QCOMPARE(serviceTurns(serviceMessages(m_session.agentPort(), chatId)), expected);
    }

private:
    QQuickView &view() { return *m_session.overlay(); }
    ConversationsProvider *chats() { return m_session.page()->conversation()->chats(); }
    ChatViewModel *chat() { return m_session.page()->conversation()->view(); }
    Composer *composer() { return m_session.page()->conversation()->composer(); }
    ThreadModel *items() { return chat()->items(); }
    QQuickItem *sendButton() { return find(view(), QStringLiteral("composerSend")); }
    QString composerText() { return find(view(), QStringLiteral("composerField"))->property("text").toString(); }

    // Types a message into the composer and presses Enter; settles() then waits for its answer.
    void write(const QString &text)
    {
        click(view(), find(view(), QStringLiteral("composerField")));
        type(view(), text);
        m_ticks = chats()->finishedTick();
        QTest::keyClick(&view(), Qt::Key_Return);
    }

    void startNewChat()
    {
        // The chat the sign-in opens comes first: a click meanwhile would race with it.
        QTRY_VERIFY_WITH_TIMEOUT(!chats()->activeChatId().isEmpty(), scaled(10000));
        const QString before = chats()->activeChatId();
        QTRY_VERIFY(shown(view(), QStringLiteral("newChatButton")));
        click(view(), find(view(), QStringLiteral("newChatButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!chats()->activeChatId().isEmpty() && chats()->activeChatId() != before, scaled(10000));
        QTRY_VERIFY(!chat()->hasThread());
        QTRY_VERIFY(shown(view(), QStringLiteral("composerField")));
    }

    // The agent's answer is streaming into the thread.
    bool streaming()
    {
        const ChatState *active = chats()->activeChat();
        return active && !active->streamingIds.isEmpty() && shown(view(), QStringLiteral("streamTypewriter"));
    }

    // A tool card of the agent's is working in the thread.
    bool toolRunning()
    {
        const QList<ThreadItem> &rows = items()->items();
        return std::any_of(rows.begin(), rows.end(), [](const ThreadItem &item) {
            return item.kind == ThreadItem::Tool && item.toolStatus == u"running";
        });
    }

    // The chat waits for nothing: no thinking, and the composer's button is no Stop.
    bool resting()
    {
        return !chat()->working() && !shown(view(), QStringLiteral("thinking"))
            && !sendButton()->property("stopMode").toBool();
    }

    // The chat has finished a run since `ticksBefore` and rests, with the answers in sight typed
    // out (a row out of sight types itself out once it is scrolled to).
    bool settles(int ticksBefore, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return chats()->finishedTick() > ticksBefore && resting(); }, timeoutMs)
            && QTest::qWaitFor([&] { return !typingInSight(); }, scaled(20000));
    }
    bool settles(int ticksBefore) { return settles(ticksBefore, scaled(30000)); }
    bool settles() { return settles(m_ticks, scaled(30000)); }

    // What the chat screen shows, for a failure's message.
    QByteArray described()
    {
        const ChatState *active = chats()->activeChat();
        QStringList typing;
        for (int row = 0; row < items()->rowCount(); ++row) {
            const QModelIndex at = items()->index(row);
            if (items()->data(at, ThreadModel::TypewriterModeRole).toBool())
                typing << QStringLiteral("row %1 of %2 characters").arg(row).arg(items()->data(at, ThreadModel::TextRole).toString().size());
        }
        return QStringLiteral("chat %1, working %2, streaming %3, thinking %4, stop button %5, field \"%6\", queue [%7], thread [%8], typing [%9], ticks %10 after %11")
            .arg(chats()->activeChatId())
            .arg(chat()->working())
            .arg(active ? active->streamingIds.size() : 0)
            .arg(shown(view(), QStringLiteral("thinking")))
            .arg(sendButton()->property("stopMode").toBool())
            .arg(composerText(), queueTexts().join(u", "), threadTurns(items()).join(u", "), typing.join(u", "))
            .arg(chats()->finishedTick())
            .arg(m_ticks)
            .toUtf8();
    }

    bool typingInSight()
    {
        QQuickItem *thread = find(view(), QStringLiteral("threadList"));
        const QRectF sight = thread->mapRectToScene(QRectF(0, 0, thread->width(), thread->height()));
        for (QQuickItem *typewriter : findAll(thread, QStringLiteral("streamTypewriter"))) {
            if (typewriter->mapRectToScene(QRectF(0, 0, typewriter->width(), typewriter->height())).intersects(sight))
                return true;
        }
        return false;
    }

    QStringList userTexts()
    {
        QStringList texts;
        for (const ThreadItem &item : items()->items()) {
            if (item.kind == ThreadItem::UserText)
                texts << item.text;
        }
        return texts;
    }

    // The queued messages the thread shows, top to bottom.
    QStringList queueTexts()
    {
        QStringList texts;
        for (QQuickItem *text : findAll(view().contentItem(), QStringLiteral("queueText")))
            texts << text->property("text").toString();
        return texts;
    }

    QQuickItem *historyRow(const QString &chatId)
    {
        for (QQuickItem *row : findAll(view().contentItem(), QStringLiteral("historyRow"))) {
            if (row->property("chatId").toString() == chatId)
                return row;
        }
        return nullptr;
    }

    bool inSight(QQuickItem *item)
    {
        QQuickItem *thread = find(view(), QStringLiteral("threadList"));
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return item->isVisible() && thread->mapRectToScene(QRectF(0, 0, thread->width(), thread->height())).contains(place);
    }

    // Brings an item at the thread's end into sight the way a reader does, with the jump button;
    // true once it stays there.
    bool reveal(QQuickItem *item)
    {
        if (!item)
            return false;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (inSight(item)) {
                QTest::qWait(300); // the list has laid itself out
                if (inSight(item))
                    return true;
            }
            if (shown(view(), QStringLiteral("jumpToEnd")))
                click(view(), find(view(), QStringLiteral("jumpToEnd")));
            QTest::qWait(500); // the smooth scroll has come to rest
        }
        return false;
    }

    // The stand-in stops (saving its state) and, after a moment in which the page finds nobody
    // there, starts again on the same ports with the same state file.
    bool restartServices()
    {
        m_session.standin().stop(scaled(10000));
        QTest::qWait(scaled(1200));
        return m_session.standin().restart(scaled(20000));
    }

    // The screen in Spanish and then in English, each showing its own text of every pair, with
    // a screenshot of each when they are asked for; back in Spanish afterwards.
    bool showsInBothLanguages(const QString &name, const QList<std::pair<QString, QString>> &texts)
    {
        QList<std::pair<QString, QString>> all = texts;
        all << std::pair{QStringLiteral("Nuevo Chat"), QStringLiteral("New Chat")};
        bool ok = true;
        for (const QString &language : {QStringLiteral("es"), QStringLiteral("en")}) {
            m_session.page()->i18n()->setLocale(language);
            for (const auto &[spanish, english] : std::as_const(all)) {
                const QString wanted = language == u"es" ? spanish : english;
                if (!QTest::qWaitFor([&] { return DesktopSession::showsText(view().contentItem(), wanted); }, scaled(5000))) {
                    qWarning("the screen does not show \"%s\"", qPrintable(wanted));
                    ok = false;
                }
            }
            DesktopSession::screenshot(name + u'-' + language);
        }
        m_session.page()->i18n()->setLocale(QStringLiteral("es"));
        return ok;
    }

    QTemporaryDir m_folder;
    SwitchedNetwork m_network;
    DesktopSession m_session;
    int m_ticks = 0;
};

QTEST_MAIN(ChatDependabilityTest)
#include "tst_chat_dependability_e2e.moc"
