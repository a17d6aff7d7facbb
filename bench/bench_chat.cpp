// The chat under load, in a real window (1600 x 1000, the default Qt Quick backend) of a signed-in
// overlay page talking to the stand-in services:
//
//  1. Streaming. The demo agent's ~20,000-character answer streams at --rate tokens/s (a token
//     being 4 characters) into a chat that already holds --messages messages. Reported: the UI
//     thread's frame time, how far the typewriter falls behind the stream, and how many chat
//     state updates each chunk of the already-listed message causes.
//  2. Opening that chat: from the arrival of its messages to the first frame showing its end.
//  3. Memory: the process's PSS with an empty chat, and with the long chat open and shown.
//  4. History, with a stand-in and a page of its own: --chats titled chats are in the account
//     before the page signs in. Reported: sign-in to every chat listed in the sidebar, and the UI
//     thread's longest turn of the event loop and frame times until all their titles are in;
//     opening chats from it as a click on a row does: the UI thread's work from openChat() to the
//     first frame after it, with the stand-in's answers held back --hold ms so that frame is the
//     page's own reaction, and apart (another chat, answered at once) the chat's own load until
//     its messages are shown; a history reload that changes nothing (rows touched, UI work); the
//     list flicked from top to bottom in 2 s (frame times). Each --runs times.
//  5. Answers: --answers long answers streamed into one chat of --messages messages; the PSS after
//     each (cases "answers").
//  6. Chats: --open chats of 200 messages opened and closed in turn; the PSS after each ("chats").
//
// Beside case 1 a bare window of the same size streams one plain Text at the same rate: the chat's
// interval between swaps is compared with it (on a small machine: `taskset -c 0,1 bench_chat`).
//
// It needs an X display (Xvfb is fine: `Xvfb :71 -screen 0 1920x1080x24 -nolisten tcp -noreset &`)
// and starts its own stand-ins on free ports.
//
//   DISPLAY=:71 build/bench/bench_chat [--runs N] [--messages N] [--rate TOKENS] [--settle MS]
//                                      [--chats N] [--hold MS] [--answers N] [--open N]
//                                      [--cases chat,history,answers,chats] [--standin PATH]

#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "historymodel.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "streamtextstore.h"
#include "streamtypewriter.h"
#include "threadmodel.h"
#include "testprocess.h"
#include "benchsupport.h"

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <boost/json.hpp>
#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace zorv;
using bench::findItem;

namespace {

constexpr double charactersPerToken = 4;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the event loop until done() holds (checked every `tickMs`) or the time is up. It sleeps in
// the event loop meanwhile, so the UI thread's idle time stays idle.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int tickMs = 25)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    tick.start(tickMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

void idleFor(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds, 1000);
}

std::optional<QByteArray> post(const QUrl &url, const QByteArray &body = QByteArray())
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, body);
    waitUntil([reply] { return reply->isFinished(); }, 60000, 10);
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) {
        std::fprintf(stderr, "bench_chat: POST %s failed: %s\n", qPrintable(url.toString()),
                     qPrintable(reply->errorString()));
        return std::nullopt;
    }
    return reply->readAll();
}

// The process's memory, in kB: its proportional set size (as bench/startup_memory reads it from
// outside), its private pages (which other processes using the same libraries do not move, unlike
// PSS) and the C heap in use.
struct Memory {
    long pss = -1;
    long privateKb = -1;
    long heap = -1;
};

Memory memory()
{
    Memory result;
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (file.open(QIODevice::ReadOnly)) {
        // A /proc file has no size: read it whole rather than asking for its end.
        long privateKb = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const long value = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
            if (line.startsWith("Pss:"))
                result.pss = value;
            else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
                privateKb += value;
        }
        result.privateKb = privateKb;
    }
    const struct mallinfo2 info = mallinfo2();
    result.heap = long((info.uordblks + info.hblkhd) / 1024);
    return result;
}

void printMemory(int run, const char *when, const Memory &now, const Memory &before)
{
    std::fflush(stdout);
    std::printf("run %d: %s: PSS %.1f MB (%+.1f MB), private %+.1f MB, C heap in use %+.1f MB\n", run, when,
                double(now.pss) / 1024, double(now.pss - before.pss) / 1024,
                double(now.privateKb - before.privateKb) / 1024, double(now.heap - before.heap) / 1024);
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::max(1.0, std::ceil(fraction * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

QQuickItem *itemAtIndex(QQuickItem *list, int index)
{
    QQuickItem *item = nullptr;
    if (list && index >= 0)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

// --- Idle time of the UI thread --------------------------------------------------------------------
// The UI thread sleeps in the poll of GLib's default main context (Qt's dispatcher on X11). Every
// poll that may block is timed; what it waited is time the thread had nothing to do.
// When asked, the work between two polls of any kind is logged too: one turn of the event loop,
// the longest stretch in which nothing else (input, a frame) could be handled. Its CPU time goes
// with it, as the machine may be shared: what the turn cost apart from being preempted.
struct Turn {
    qint64 start = 0; // monotonic ns
    qint64 end = 0;
    qint64 cpu = 0; // the UI thread's CPU time meanwhile, ns
};

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct IdleLog {
    std::mutex lock;
    std::vector<std::pair<qint64, qint64>> spans; // [start, end) in monotonic ns
    bool recording = false;
    std::vector<Turn> turns; // from one poll's end to the next poll's start
    std::atomic_bool recordingTurns{false};
    qint64 lastPollEnd = 0; // UI thread only
    qint64 lastPollCpu = 0;
    GPollFunc original = nullptr;
    pthread_t uiThread{};
};
IdleLog idleLog;

gint timedPoll(GPollFD *fds, guint count, gint timeout)
{
    const bool turns = idleLog.recordingTurns.load(std::memory_order_relaxed);
    if ((timeout == 0 && !turns) || !pthread_equal(pthread_self(), idleLog.uiThread))
        return idleLog.original(fds, count, timeout);
    const qint64 start = monotonicNs();
    const qint64 cpuAtStart = turns ? threadCpuNs() : 0;
    const gint result = idleLog.original(fds, count, timeout);
    const qint64 end = monotonicNs();
    std::lock_guard guard(idleLog.lock);
    if (turns) {
        if (idleLog.lastPollEnd != 0)
            idleLog.turns.push_back({idleLog.lastPollEnd, start, cpuAtStart - idleLog.lastPollCpu});
        idleLog.lastPollEnd = end;
        idleLog.lastPollCpu = threadCpuNs();
    }
    if (idleLog.recording && timeout != 0)
        idleLog.spans.emplace_back(start, end);
    return result;
}

bool hookIdleTime()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return false;
    idleLog.uiThread = pthread_self();
    GMainContext *context = g_main_context_default();
    idleLog.original = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, timedPoll);
    return true;
}

// --- Frames -----------------------------------------------------------------------------------------
// A frame's figures are taken on the UI thread at afterAnimating (after polish, just before the
// scene graph is synchronised), handed to the render thread at beforeSynchronizing (the UI thread
// waits there), and stamped when that frame is swapped. This holds for the threaded and the basic
// render loop alike.
struct FrameState {
    bool atEnd = false;       // the thread list holds every row and its last row ends inside the view
    bool threadShown = false; // the thread is visible (its fade-in has begun)
    double belowEnd = 0;      // how far the thread's end is below the view's bottom, px
    // The history case.
    bool historyListed = false; // the sidebar's model holds every seeded chat and its list shows them
    bool messagesShown = false; // the chat opened from the history has its messages in the thread list
};

struct Swap {
    qint64 at = 0;         // monotonic ns
    qint64 uiCpu = 0;      // UI thread CPU time then, ns
    qint64 animatedAt = 0; // the frame's afterAnimating (the UI thread then asks for the sync)
    qint64 syncStart = 0;  // its beforeSynchronizing (the render thread has taken the frame)
    qint64 syncEnd = 0;    // its afterSynchronizing (the UI thread goes on; the render thread renders)
    FrameState state;
};

class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(QQuickWindow *window)
    {
        pthread_getcpuclockid(pthread_self(), &m_uiClock);
        connect(window, &QQuickWindow::afterAnimating, this, [this] {
            const FrameState state = onAnimating ? onAnimating() : FrameState();
            std::lock_guard guard(m_lock);
            m_animated = state;
            m_animatedAt = monotonicNs();
        });
        connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                std::lock_guard guard(m_lock);
                m_synced = m_animated;
                m_syncedAnimatedAt = m_animatedAt;
                m_syncStart = monotonicNs();
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                std::lock_guard guard(m_lock);
                m_syncEnd = monotonicNs();
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                timespec cpu{};
                clock_gettime(m_uiClock, &cpu);
                Swap swap;
                swap.at = monotonicNs();
                swap.uiCpu = qint64(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
                std::lock_guard guard(m_lock);
                swap.state = m_synced;
                swap.animatedAt = m_syncedAnimatedAt;
                swap.syncStart = m_syncStart;
                swap.syncEnd = m_syncEnd;
                m_swaps.push_back(swap);
                ++m_count;
            },
            Qt::DirectConnection);
    }

    // Called on the UI thread at every frame's afterAnimating; what it returns goes with the frame.
    std::function<FrameState()> onAnimating;

    std::vector<Swap> take()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_swaps, {});
    }
    int count() const { return m_count.load(); }

private:
    clockid_t m_uiClock{};
    std::mutex m_lock;
    FrameState m_animated;
    qint64 m_animatedAt = 0;
    FrameState m_synced;
    qint64 m_syncedAnimatedAt = 0;
    qint64 m_syncStart = 0;
    qint64 m_syncEnd = 0;
    std::vector<Swap> m_swaps;
    std::atomic_int m_count{0};
};

// The UI thread's frame time, per swapped frame: the wall time since the previous swap minus the
// time the UI thread slept in its event loop meanwhile. It is all the UI thread did to produce
// that frame: network reads and JSON of the chunks, the typewriter's step, bindings, layout,
// polish and the scene-graph sync (with the basic render loop, rendering too); time it waited on
// the render thread during sync counts, as the thread can do nothing else then. A frame over
// 16 ms is one the UI thread could not have delivered at 60 Hz. To tell where it goes, also: the
// same span in the UI thread's CPU time (which leaves out preemption by other processes and
// waiting); how long the UI thread waited for the render thread to take the frame (afterAnimating
// to beforeSynchronizing: the render thread was still drawing the one before); the sync; the
// render thread's drawing and swap (afterSynchronizing to frameSwapped); the interval between
// swaps.
struct FrameTimes {
    std::vector<double> busy;
    std::vector<double> own; // busy but for the wait for the render thread
    std::vector<double> cpu;
    std::vector<double> waitRender;
    std::vector<double> sync;
    std::vector<double> render;
    std::vector<double> interval;
};

FrameTimes frameTimes(const std::vector<Swap> &swaps, std::vector<std::pair<qint64, qint64>> idle,
                      qint64 from, qint64 to)
{
    std::sort(idle.begin(), idle.end());
    FrameTimes times;
    size_t next = 0;
    for (size_t i = 1; i < swaps.size(); ++i) {
        const qint64 start = swaps[i - 1].at;
        const qint64 end = swaps[i].at;
        if (start < from || end > to)
            continue;
        while (next < idle.size() && idle[next].second <= start)
            ++next;
        qint64 slept = 0;
        for (size_t k = next; k < idle.size() && idle[k].first < end; ++k)
            slept += std::min(end, idle[k].second) - std::max(start, idle[k].first);
        times.busy.push_back(ms(end - start - slept));
        times.cpu.push_back(ms(swaps[i].uiCpu - swaps[i - 1].uiCpu));
        times.interval.push_back(ms(end - start));
        const Swap &swap = swaps[i];
        if (swap.animatedAt && swap.syncStart >= swap.animatedAt && swap.syncEnd >= swap.syncStart &&
            swap.at >= swap.syncEnd) {
            times.waitRender.push_back(ms(swap.syncStart - swap.animatedAt));
            times.own.push_back(times.busy.back() - times.waitRender.back());
            times.sync.push_back(ms(swap.syncEnd - swap.syncStart));
            times.render.push_back(ms(swap.at - swap.syncEnd));
        }
    }
    return times;
}

bool anyTyping(ThreadModel *items)
{
    for (int row = items->rowCount() - 1; row >= 0; --row) {
        if (items->data(items->index(row), ThreadModel::TypewriterModeRole).toBool())
            return true;
    }
    return false;
}

struct OpenResult {
    double replyToEnd = -1;     // messages reply arrived -> first frame laid out at the end
    double changedToEnd = -1;   // chatChanged (loaded) handled -> same frame
    double replyToChanged = -1; // messages reply arrived -> chatChanged (loaded) handled
    double replyToShown = -1;   // messages reply arrived -> first frame with the thread visible
    double callToEnd = -1;      // openChat() called -> first frame at the end (network included)
    bool endWhenShown = false;  // the first frame with the thread visible was at the end
    qint64 replyBytes = 0;      // the messages reply's body
    double belowEndAfter = 0;   // the thread's end below the view, px, when the fade-in is done
    int rows = 0;
};

struct StreamResult {
    FrameTimes frames;
    double seconds = 0;
    qsizetype characters = 0;
    std::vector<double> lagShown;   // ms behind the stream: characters on screen (placeholders included)
    std::vector<double> lagSettled; // ms behind the stream: characters set into letters
    int samplesUnseen = 0;          // frames while streaming with no typewriter on screen yet
    int chunks = 0;
    int chatChangesDuringChunks = 0;
    double typedOutAfter = -1; // last chunk -> the typewriter done
    bool completed = false;
};

class Bench {
public:
    Bench(QQuickView *view, Page *page, QString agentService, int messages, double rate)
        : m_view(view), m_agentService(std::move(agentService)), m_messages(messages), m_rate(rate),
          m_chats(page->conversation()->chats()), m_chat(page->conversation()->view()),
          m_store(page->conversation()->store()), m_frames(view)
    {
        m_frames.onAnimating = [this] { return animating(); };
        QObject::connect(m_chats, &ConversationsProvider::chatChanged, m_chats,
                         [this](const QString &chatId) { chatChanged(chatId); });
        if (auto *network = page->findChild<QNetworkAccessManager *>()) {
            QObject::connect(
                network, &QNetworkAccessManager::finished, m_chats, [this](QNetworkReply *reply) {
                    const bool get =
                        reply->operation() == QNetworkAccessManager::GetOperation ||
                        reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() ==
                            "GET";
                    if (m_replyAt == 0 && !m_openId.isEmpty() && get &&
                        reply->url().path().endsWith(QStringLiteral("/chats/%1/messages").arg(m_openId))) {
                        m_replyAt = monotonicNs();
                        m_replyBytes = reply->bytesAvailable();
                    }
                });
        }
    }

    QString seed()
    {
        const auto body =
            post(QUrl(m_agentService + QStringLiteral("/_standin/seed-chat?messages=%1").arg(m_messages)));
        if (!body)
            return {};
        boost::system::error_code error;
        const boost::json::value id =
            boost::json::parse(std::string_view(body->constData(), size_t(body->size())), error);
        if (error || !id.is_string())
            return {};
        return QString::fromUtf8(id.as_string().data(), qsizetype(id.as_string().size()));
    }

    std::optional<OpenResult> open(const QString &chatId)
    {
        m_openId = chatId;
        m_replyAt = 0;
        m_loadedAt = 0;
        m_list = findItem(m_view->contentItem(), QStringLiteral("threadList"));
        m_thread = findItem(m_view->contentItem(), QStringLiteral("thread"));
        if (!m_list || !m_thread) {
            std::fprintf(stderr, "bench_chat: no thread list in the chat screen\n");
            return std::nullopt;
        }
        m_frames.take();
        m_watchOpen = true;
        const qint64 called = monotonicNs();
        m_chats->openChat(chatId);
        std::optional<qint64> atEnd;
        std::optional<qint64> shown;
        bool endWhenShown = false;
        FrameState last;
        // Until the first frame at the end and the thread's fade-in (a 350 ms pause, then 500 ms).
        const bool done = waitUntil(
            [&] {
                for (const Swap &swap : m_frames.take()) {
                    if (m_loadedAt == 0 || swap.at < m_loadedAt)
                        continue;
                    last = swap.state;
                    if (swap.state.atEnd && !atEnd)
                        atEnd = swap.at;
                    if (swap.state.threadShown && !shown) {
                        shown = swap.at;
                        endWhenShown = swap.state.atEnd;
                    }
                }
                return atEnd && shown && m_thread->opacity() >= 1;
            },
            60000, 5);
        m_watchOpen = false;
        if (!done || m_replyAt == 0) {
            std::fprintf(stderr,
                         "bench_chat: the chat did not open and show its end (reply %s, loaded %s, at end "
                         "%s, shown %s)\n",
                         m_replyAt ? "yes" : "no", m_loadedAt ? "yes" : "no", atEnd ? "yes" : "no",
                         shown ? "yes" : "no");
            return std::nullopt;
        }
        OpenResult result;
        result.replyToEnd = ms(*atEnd - m_replyAt);
        result.changedToEnd = ms(*atEnd - m_loadedAt);
        result.replyToChanged = ms(m_loadedAt - m_replyAt);
        result.replyToShown = ms(*shown - m_replyAt);
        result.callToEnd = ms(*atEnd - called);
        result.endWhenShown = endWhenShown;
        result.replyBytes = m_replyBytes;
        result.belowEndAfter = last.belowEnd;
        result.rows = m_chat->items()->rowCount();
        return result;
    }

    std::optional<StreamResult> stream(const QString &prompt)
    {
        m_streamId.clear();
        m_typewriter.clear();
        m_unsubscribe = {};
        m_chunks = 0;
        m_changes = 0;
        m_changesAtFirstChunk = -1;
        m_changesAtLastChunk = 0;
        m_firstChunkAt = 0;
        m_lastChunkAt = 0;
        m_lagShown.clear();
        m_lagSettled.clear();
        m_unseen = 0;
        {
            std::lock_guard guard(idleLog.lock);
            idleLog.spans.clear();
            idleLog.recording = true;
        }
        m_frames.take();
        m_watchStream = true;
        m_chats->send(prompt);
        StreamResult result;
        // The run starts, streams, ends; then the typewriter finishes typing out what it holds.
        const bool ran = waitUntil([&] { return m_lastChunkAt != 0 && !m_chat->working(); }, 120000, 50);
        std::vector<Swap> swaps = m_frames.take();
        qint64 typedOut = 0;
        result.completed = ran && waitUntil([&] { return !anyTyping(m_chat->items()); }, 60000, 10);
        if (result.completed)
            typedOut = monotonicNs();
        m_watchStream = false;
        if (m_unsubscribe)
            m_unsubscribe();
        std::vector<std::pair<qint64, qint64>> idle;
        {
            std::lock_guard guard(idleLog.lock);
            idleLog.recording = false;
            idle = std::exchange(idleLog.spans, {});
        }
        if (!ran || m_chunks < 2) {
            std::fprintf(stderr, "bench_chat: the answer did not stream (%d chunks)\n", m_chunks);
            return std::nullopt;
        }
        result.frames = frameTimes(swaps, std::move(idle), m_firstChunkAt, m_lastChunkAt);
        result.seconds = double(m_lastChunkAt - m_firstChunkAt) / 1e9;
        result.characters = m_lastLength - m_firstLength;
        result.lagShown = m_lagShown;
        result.lagSettled = m_lagSettled;
        result.samplesUnseen = m_unseen;
        result.chunks = m_chunks;
        result.chatChangesDuringChunks = m_changesAtLastChunk - m_changesAtFirstChunk;
        if (typedOut)
            result.typedOutAfter = ms(typedOut - m_lastChunkAt);
        return result;
    }

    FrameTimes stillFrames(int durationMs)
    {
        {
            std::lock_guard guard(idleLog.lock);
            idleLog.spans.clear();
            idleLog.recording = true;
        }
        m_frames.take();
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, m_view, &QQuickWindow::update);
        ask.setTimerType(Qt::PreciseTimer);
        ask.start(16);
        const qint64 from = monotonicNs();
        idleFor(durationMs);
        const qint64 to = monotonicNs();
        ask.stop();
        std::vector<std::pair<qint64, qint64>> idle;
        {
            std::lock_guard guard(idleLog.lock);
            idleLog.recording = false;
            idle = std::exchange(idleLog.spans, {});
        }
        return frameTimes(m_frames.take(), std::move(idle), from, to);
    }

    bool waitForFrames(int count, int timeoutMs)
    {
        const int start = m_frames.count();
        return waitUntil([&] { return m_frames.count() >= start + count; }, timeoutMs, 10);
    }

private:
    void chatChanged(const QString &chatId)
    {
        if (m_watchOpen && chatId == m_openId && m_loadedAt == 0) {
            if (const ChatState *state = m_chats->chat(chatId); state && state->loaded)
                m_loadedAt = monotonicNs();
        }
        if (!m_watchStream || chatId != m_chats->activeChatId())
            return;
        ++m_changes;
        const ChatState *state = m_chats->chat(chatId);
        if (!m_streamId.isEmpty() || !state || state->streamingIds.isEmpty())
            return;
        // The streaming message is listed now; from here its chunks should only reach the store.
        m_streamId = *state->streamingIds.cbegin();
        const QString id = m_streamId;
        const auto subscription = m_store->subscribe(id, [this](const QString &text) {
            const qint64 now = monotonicNs();
            if (m_changesAtFirstChunk < 0) {
                m_changesAtFirstChunk = m_changes;
                m_firstChunkAt = now;
                m_firstLength = text.size();
            }
            ++m_chunks;
            m_changesAtLastChunk = m_changes;
            m_lastChunkAt = now;
            m_lastLength = text.size();
        });
        m_unsubscribe = [this, id, subscription] { m_store->unsubscribe(id, subscription); };
    }

    // Once per frame, on the UI thread.
    FrameState animating()
    {
        FrameState state;
        if (m_watchOpen && m_list) {
            // Geometry alone: the thread's own visibility (its fade) is reported apart.
            // The thread's very end: the footer after the last row (thinking dots, queued
            // messages) and the list's bottom margin, once the last row exists.
            const int rows = m_chat->items()->rowCount();
            QQuickItem *lastRow = rows > 0 && m_list->property("count").toInt() == rows
                                      ? itemAtIndex(m_list, rows - 1)
                                      : nullptr;
            auto *footer = m_list->property("footerItem").value<QQuickItem *>();
            if (lastRow && footer) {
                const double bottom = footer->y() + footer->height() + m_list->property("bottomMargin").toDouble()
                    - m_list->property("contentY").toDouble();
                state.belowEnd = bottom - m_list->height();
                state.atEnd = lastRow->y() + lastRow->height() > m_list->property("contentY").toDouble()
                    && state.belowEnd <= 0.5;
            }
            state.threadShown = m_thread && m_thread->isVisible() && m_thread->opacity() > 0;
        }
        if (m_watchStream && !m_streamId.isEmpty() && m_store->contains(m_streamId) && m_lastChunkAt != 0)
            sampleLag();
        return state;
    }

    void sampleLag()
    {
        const qsizetype streamed = m_store->get(m_streamId).size();
        if (!m_typewriter || m_typewriter->messageId() != m_streamId) {
            m_typewriter.clear();
            m_typewriterView.clear();
            if (!m_list)
                m_list = findItem(m_view->contentItem(), QStringLiteral("threadList"));
            const int rows = m_chat->items()->rowCount();
            for (int row = rows - 1; row >= std::max(0, rows - 3) && !m_typewriter; --row) {
                QQuickItem *view = findItem(itemAtIndex(m_list, row), QStringLiteral("streamTypewriter"));
                auto *typewriter =
                    view ? qobject_cast<StreamTypewriter *>(view->property("typewriter").value<QObject *>())
                         : nullptr;
                if (typewriter && typewriter->messageId() == m_streamId) {
                    m_typewriter = typewriter;
                    m_typewriterView = view;
                }
            }
        }
        const double perMs = m_rate * charactersPerToken / 1000;
        if (!m_typewriter || !m_typewriterView || !m_typewriterView->isVisible()) {
            ++m_unseen;
            m_lagShown.push_back(double(streamed) / perMs);
            m_lagSettled.push_back(double(streamed) / perMs);
            return;
        }
        // The typewriter's base (rendered above it) and its own text are both on screen.
        const qsizetype base = m_typewriter->base().size();
        const qsizetype shown = base + m_typewriter->shownText().size();
        const qsizetype settled = base + m_typewriter->leadingText().size();
        m_lagShown.push_back(double(std::max<qsizetype>(0, streamed - shown)) / perMs);
        m_lagSettled.push_back(double(std::max<qsizetype>(0, streamed - settled)) / perMs);
    }

    QQuickView *m_view;
    QString m_agentService;
    int m_messages;
    double m_rate;
    ConversationsProvider *m_chats;
    ChatViewModel *m_chat;
    StreamTextStore *m_store;
    FrameRecorder m_frames;
    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_thread;

    // Opening.
    bool m_watchOpen = false;
    QString m_openId;
    qint64 m_replyAt = 0;
    qint64 m_replyBytes = 0;
    qint64 m_loadedAt = 0;

    // Streaming.
    bool m_watchStream = false;
    QString m_streamId;
    std::function<void()> m_unsubscribe;
    QPointer<StreamTypewriter> m_typewriter;
    QPointer<QQuickItem> m_typewriterView;
    int m_chunks = 0;
    int m_changes = 0;
    int m_changesAtFirstChunk = -1;
    int m_changesAtLastChunk = 0;
    qint64 m_firstChunkAt = 0;
    qint64 m_lastChunkAt = 0;
    qsizetype m_firstLength = 0;
    qsizetype m_lastLength = 0;
    std::vector<double> m_lagShown;
    std::vector<double> m_lagSettled;
    int m_unseen = 0;
};

void reportGraphics(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] {
            static std::atomic_bool reported{false};
            if (reported.exchange(true))
                return;
            QByteArray name = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL
                                  ? "OpenGL"
                                  : "not OpenGL";
            if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
                if (const auto *renderer = context->functions()->glGetString(GL_RENDERER))
                    name += QByteArray(" (") + reinterpret_cast<const char *>(renderer) + ')';
            }
            std::printf("graphics: %s, %s render loop\n", name.constData(),
                        QThread::currentThread() != qApp->thread() ? "threaded" : "basic (UI thread)");
            std::fflush(stdout);
        },
        Qt::DirectConnection);
}

void printTimes(const char *name, const std::vector<double> &values)
{
    std::printf("    %-44s p50 %6.1f   p99 %6.1f   max %6.1f ms\n", name, percentile(values, 0.5),
                percentile(values, 0.99), maximum(values));
}

void printFrames(const FrameTimes &frames)
{
    printTimes("UI-thread frame time (busy between swaps)", frames.busy);
    printTimes("  of it waiting for the render thread", frames.waitRender);
    printTimes("  the rest: the UI thread's own work", frames.own);
    printTimes("    of which CPU time", frames.cpu);
    printTimes("    of which scene-graph sync", frames.sync);
    printTimes("render thread: draw and swap", frames.render);
    printTimes("interval between swaps", frames.interval);
    std::fflush(stdout);
}

// The same window with nothing in it but one plain Text that grows at the stream's rate, as long
// as the answer takes: what the rasteriser and a growing text alone cost a frame, for comparison
// with the chat streaming in the same run.
FrameTimes bareWindow(double charactersPerSecond, qsizetype characters)
{
    QQuickView bare;
    bare.resize(1600, 1000);
    bare.setColor(QColor(0x05, 0x05, 0x05));
    QQmlComponent component(bare.engine());
    component.setData("import QtQuick\n"
                      "Item { property alias text: typed.text\n"
                      "  Text { id: typed; x: 440; y: 40; width: 720; wrapMode: Text.Wrap; color: \"#e8e8ee\";"
                      " font.pixelSize: 15 } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item)
        return {};
    item->setParentItem(bare.contentItem());
    FrameRecorder frames(&bare);
    bare.show();
    idleFor(500);
    frames.take();
    const QString source = QStringLiteral("Una frase de la respuesta que crece, con sus palabras y sus comas. ");
    QString text;
    QElapsedTimer clock;
    QTimer grow;
    QObject::connect(&grow, &QTimer::timeout, &bare, [&] {
        const auto due = qsizetype(double(clock.elapsed()) * charactersPerSecond / 1000);
        while (text.size() < std::min(due, characters))
            text += source.at(text.size() % source.size());
        item->setProperty("text", text);
    });
    grow.setTimerType(Qt::PreciseTimer);
    clock.start();
    grow.start(16);
    const qint64 from = monotonicNs();
    waitUntil([&] { return text.size() >= characters; }, 120000, 50);
    return frameTimes(frames.take(), {}, from, monotonicNs());
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

struct Options {
    int runs = 1;
    int messages = 2000;
    double rate = 800;
    int settle = 3000;
    int chats = 5000;
    int hold = 300;
    int answers = 20;
    int open = 50;
    QString standin;
    bool idleHooked = false;
};

// The stand-in services on ports nobody else uses, with an account signed up and verified (the
// page signs in by itself once it finds the service); stopped when dropped.
struct StandIn {
    QTemporaryDir data;
    QProcess process;
    QString agentService;

    ~StandIn()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

std::unique_ptr<StandIn> startStandIn(const Options &options)
{
    auto standIn = std::make_unique<StandIn>();
    const quint16 agentPort = freePort();
    dieWithTest(standIn->process);
    standIn->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn->process.start(options.standin, {QStringLiteral("--agent-port"), QString::number(agentPort),
                                             QStringLiteral("--tools-port"), QString::number(freePort()),
                                             QStringLiteral("--launcher-port"), QString::number(freePort()),
                                             QStringLiteral("--zorv-port"), QString::number(freePort()),
                                             QStringLiteral("--stream-rate"), QString::number(options.rate),
                                             QStringLiteral("--data-dir"), standIn->data.path()});
    if (!standIn->process.waitForReadyRead(30000)) {
        std::fprintf(stderr, "bench_chat: the stand-in (%s) did not start\n", qPrintable(options.standin));
        return nullptr;
    }
    standIn->agentService = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
    if (!post(QUrl(standIn->agentService +
                   QStringLiteral("/cloud/signup?email=bench%40zorv.es&password=bench-secret"))) ||
        !post(QUrl(standIn->agentService + QStringLiteral("/_standin/verify"))))
        return nullptr;
    return standIn;
}

// Cases 1 to 3: one stand-in and one signed-in page for all of them.
int chatCases(const Options &options)
{
    const int runs = options.runs;
    const int messages = options.messages;
    const double rate = options.rate;
    const int settle = options.settle;
    const bool idleHooked = options.idleHooked;
    const std::unique_ptr<StandIn> standIn = startStandIn(options);
    if (!standIn)
        return 1;
    const QString agentService = standIn->agentService;

    // The answer is ~20,000 characters; the bare window's text grows as fast and as far.
    const FrameTimes bare = bareWindow(rate * charactersPerToken, 20000);
    std::printf("a bare window of the same size whose one Text grows at the stream's rate, %zu frames:\n",
                bare.busy.size());
    printTimes("render thread: draw and swap", bare.render);
    printTimes("interval between swaps", bare.interval);

    // The signed-in overlay with its empty chat.
    QQuickView view;
    view.resize(1600, 1000);
    reportGraphics(&view);
    ServiceAddresses services;
    services.agent = QUrl(agentService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page || !page->conversation()) {
        std::fprintf(stderr, "bench_chat: the overlay page did not load\n");
        return 1;
    }
    view.show();
    ConversationsProvider *chats = page->conversation()->chats();
    ChatViewModel *chat = page->conversation()->view();
    if (!waitUntil(
            [&] {
                return !chats->activeChatId().isEmpty() && chats->connected() &&
                       chat->items()->rowCount() == 0 &&
                       findItem(view.contentItem(), QStringLiteral("composerField"));
            },
            30000)) {
        std::fprintf(stderr, "bench_chat: not signed in with an empty chat after 30 s\n");
        return 1;
    }
    const QString emptyChat = chats->activeChatId();
    Bench bench(&view, page, agentService, messages, rate);
    idleFor(settle);
    const Memory empty = memory();
    const FrameTimes emptyFrames = bench.stillFrames(2000);
    std::printf("the empty chat's screen unchanged, %zu frames asked for at 60 Hz:\n",
                emptyFrames.busy.size());
    printFrames(emptyFrames);

    std::vector<OpenResult> opens;
    std::vector<StreamResult> streams;
    Memory shown;
    for (int run = 0; run < runs; ++run) {
        const Memory before = run == 0 ? empty : memory();
        const QString longChat = bench.seed();
        if (longChat.isEmpty()) {
            std::fprintf(stderr, "bench_chat: seeding a chat of %d messages failed\n", messages);
            return 1;
        }
        const auto opened = bench.open(longChat);
        if (!opened)
            return 1;
        opens.push_back(*opened);
        std::printf(
            "run %d: opened %d rows (messages reply %.1f MB): reply -> frame at end %.1f ms (reply -> chat "
            "state handled %.1f ms, "
            "then %.1f ms to the frame); openChat() -> frame at end %.1f ms; thread visible (fade-in) at "
            "%.1f ms, %s; when faded in, the thread ends %.0f px below the view\n",
            run + 1, opened->rows, double(opened->replyBytes) / 1048576, opened->replyToEnd,
            opened->replyToChanged, opened->changedToEnd, opened->callToEnd, opened->replyToShown,
            opened->endWhenShown ? "at the end" : "no longer at the end", opened->belowEndAfter);
        std::fflush(stdout);
        // Each run opens another long chat; the first pays for what is loaded once (delegate types,
        // glyphs), the later ones show what one more chat costs.
        idleFor(settle);
        const Memory open = memory();
        printMemory(run + 1, "the long chat shown, since the empty chat before it", open, before);
        if (run == 0)
            shown = open;

        // For comparison: frames of the same screen with nothing changing, asked for at 60 Hz.
        const FrameTimes still = bench.stillFrames(2000);
        std::printf("run %d: the long chat's screen unchanged, %zu frames asked for at 60 Hz:\n", run + 1,
                    still.busy.size());
        printFrames(still);

        const auto streamed = bench.stream(QStringLiteral("algo largo"));
        if (!streamed)
            return 1;
        streams.push_back(*streamed);
        const StreamResult &s = *streamed;
        std::printf("run %d: streamed %lld characters in %.2f s (%.0f tokens/s), %d chunks, %zu frames:\n",
                    run + 1, static_cast<long long>(s.characters), s.seconds,
                    s.seconds > 0 ? double(s.characters) / charactersPerToken / s.seconds : 0.0, s.chunks,
                    s.frames.busy.size());
        printFrames(s.frames);
        std::printf("    typewriter lag max %.0f ms (to settled letters %.0f ms), %d frames before it "
                    "showed; chat changes "
                    "in %d chunks: %d; typed out %.0f ms after the last chunk\n",
                    maximum(s.lagShown), maximum(s.lagSettled), s.samplesUnseen, s.chunks,
                    s.chatChangesDuringChunks, s.typedOutAfter);
        std::fflush(stdout);

        // What the answer left behind.
        idleFor(settle);
        const Memory streamedMemory = memory();
        printMemory(run + 1, "after the answer, since the long chat was shown", streamedMemory, open);
        // The scene graph keeps what it drew with (its batches' vertex buffers, in main memory under
        // llvmpipe) until told to let go; this shows how much of the growth that is.
        view.releaseResources();
        view.update();
        bench.waitForFrames(2, 5000);
        idleFor(1000);
        printMemory(run + 1, "  then after QQuickWindow::releaseResources()", memory(), open);

        // Back to the empty chat for the next run.
        chats->openChat(emptyChat);
        bench.waitForFrames(2, 5000);
        idleFor(1500);
    }

    // Over all runs: each run's frames pooled; the worst lag; the median open time.
    std::vector<double> busy;
    std::vector<double> lag;
    int chunks = 0;
    int changes = 0;
    for (const StreamResult &s : streams) {
        busy.insert(busy.end(), s.frames.busy.begin(), s.frames.busy.end());
        lag.insert(lag.end(), s.lagShown.begin(), s.lagShown.end());
        chunks += s.chunks;
        changes += s.chatChangesDuringChunks;
    }
    std::vector<double> openTimes;
    for (const OpenResult &o : opens)
        openTimes.push_back(o.replyToEnd);
    const double p99 = percentile(busy, 0.99);
    const double lagMax = maximum(lag);
    const double perChunk = chunks ? double(changes) / chunks : -1;
    const double openMedian = median(openTimes);
    const double pssDiff = double(shown.pss - empty.pss) / 1024;

    std::printf("\n%d run(s), %d messages, %.0f tokens/s, window 1600x1000%s\n", runs, messages, rate,
                idleHooked ? "" : " (frame times include idle time)");
    std::printf(
        "streaming: UI-thread frame time p50 %.1f ms, p99 %.1f ms, max %.1f ms (target p99 <= 16 ms): %s\n",
        percentile(busy, 0.5), p99, maximum(busy), verdict(p99 >= 0 && p99 <= 16));
    std::vector<double> intervals;
    for (const StreamResult &s : streams)
        intervals.insert(intervals.end(), s.frames.interval.begin(), s.frames.interval.end());
    const double intervalP99 = percentile(intervals, 0.99);
    const double bareP99 = percentile(bare.interval, 0.99);
    const double ratio = bareP99 > 0 ? intervalP99 / bareP99 : -1;
    std::printf("streaming: interval between swaps p99 %.1f ms, the bare window's growing text %.1f ms: %.2f times "
                "(target <= 1.3): %s\n",
                intervalP99, bareP99, ratio, verdict(ratio > 0 && ratio <= 1.3));
    std::printf("streaming: typewriter lag behind the stream max %.0f ms (target <= 1000 ms): %s\n", lagMax,
                verdict(lagMax >= 0 && lagMax <= 1000));
    std::printf("streaming: chat state changes per chunk %.3f (%d in %d chunks) (target 0): %s\n", perChunk,
                changes, chunks, verdict(changes == 0 && chunks > 0));
    double farthestEnd = 0;
    for (const auto &open : opens)
        farthestEnd = std::max(farthestEnd, std::abs(open.belowEndAfter));
    // Laid out at its end, whatever the thread's fade-in; whether it is still at its end once faded
    // in is told apart, as it is not a matter of time.
    std::printf("open %d-message chat: messages reply -> frame with the thread at its end %.1f ms%s (target "
                "<= 200 ms): "
                "%s; once faded in, the thread's end is at most %.0f px from the view's bottom (target 0 px): %s\n",
                messages, openMedian, runs > 1 ? " (median)" : "",
                verdict(openMedian >= 0 && openMedian <= 200), farthestEnd, verdict(farthestEnd <= 0.5));
    std::printf(
        "memory: PSS empty chat %.1f MB, long chat shown %.1f MB, difference %.1f MB (private %.1f MB) "
        "(target <= 25 MB): %s\n",
        double(empty.pss) / 1024, double(shown.pss) / 1024, pssDiff,
        double(shown.privateKb - empty.privateKb) / 1024,
        verdict(empty.pss > 0 && shown.pss > 0 && pssDiff <= 25));
    return 0;
}

// --- Memory over many answers and many chats --------------------------------------------------------
// 5. --answers long answers streamed one after another into one chat of --messages messages (each
//    ~20,000 characters, with tables and code): the PSS after each. Targets: the first costs at most
//    25 MB over the chat shown before it, and the last leaves at most 10 MB over the second.
// 6. --open chats of 200 messages opened in turn, each left for an empty chat ("closed") before the
//    next: the PSS after each; target: after the last within 10 MB of after the first.
int memoryCases(const Options &options, bool answers, bool chatsInTurn)
{
    const std::unique_ptr<StandIn> standIn = startStandIn(options);
    if (!standIn)
        return 1;
    QQuickView view;
    view.resize(1600, 1000);
    reportGraphics(&view);
    ServiceAddresses services;
    services.agent = QUrl(standIn->agentService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page || !page->conversation()) {
        std::fprintf(stderr, "bench_chat: the overlay page did not load\n");
        return 1;
    }
    view.show();
    ConversationsProvider *chats = page->conversation()->chats();
    ChatViewModel *chat = page->conversation()->view();
    if (!waitUntil([&] { return !chats->activeChatId().isEmpty() && chats->connected() &&
                                findItem(view.contentItem(), QStringLiteral("composerField")); },
                   30000)) {
        std::fprintf(stderr, "bench_chat: not signed in with an empty chat after 30 s\n");
        return 1;
    }
    const QString emptyChat = chats->activeChatId();
    Bench bench(&view, page, standIn->agentService, options.messages, options.rate);
    idleFor(options.settle);
    bool met = true;

    if (answers) {
        const QString longChat = bench.seed();
        if (longChat.isEmpty() || !bench.open(longChat))
            return 1;
        idleFor(options.settle);
        const Memory before = memory();
        printMemory(0, "the long chat shown", before, before);
        std::vector<Memory> after;
        for (int answer = 1; answer <= options.answers; ++answer) {
            const auto streamed = bench.stream(QStringLiteral("largo %1").arg(answer));
            if (!streamed || !streamed->completed) {
                std::fprintf(stderr, "bench_chat: answer %d did not stream and type out\n", answer);
                return 1;
            }
            idleFor(options.settle);
            after.push_back(memory());
            std::printf("answer %d (%lld characters, %zu rows): PSS %.1f MB (%+.1f MB since the one before, %+.1f MB "
                        "since the chat was shown), C heap in use %+.1f MB since shown\n",
                        answer, static_cast<long long>(streamed->characters), size_t(chat->items()->rowCount()),
                        double(after.back().pss) / 1024,
                        double(after.back().pss - (answer > 1 ? after[answer - 2].pss : before.pss)) / 1024,
                        double(after.back().pss - before.pss) / 1024, double(after.back().heap - before.heap) / 1024);
            std::fflush(stdout);
        }
        const double first = double(after.front().pss - before.pss) / 1024;
        std::printf("\nmemory, %d long answers into one %d-message chat: the first cost %.1f MB (target <= 25 MB): "
                    "%s\n",
                    options.answers, options.messages, first, verdict(first <= 25));
        met = met && first <= 25;
        if (after.size() >= 2) {
            const double growth = double(after.back().pss - after[1].pss) / 1024;
            std::printf("memory: PSS after the last %.1f MB, after the second %.1f MB: %+.1f MB (target <= 10 MB): %s\n",
                        double(after.back().pss) / 1024, double(after[1].pss) / 1024, growth,
                        verdict(growth <= 10));
            met = met && growth <= 10;
        }
        chats->openChat(emptyChat);
        bench.waitForFrames(2, 5000);
        idleFor(options.settle);
    }

    if (chatsInTurn) {
        QStringList seeded;
        for (int index = 0; index < options.open; ++index) {
            const auto body = post(QUrl(standIn->agentService + QStringLiteral("/_standin/seed-chat?messages=200")));
            boost::system::error_code error;
            const boost::json::value id =
                body ? boost::json::parse(std::string_view(body->constData(), size_t(body->size())), error)
                     : boost::json::value();
            if (!body || error || !id.is_string())
                return 1;
            seeded << QString::fromUtf8(id.as_string().data(), qsizetype(id.as_string().size()));
        }
        std::vector<Memory> after;
        for (int index = 0; index < seeded.size(); ++index) {
            if (!bench.open(seeded.at(index)))
                return 1;
            idleFor(500);
            chats->openChat(emptyChat);
            bench.waitForFrames(2, 5000);
            idleFor(index == 0 || index + 1 == seeded.size() ? options.settle : 500);
            after.push_back(memory());
            if (index == 0 || (index + 1) % 10 == 0)
                std::printf("chat %d of 200 messages opened and closed: PSS %.1f MB\n", index + 1,
                            double(after.back().pss) / 1024);
            std::fflush(stdout);
        }
        const double growth = double(after.back().pss - after.front().pss) / 1024;
        std::printf("\nmemory, %d chats of 200 messages opened and closed in turn: after the last %.1f MB, after the "
                    "first %.1f MB: %+.1f MB (target within 10 MB): %s\n",
                    int(seeded.size()), double(after.back().pss) / 1024, double(after.front().pss) / 1024, growth,
                    verdict(std::abs(growth) <= 10));
        met = met && std::abs(growth) <= 10;
    }
    std::fflush(stdout);
    return met ? 0 : 2;
}

// --- The history ------------------------------------------------------------------------------------
// What the UI thread did between two times: how long it was awake; its longest turn of the event
// loop (nothing else, input or a frame, could be handled meanwhile) and how many turns took longer
// than a 60 Hz frame; its longest stretch without sleeping (turns in a row, between which frames
// and input were still handled).
struct Busy {
    double total = -1;
    double longestTurn = -1;
    double longestTurnCpu = -1; // that turn's CPU time
    int turnsOver16 = 0;
    double longestAwake = -1;
};

using Spans = std::vector<std::pair<qint64, qint64>>;
using Turns = std::vector<Turn>;

Busy busyBetween(Spans idle, const Turns &turns, qint64 from, qint64 to)
{
    std::sort(idle.begin(), idle.end());
    Busy busy;
    qint64 slept = 0;
    qint64 awakeSince = from;
    qint64 longestAwake = 0;
    for (const auto &[start, end] : idle) {
        const qint64 clippedStart = std::max(start, from);
        const qint64 clippedEnd = std::min(end, to);
        if (clippedEnd <= clippedStart)
            continue;
        slept += clippedEnd - clippedStart;
        longestAwake = std::max(longestAwake, clippedStart - awakeSince);
        awakeSince = clippedEnd;
    }
    longestAwake = std::max(longestAwake, to - awakeSince);
    busy.total = ms(to - from - slept);
    busy.longestAwake = ms(longestAwake);
    qint64 longestTurn = 0;
    double longestTurnCpu = 0;
    for (const Turn &turn : turns) {
        const qint64 length = std::min(turn.end, to) - std::max(turn.start, from);
        if (length <= 0)
            continue;
        if (length > longestTurn) {
            longestTurn = length;
            // A turn cut by the span's ends: its share of the CPU time.
            longestTurnCpu =
                double(turn.cpu) * double(length) / double(std::max<qint64>(1, turn.end - turn.start));
        }
        if (length > 16'000'000)
            ++busy.turnsOver16;
    }
    busy.longestTurn = ms(longestTurn);
    busy.longestTurnCpu = longestTurnCpu / 1e6;
    return busy;
}

// The first time after `at` that the UI thread went to sleep: the work set off at `at` is done.
qint64 firstSleepAfter(const Spans &idle, qint64 at)
{
    qint64 first = 0;
    for (const auto &[start, end] : idle) {
        if (start >= at && (first == 0 || start < first))
            first = start;
    }
    return first ? first : at;
}

// The UI thread's sleeps and turns are logged afresh from now; the turn under way counts from now.
void startRecording()
{
    std::lock_guard guard(idleLog.lock);
    idleLog.spans.clear();
    idleLog.turns.clear();
    idleLog.lastPollEnd = monotonicNs();
    idleLog.lastPollCpu = threadCpuNs();
    idleLog.recording = true;
    idleLog.recordingTurns = true;
}

// The sleeps and the turns logged since startRecording().
std::pair<Spans, Turns> stopRecording()
{
    std::lock_guard guard(idleLog.lock);
    idleLog.recording = false;
    idleLog.recordingTurns = false;
    return {std::exchange(idleLog.spans, {}), std::exchange(idleLog.turns, {})};
}

struct HistoryLoad {
    double toModel = -1;         // sign-in -> the sidebar's model holds every seeded chat
    double toListed = -1;        // sign-in -> the first frame swapped with the list showing them
    double toLastMetadata = -1;  // sign-in -> the last metadata reply handled
    double checkMs = 0;          // the bench's own check of the model's rows (UI thread, counted in)
    double toFirstMetadata = -1; // sign-in -> the first metadata reply
    double toIds = -1;           // sign-in -> the list of chat ids
    // From the list of ids on: what the history itself costs (before it, the signed-in screens
    // are being made).
    Busy busyFromIds;
    FrameTimes framesFromIds;
    int metadataReplies = 0;
    int metadataFailed = 0;
    int rows = 0;
    Busy busy;
    FrameTimes frames;
    struct TurnFigures {
        double at;     // ms after sign-in
        double length; // ms
        double cpu;    // ms
    };
    std::vector<TurnFigures> longestTurns; // longest first
};

struct HistoryOpen {
    double call = -1;       // the openChat() call itself
    double toFrame = -1;    // the call -> the first frame swapped after it
    Busy busy;              // the UI thread over that span
    double toMessages = -1; // the call -> the first frame with the chat's messages listed
    int rowsChanged = 0;    // rows of the history the call changed
    // That first frame: the UI thread's share ends with its sync; it may already hold the chat's
    // messages when they came back from the network before it.
    double toSynced = -1;
    Busy busyToSynced;
    double waitRender = -1; // its afterAnimating to beforeSynchronizing
    double sync = -1;
    bool withMessages = false;
};

struct HistoryReload {
    int inserted = 0;
    int removed = 0;
    int changed = 0;
    int resets = 0;
    int replies = 0;
    double toLastReply = -1; // the call -> the last metadata reply handled
    Busy busy;
};

struct HistoryScroll {
    FrameTimes frames;
    Busy busy;
    double distance = 0;   // px flicked
    double shortOfEnd = 0; // px between where the list stopped and its end
};

class HistoryBench {
public:
    HistoryBench(QQuickView *view, QStringList seeded)
        : m_view(view), m_seeded(std::move(seeded)), m_frames(view)
    {
        m_frames.onAnimating = [this] { return animating(); };
        // Frames asked for at 60 Hz while the history loads, as on a screen with something moving:
        // a turn that holds up the UI thread then shows in the frame times.
        QObject::connect(&m_ask, &QTimer::timeout, m_view, &QQuickWindow::update);
        m_ask.setTimerType(Qt::PreciseTimer);
    }

    // Before the page is made: its sign-in and all that follows is recorded.
    void beginLoad()
    {
        startRecording();
        m_frames.take();
        m_ask.start(16);
    }

    bool attach(Page *page)
    {
        m_session = page->conversation();
        m_chats = m_session->chats();
        m_history = m_session->history();
        m_chat = m_session->view();
        if (m_chats->connected()) {
            std::fprintf(stderr, "bench_chat: the page signed in before it was watched\n");
            return false;
        }
        QObject::connect(m_chats, &ConversationsProvider::connectedChanged, &m_context, [this] {
            if (m_chats->connected() && m_signedInAt == 0)
                m_signedInAt = monotonicNs();
        });
        QObject::connect(m_chats, &ConversationsProvider::chatChanged, &m_context,
                         [this](const QString &chatId) {
                             if (m_watchOpen && chatId == m_openId && m_loadedAt == 0) {
                                 if (const ChatState *state = m_chats->chat(chatId); state && state->loaded)
                                     m_loadedAt = monotonicNs();
                             }
                         });
        QObject::connect(m_history, &HistoryModel::countChanged, &m_context, [this] { checkListed(); });
        QObject::connect(m_history, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             if (m_counting)
                                 m_inserted += last - first + 1;
                         });
        QObject::connect(m_history, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             if (m_counting)
                                 m_removed += last - first + 1;
                         });
        QObject::connect(m_history, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             if (m_counting)
                                 m_changed += bottomRight.row() - topLeft.row() + 1;
                         });
        QObject::connect(m_history, &QAbstractItemModel::modelReset, &m_context, [this] {
            if (m_counting)
                ++m_resets;
        });
        auto *network = page->findChild<QNetworkAccessManager *>();
        if (!network) {
            std::fprintf(stderr, "bench_chat: the page's network access is not reachable\n");
            return false;
        }
        QObject::connect(network, &QNetworkAccessManager::finished, &m_context, [this](QNetworkReply *reply) {
            const bool get =
                reply->operation() == QNetworkAccessManager::GetOperation ||
                reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "GET";
            if (get && m_idsAt == 0 && m_signedInAt != 0 &&
                reply->url().path().endsWith(QStringLiteral("/chats/chat_ids")))
                m_idsAt = monotonicNs();
            if (get && reply->url().path().endsWith(QStringLiteral("/metadata"))) {
                if (m_firstMetadataAt == 0)
                    m_firstMetadataAt = monotonicNs();
                ++m_metadataReplies;
                if (reply->error() != QNetworkReply::NoError)
                    ++m_metadataFailed;
                m_lastMetadataAt = monotonicNs();
            }
        });
        return true;
    }

    std::optional<HistoryLoad> finishLoad(int timeoutMs)
    {
        const bool listed = waitUntil(
            [&] {
                collect();
                return m_listedAt != 0;
            },
            timeoutMs);
        // Then until the titles stop arriving: the reload after the sign-in's new chat and its
        // clean-up of unused chats read every chat's metadata again.
        if (listed) {
            waitUntil(
                [&] {
                    collect();
                    return monotonicNs() - m_lastMetadataAt > 2'000'000'000;
                },
                timeoutMs, 100);
        }
        m_ask.stop();
        const auto [idle, turns] = stopRecording();
        collect();
        const std::vector<Swap> swaps = std::exchange(m_swaps, {});
        if (!listed || m_signedInAt == 0) {
            std::fprintf(
                stderr,
                "bench_chat: the history was not listed (signed in %s, %d rows, %d metadata replies)\n",
                m_signedInAt ? "yes" : "no", m_history ? m_history->rowCount() : 0, m_metadataReplies);
            return std::nullopt;
        }
        const qint64 lastReply = firstSleepAfter(idle, m_lastMetadataAt);
        const qint64 end = std::max(m_listedAt, lastReply);
        HistoryLoad result;
        result.toModel = ms(m_modelAt - m_signedInAt);
        result.toListed = ms(m_listedAt - m_signedInAt);
        result.toLastMetadata = ms(lastReply - m_signedInAt);
        result.toFirstMetadata = m_firstMetadataAt ? ms(m_firstMetadataAt - m_signedInAt) : -1;
        if (m_idsAt != 0) {
            result.toIds = ms(m_idsAt - m_signedInAt);
            result.busyFromIds = busyBetween(idle, turns, m_idsAt, end);
            result.framesFromIds = frameTimes(swaps, idle, m_idsAt, end);
        }
        Turns longest;
        for (const Turn &turn : turns) {
            if (turn.end > m_signedInAt && turn.start < end)
                longest.push_back(turn);
        }
        std::sort(longest.begin(), longest.end(),
                  [](const Turn &a, const Turn &b) { return a.end - a.start > b.end - b.start; });
        for (size_t i = 0; i < std::min<size_t>(5, longest.size()); ++i)
            result.longestTurns.push_back({ms(longest[i].start - m_signedInAt),
                                           ms(longest[i].end - longest[i].start), ms(longest[i].cpu)});
        result.checkMs = ms(m_checkNs);
        result.metadataReplies = m_metadataReplies;
        result.metadataFailed = m_metadataFailed;
        result.rows = m_history->rowCount();
        result.busy = busyBetween(idle, turns, m_signedInAt, end);
        result.frames = frameTimes(swaps, idle, m_signedInAt, end);
        return result;
    }

    bool hasList() const { return m_list; }

    // As a click on the chat's row does.
    std::optional<HistoryOpen> open(const QString &chatId)
    {
        if (!m_threadList)
            m_threadList = findItem(m_view->contentItem(), QStringLiteral("threadList"));
        if (!m_threadList) {
            std::fprintf(stderr, "bench_chat: no thread list in the chat screen\n");
            return std::nullopt;
        }
        m_openId = chatId;
        m_loadedAt = 0;
        m_changed = 0;
        m_frames.take();
        startRecording();
        m_watchOpen = true;
        m_counting = true;
        const qint64 called = monotonicNs();
        m_session->openChat(chatId);
        const qint64 returned = monotonicNs();
        m_counting = false;
        const int rowsChanged = m_changed;
        // A frame even when nothing in sight changed (the chat's row may be scrolled away).
        m_view->update();
        std::optional<Swap> firstFrame;
        std::optional<qint64> messages;
        const bool done = waitUntil(
            [&] {
                for (const Swap &swap : m_frames.take()) {
                    if (!firstFrame && swap.animatedAt > called)
                        firstFrame = swap;
                    if (!messages && m_loadedAt != 0 && swap.animatedAt > m_loadedAt &&
                        swap.state.messagesShown)
                        messages = swap.at;
                }
                return firstFrame && messages;
            },
            60000, 5);
        m_watchOpen = false;
        const auto [idle, turns] = stopRecording();
        if (!done) {
            std::fprintf(stderr, "bench_chat: chat %s did not open (first frame %s, loaded %s, shown %s)\n",
                         qPrintable(chatId), firstFrame ? "yes" : "no", m_loadedAt ? "yes" : "no",
                         messages ? "yes" : "no");
            return std::nullopt;
        }
        HistoryOpen result;
        result.call = ms(returned - called);
        result.toFrame = ms(firstFrame->at - called);
        result.busy = busyBetween(idle, turns, called, firstFrame->at);
        result.toMessages = ms(*messages - called);
        result.rowsChanged = rowsChanged;
        if (firstFrame->syncEnd >= firstFrame->syncStart && firstFrame->syncStart >= firstFrame->animatedAt) {
            result.toSynced = ms(firstFrame->syncEnd - called);
            result.busyToSynced = busyBetween(idle, turns, called, firstFrame->syncEnd);
            result.waitRender = ms(firstFrame->syncStart - firstFrame->animatedAt);
            result.sync = ms(firstFrame->syncEnd - firstFrame->syncStart);
        }
        result.withMessages = m_loadedAt != 0 && m_loadedAt < firstFrame->animatedAt;
        return result;
    }

    std::optional<HistoryReload> reload(int timeoutMs)
    {
        const int expected = int(m_chats->history().size());
        const int before = m_metadataReplies;
        m_inserted = m_removed = m_changed = m_resets = 0;
        startRecording();
        m_counting = true;
        const qint64 called = monotonicNs();
        m_chats->reloadHistory();
        const bool done = waitUntil([&] { return m_metadataReplies - before >= expected; }, timeoutMs, 10);
        // Its last reply handled, and whatever the model does after it.
        idleFor(500);
        m_counting = false;
        const auto [idle, turns] = stopRecording();
        if (!done) {
            std::fprintf(stderr, "bench_chat: the history reload got %d of %d metadata replies\n",
                         m_metadataReplies - before, expected);
            return std::nullopt;
        }
        const qint64 end = firstSleepAfter(idle, m_lastMetadataAt);
        HistoryReload result;
        result.inserted = m_inserted;
        result.removed = m_removed;
        result.changed = m_changed;
        result.resets = m_resets;
        result.replies = m_metadataReplies - before;
        result.toLastReply = ms(end - called);
        result.busy = busyBetween(idle, turns, called, end);
        return result;
    }

    // The list flicked from its top to its bottom at an even speed, moved once per frame.
    std::optional<HistoryScroll> scroll(int durationMs)
    {
        if (!m_list)
            return std::nullopt;
        QMetaObject::invokeMethod(m_list, "positionViewAtBeginning");
        m_view->update();
        waitForFrames(3, 5000);
        idleFor(300);
        const auto number = [this](const char *name) { return m_list->property(name).toDouble(); };
        const double top = number("contentY");
        const double bottom = number("originY") + number("contentHeight") - number("height");
        QPropertyAnimation flick(m_list, "contentY");
        flick.setStartValue(top);
        flick.setEndValue(bottom);
        flick.setDuration(durationMs);
        m_frames.take();
        startRecording();
        const qint64 began = monotonicNs();
        flick.start();
        waitUntil([&] { return flick.state() == QAbstractAnimation::Stopped; }, durationMs + 30000, 5);
        const qint64 ended = monotonicNs();
        const auto [idle, turns] = stopRecording();
        HistoryScroll result;
        result.frames = frameTimes(m_frames.take(), idle, began, ended);
        result.busy = busyBetween(idle, turns, began, ended);
        result.distance = bottom - top;
        result.shortOfEnd =
            number("originY") + number("contentHeight") - number("height") - number("contentY");
        return result;
    }

    bool waitForFrames(int count, int timeoutMs)
    {
        const int start = m_frames.count();
        return waitUntil([&] { return m_frames.count() >= start + count; }, timeoutMs, 10);
    }

private:
    void collect()
    {
        for (const Swap &swap : m_frames.take()) {
            if (m_listedAt == 0 && swap.state.historyListed)
                m_listedAt = swap.at;
            m_swaps.push_back(swap);
        }
    }

    // Whether the model now holds every seeded chat; then its list is looked for.
    void checkListed()
    {
        if (m_modelAt != 0 || m_history->rowCount() < m_seeded.size())
            return;
        const qint64 start = monotonicNs();
        QSet<QString> listed;
        listed.reserve(m_history->rowCount());
        for (int row = 0; row < m_history->rowCount(); ++row)
            listed.insert(m_history->data(m_history->index(row), HistoryModel::ChatIdRole).toString());
        if (std::all_of(m_seeded.cbegin(), m_seeded.cend(),
                        [&](const QString &id) { return listed.contains(id); })) {
            m_modelAt = start;
            m_list = findItem(m_view->contentItem(), QStringLiteral("historyList"));
        }
        m_checkNs += monotonicNs() - start;
    }

    // Once per frame, on the UI thread.
    FrameState animating()
    {
        FrameState state;
        if (m_modelAt != 0) {
            const int rows = m_history->rowCount();
            state.historyListed =
                !m_list || (m_list->property("count").toInt() == rows && itemAtIndex(m_list, 0) != nullptr);
        }
        if (m_watchOpen && m_loadedAt != 0 && m_threadList) {
            const int rows = m_chat->items()->rowCount();
            state.messagesShown = rows > 0 && m_threadList->property("count").toInt() == rows &&
                                  itemAtIndex(m_threadList, rows - 1) != nullptr;
        }
        return state;
    }

    QObject m_context; // the connections to the page end with the bench
    QQuickView *m_view;
    QStringList m_seeded;
    FrameRecorder m_frames;
    QTimer m_ask;
    ConversationSession *m_session = nullptr;
    ConversationsProvider *m_chats = nullptr;
    HistoryModel *m_history = nullptr;
    ChatViewModel *m_chat = nullptr;
    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_threadList;
    std::vector<Swap> m_swaps;

    // Loading.
    qint64 m_signedInAt = 0;
    qint64 m_modelAt = 0;
    qint64 m_listedAt = 0;
    qint64 m_checkNs = 0;
    int m_metadataReplies = 0;
    int m_metadataFailed = 0;
    qint64 m_idsAt = 0; // the first list of chat ids after sign-in
    qint64 m_firstMetadataAt = 0;
    qint64 m_lastMetadataAt = 0;

    // Opening.
    bool m_watchOpen = false;
    QString m_openId;
    qint64 m_loadedAt = 0;

    // Changes of the model's rows.
    bool m_counting = false;
    int m_inserted = 0;
    int m_removed = 0;
    int m_changed = 0;
    int m_resets = 0;
};

void printFrameFigures(const char *name, const std::vector<double> &values)
{
    std::printf("    %-44s p50 %6.1f   p95 %6.1f   p99 %6.1f   max %6.1f ms\n", name, percentile(values, 0.5),
                percentile(values, 0.95), percentile(values, 0.99), maximum(values));
}

void printBusy(const char *name, const Busy &busy)
{
    std::printf("    %-44s longest turn %.1f ms (CPU %.1f ms; %d over 16 ms), longest awake %.0f ms, awake "
                "%.0f ms in "
                "all\n",
                name, busy.longestTurn, busy.longestTurnCpu, busy.turnsOver16, busy.longestAwake, busy.total);
}

// Case 4: its own stand-in and page, as the history is read at sign-in.
int historyCase(const Options &options)
{
    const std::unique_ptr<StandIn> standIn = startStandIn(options);
    if (!standIn)
        return 1;
    const auto body = post(
        QUrl(standIn->agentService + QStringLiteral("/_standin/seed-chats?count=%1").arg(options.chats)));
    if (!body)
        return 1;
    QStringList seeded;
    boost::system::error_code error;
    const boost::json::value ids =
        boost::json::parse(std::string_view(body->constData(), size_t(body->size())), error);
    if (!error && ids.is_array()) {
        for (const boost::json::value &id : ids.get_array()) {
            if (id.is_string())
                seeded << QString::fromUtf8(id.get_string().data(), qsizetype(id.get_string().size()));
        }
    }
    if (seeded.size() != options.chats) {
        std::fprintf(stderr, "bench_chat: seeding %d chats gave %lld ids\n", options.chats,
                     static_cast<long long>(seeded.size()));
        return 1;
    }

    QQuickView view;
    view.resize(1600, 1000);
    reportGraphics(&view);
    HistoryBench bench(&view, seeded);
    ServiceAddresses services;
    services.agent = QUrl(standIn->agentService);
    services.launcher = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    bench.beginLoad();
    Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, services);
    if (!page || !page->conversation()) {
        std::fprintf(stderr, "bench_chat: the overlay page did not load\n");
        return 1;
    }
    if (!bench.attach(page))
        return 1;
    view.show();
    const auto loaded = bench.finishLoad(600000);
    if (!loaded)
        return 1;
    std::printf(
        "history of %d chats: sign-in -> every chat in the model %.0f ms, -> listed on screen %.0f ms%s; "
        "%d rows; %d metadata replies (%d failed), the last handled at %.0f ms\n",
        options.chats, loaded->toModel, loaded->toListed,
        bench.hasList() ? "" : " (no history list in the window: the model alone)", loaded->rows,
        loaded->metadataReplies, loaded->metadataFailed, loaded->toLastMetadata);
    std::printf(
        "  from sign-in to the last title, %zu frames asked for at 60 Hz (the bench's own check of the "
        "rows: %.1f ms, counted in):\n",
        loaded->frames.busy.size(), loaded->checkMs);
    printBusy("UI thread", loaded->busy);
    std::printf("    longest turns (at ms after sign-in: ms long, CPU ms):");
    for (const auto &turn : loaded->longestTurns)
        std::printf("  %.0f: %.1f, %.1f", turn.at, turn.length, turn.cpu);
    std::printf("\n    the list of ids in at %.0f ms, the first title at %.0f ms\n", loaded->toIds,
                loaded->toFirstMetadata);
    printFrameFigures("UI-thread frame time (busy between swaps)", loaded->frames.busy);
    printFrameFigures("interval between swaps", loaded->frames.interval);
    std::printf("  from the list of ids to the last title, %zu frames:\n", loaded->framesFromIds.busy.size());
    printBusy("UI thread", loaded->busyFromIds);
    printFrameFigures("UI-thread frame time (busy between swaps)", loaded->framesFromIds.busy);
    printFrameFigures("interval between swaps", loaded->framesFromIds.interval);
    std::fflush(stdout);
    idleFor(options.settle);

    // Chats spread over the list, none opened before, two a run. The first is opened with the
    // stand-in's answers held back, so that the first frame after the call is the page's own
    // reaction (the sidebar's marks, the thread cleared) and not the chat's messages as well; the
    // second as the stand-in answers, for the chat's own load until its messages are shown.
    const QUrl faults(standIn->agentService + QStringLiteral("/_standin/faults"));
    std::vector<HistoryOpen> reactions;
    std::vector<HistoryOpen> loads;
    const qsizetype last = seeded.size() - 1;
    for (int open = 0; open < 2 * options.runs && open < seeded.size(); ++open) {
        const QString chatId = seeded.at(last - (qsizetype(open) + 1) * last / (2 * options.runs + 1));
        const bool held = open % 2 == 0;
        if (held && !post(faults, "{\"latency_ms\":" + QByteArray::number(options.hold) + '}'))
            return 1;
        const auto result = bench.open(chatId);
        if (held && !post(faults, QByteArrayLiteral("{}")))
            return 1;
        if (!result)
            return 1;
        (held ? reactions : loads).push_back(*result);
        std::printf("open %d (%s): openChat() %.2f ms, %d history rows changed; -> first frame %.1f ms, UI "
                    "thread awake %.1f ms of it (longest turn %.1f ms); -> its messages shown %.0f ms\n",
                    open + 1, held ? "answers held back" : "as answered", result->call, result->rowsChanged,
                    result->toFrame, result->busy.total, result->busy.longestTurn, result->toMessages);
        std::printf(
            "    that frame synced at %.1f ms (UI thread awake %.1f ms until then; waited %.1f ms for the "
            "render thread, sync %.1f ms); %s\n",
            result->toSynced, result->busyToSynced.total, result->waitRender, result->sync,
            result->withMessages ? "the chat's messages were in it already" : "without the chat's messages");
        std::fflush(stdout);
        idleFor(500);
    }

    std::vector<HistoryReload> reloads;
    for (int run = 0; run < options.runs; ++run) {
        const auto result = bench.reload(120000);
        if (!result)
            return 1;
        reloads.push_back(*result);
        std::printf(
            "reload %d, nothing changed: %d metadata replies in %.0f ms; rows inserted %d, removed %d, "
            "changed %d, resets %d\n",
            run + 1, result->replies, result->toLastReply, result->inserted, result->removed, result->changed,
            result->resets);
        printBusy("UI thread", result->busy);
        std::fflush(stdout);
        idleFor(500);
    }

    std::vector<HistoryScroll> scrolls;
    for (int run = 0; run < options.runs && bench.hasList(); ++run) {
        const auto result = bench.scroll(2000);
        if (!result)
            return 1;
        scrolls.push_back(*result);
        std::printf("flick %d: %.0f px top to bottom in 2 s, %zu frames, stopped %.0f px short of the end:\n",
                    run + 1, result->distance, result->frames.busy.size(), result->shortOfEnd);
        printFrameFigures("UI-thread frame time (busy between swaps)", result->frames.busy);
        printFrameFigures("  the UI thread's own work", result->frames.own);
        printFrameFigures("render thread: draw and swap", result->frames.render);
        printFrameFigures("interval between swaps", result->frames.interval);
        printBusy("UI thread", result->busy);
        std::fflush(stdout);
        idleFor(500);
    }

    // Over all runs: medians and maxima of the opens and reloads; the flicks' frames pooled.
    std::vector<double> reactionBusy, reactionWall, reactionCall, reactionTurn, reactionSynced;
    int reactionsWithMessages = 0;
    for (const HistoryOpen &o : reactions) {
        reactionBusy.push_back(o.busy.total);
        reactionWall.push_back(o.toFrame);
        reactionCall.push_back(o.call);
        reactionTurn.push_back(o.busy.longestTurn);
        reactionSynced.push_back(o.busyToSynced.total);
        reactionsWithMessages += o.withMessages ? 1 : 0;
    }
    std::vector<double> loadMessages, loadBusy;
    for (const HistoryOpen &o : loads) {
        loadMessages.push_back(o.toMessages);
        loadBusy.push_back(o.busy.total);
    }
    std::vector<double> reloadBusy, reloadTurn, reloadTurnCpu;
    int reloadRows = 0;
    for (const HistoryReload &r : reloads) {
        reloadBusy.push_back(r.busy.total);
        reloadTurn.push_back(r.busy.longestTurn);
        reloadTurnCpu.push_back(r.busy.longestTurnCpu);
        reloadRows += r.inserted + r.removed + r.changed + r.resets;
    }
    std::vector<double> flickBusy, flickInterval;
    for (const HistoryScroll &s : scrolls) {
        flickBusy.insert(flickBusy.end(), s.frames.busy.begin(), s.frames.busy.end());
        flickInterval.insert(flickInterval.end(), s.frames.interval.begin(), s.frames.interval.end());
    }

    std::printf("\nhistory: %d chats, %d run(s), window 1600x1000%s%s\n", options.chats, options.runs,
                options.idleHooked ? "" : " (frame times include idle time)",
                bench.hasList() ? "" : ", no history list in the window (model only, no flick)");
    std::printf("history load: sign-in -> all %d chats listed %.0f ms; the last of %d titles in at %.0f ms\n",
                options.chats, loaded->toListed, loaded->metadataReplies, loaded->toLastMetadata);
    std::printf(
        "history load: from the list of ids to the last title, UI thread's longest turn %.1f ms (CPU %.1f "
        "ms; %d over 16 ms), frame time p50 %.1f ms, p99 %.1f ms, max %.1f ms (from sign-in: longest turn "
        "%.1f ms, frame time max %.1f ms)\n",
        loaded->busyFromIds.longestTurn, loaded->busyFromIds.longestTurnCpu, loaded->busyFromIds.turnsOver16,
        percentile(loaded->framesFromIds.busy, 0.5), percentile(loaded->framesFromIds.busy, 0.99),
        maximum(loaded->framesFromIds.busy), loaded->busy.longestTurn, maximum(loaded->frames.busy));
    std::printf(
        "open from the history, the page's reaction (chats: %zu, answers held back %d ms): openChat() -> "
        "first frame, UI thread awake median %.1f ms, max %.1f ms (until that frame's sync median %.1f ms, "
        "max %.1f ms; wall median %.1f ms, max %.1f ms; the call itself median %.2f ms, max %.2f ms; "
        "longest turn max %.1f ms; %d frames with the messages already, expected 0)\n",
        reactions.size(), options.hold, median(reactionBusy), maximum(reactionBusy), median(reactionSynced),
        maximum(reactionSynced), median(reactionWall), maximum(reactionWall), median(reactionCall),
        maximum(reactionCall), maximum(reactionTurn), reactionsWithMessages);
    std::printf(
        "open from the history, the chat's own load (chats: %zu, as answered): openChat() -> its messages "
        "shown median %.0f ms, max %.0f ms (UI thread awake until the first frame median %.1f ms, max "
        "%.1f ms)\n",
        loads.size(), median(loadMessages), maximum(loadMessages), median(loadBusy), maximum(loadBusy));
    std::printf(
        "history reload, nothing changed: %d row changes in %zu reloads (expected 0); UI thread awake "
        "median %.1f ms, max %.1f ms; longest turn median %.1f ms, max %.1f ms (CPU median %.1f ms, max %.1f "
        "ms)\n",
        reloadRows, reloads.size(), median(reloadBusy), maximum(reloadBusy), median(reloadTurn),
        maximum(reloadTurn), median(reloadTurnCpu), maximum(reloadTurnCpu));
    if (!scrolls.empty())
        std::printf(
            "flick %d rows top to bottom in 2 s: UI-thread frame time p50 %.1f ms, p95 %.1f ms, "
            "p99 %.1f ms, max %.1f ms; interval between swaps p50 %.1f ms, max %.1f ms (%zu frames)\n",
            loaded->rows, percentile(flickBusy, 0.5), percentile(flickBusy, 0.95),
            percentile(flickBusy, 0.99), maximum(flickBusy), percentile(flickInterval, 0.5),
            maximum(flickInterval), flickBusy.size());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "bench_chat: needs an X display, e.g.\n"
                     "  Xvfb :71 -screen 0 1920x1080x24 -nolisten tcp -noreset & DISPLAY=:71 bench_chat\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The chat's streaming, long-thread, memory and history benchmark."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(
        QStringLiteral("runs"),
        QStringLiteral("runs (a new long chat each; chats opened, reloads and flicks of the history)"),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption messagesOption(QStringLiteral("messages"),
                                            QStringLiteral("messages of the long chat"), QStringLiteral("n"),
                                            QStringLiteral("2000"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("stream rate, tokens/s"),
                                        QStringLiteral("tokens"), QStringLiteral("800"));
    const QCommandLineOption settleOption(QStringLiteral("settle"),
                                          QStringLiteral("ms to settle before memory is read"),
                                          QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption chatsOption(QStringLiteral("chats"), QStringLiteral("chats of the history"),
                                         QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption holdOption(
        QStringLiteral("hold"),
        QStringLiteral("ms the stand-in holds its answers back while a chat is opened "
                       "for the page's own reaction"),
        QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption casesOption(
        QStringLiteral("cases"),
        QStringLiteral("which cases: chat (1 to 3), history (4), answers (5), chats (6), comma-separated"),
        QStringLiteral("list"), QStringLiteral("chat,history"));
    const QCommandLineOption answersOption(QStringLiteral("answers"),
                                           QStringLiteral("long answers streamed into one chat (case 5)"),
                                           QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("chats of 200 messages opened and closed (case 6)"),
                                        QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption standinOption(
        QStringLiteral("standin"), QStringLiteral("the stand-in services program"), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    parser.addOptions({runsOption, messagesOption, rateOption, settleOption, chatsOption, holdOption,
                       casesOption, answersOption, openOption, standinOption});
    parser.process(app);
    Options options;
    options.runs = std::max(1, parser.value(runsOption).toInt());
    options.messages = std::max(1, parser.value(messagesOption).toInt());
    options.rate = std::max(1.0, parser.value(rateOption).toDouble());
    options.settle = std::max(0, parser.value(settleOption).toInt());
    options.chats = std::max(1, parser.value(chatsOption).toInt());
    options.hold = std::max(0, parser.value(holdOption).toInt());
    options.standin = parser.value(standinOption);
    options.answers = std::max(2, parser.value(answersOption).toInt());
    options.open = std::max(1, parser.value(openOption).toInt());
    const QStringList cases = parser.value(casesOption).split(u',', Qt::SkipEmptyParts);

    options.idleHooked = hookIdleTime();
    if (!options.idleHooked)
        std::fprintf(stderr,
                     "bench_chat: the event dispatcher is not GLib's; frame times count idle time too\n");
    registerPageModules();

    if (cases.contains(QStringLiteral("chat"))) {
        if (const int status = chatCases(options); status != 0)
            return status;
    }
    if (cases.contains(QStringLiteral("history"))) {
        if (const int status = historyCase(options); status != 0)
            return status;
    }
    if (cases.contains(QStringLiteral("answers")) || cases.contains(QStringLiteral("chats")))
        return memoryCases(options, cases.contains(QStringLiteral("answers")), cases.contains(QStringLiteral("chats")));
    return 0;
}
