#include "driver.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "chatstate.h"
#include "conversationsprovider.h"
#include "json.h"
#include "pagehost.h"
#include "servicehost.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QImage>
#include <QNetworkReply>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace zorv::reliability {

using namespace std::chrono_literals;
using standin::Faults;

namespace {

// The chances of a cut at each place in the faulty rounds: a conversation of the script sends
// about 1,000 frames over ten runs, so a round makes 30 to 40 cuts.
constexpr double frameCutChance = 0.03;
constexpr double replayCutChance = 0.25;
constexpr double terminalCutChance = 0.35;
// A chat is at rest when it is idle and has not changed for this long (the title and the tree
// still come after the last run ends).
constexpr qint64 quietMs = 300;
constexpr int stepLimitMs = 120'000;
// Restarts come after this many changes of the stand-in's chats (run events) in a run, at most.
constexpr int restartLatestChange = 30;
constexpr int restartLongestDownMs = 400;
constexpr int keptWarnings = 12;

const QString email = QStringLiteral("fiable@zorv.es");
const QString password = QStringLiteral("secreto1");

QStringList g_warnings;
bool g_printWarnings = false;
QtMessageHandler g_previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (type == QtFatalMsg || g_printWarnings) {
        g_previousHandler(type, context, message);
        if (type == QtFatalMsg)
            return;
    }
    g_warnings << message;
    if (g_warnings.size() > keptWarnings)
        g_warnings.removeFirst();
}

// A small picture as the composer hands it over: a JPEG data URL.
ImageAttachment makePicture()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 48);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 180, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(255, 240, 120));
    painter.drawEllipse(QPoint(44, 18), 8, 8);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return {QStringLiteral("att-reliability-1"), QStringLiteral("atardecer.jpg"),
            QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64())};
}

// The rows a later step builds on: without the run error and the queue at the end.
Rows lasting(Rows rows)
{
    while (!rows.isEmpty()
           && (rows.last().kind == Row::Kind::Error || rows.last().kind == Row::Kind::Queued || rows.last().kind == Row::Kind::NotSent))
        rows.removeLast();
    return rows;
}

Rows ofKinds(const Rows &rows, std::initializer_list<Row::Kind> kinds)
{
    Rows kept;
    for (const Row &row : rows) {
        if (std::find(kinds.begin(), kinds.end(), row.kind) != kinds.end())
            kept << row;
    }
    return kept;
}

QStringList indented(const QStringList &lines, const QString &by = QStringLiteral("    "))
{
    QStringList out;
    for (const QString &line : lines)
        out << by + line;
    return out;
}

} // namespace

Driver::Driver(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_roundSeeds(options.seed), m_restartDraws(options.seed ^ 0x5eedULL),
      m_service(std::make_unique<ServiceHost>()), m_picture(makePicture())
{
    m_clock.start();
    const QList<Step> script = conversationScript();
    for (int i = 0; i < script.size(); ++i) {
        if (m_options.without.contains(i + 1))
            continue;
        Step step = script[i];
        // The step whose whole answer a stopped one must begin may be left out: then only the
        // stopped step's rows are checked.
        if (step.wholeAnswerOf >= 0)
            step.wholeAnswerOf = m_options.without.contains(step.wholeAnswerOf + 1)
                ? -1 : step.wholeAnswerOf - int(std::count_if(m_options.without.begin(), m_options.without.end(),
                                                               [&](int left) { return left <= step.wholeAnswerOf; }));
        m_script << step;
    }
}

Driver::~Driver()
{
    m_page.reset();
    if (m_client)
        m_client->shutDown();
}

void Driver::print(const QString &line)
{
    std::fprintf(stdout, "[zorv] %s\n", qPrintable(line));
    std::fflush(stdout);
}

void Driver::keepWarnings(bool printThem)
{
    g_printWarnings = printThem;
    g_previousHandler = qInstallMessageHandler(keepMessage);
}

// ---- The rounds -------------------------------------------------------------------------

QCoro::Task<int> Driver::run()
{
    if (!co_await setUp())
        co_return 1;
    print(QStringLiteral("seed %1: the clean conversation first").arg(m_options.seed));
    m_clean = true;
    const Round clean = co_await playRound(0);
    if (!judgeClean(clean))
        co_return 1;
    for (const StepOutcome &step : clean.steps) {
        const Rows &rows = step.rows;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (rows[i] == rows[i - 1])
                m_allowedRepeats.insert(rows[i].text);
        }
    }

    m_clean = false;
    const Faults &faults = m_service->faults();
    int rounds = 0;
    int fruitless = 0;
    while (!done() && m_faults < m_options.maxFaults && m_fatal.isEmpty()) {
        const int number = ++rounds;
        const quint64 cutSeed = m_roundSeeds();
        setCutSeed(cutSeed);
        const int cutsBefore = faults.cutCount();
        const int restartsBefore = m_restartsDone;
        const int faultsBefore = m_faults;
        QElapsedTimer took;
        took.start();
        const Round round = co_await playRound(number);
        judge(number, clean, round);
        if (!round.broken.isEmpty()) {
            print(QStringLiteral("round %1 could not go on: %2").arg(number).arg(round.broken));
            if (m_faults == faultsBefore)
                ++m_faults; // a round that cannot finish is a fault in itself
        }
        const int made = faults.cutCount() - cutsBefore;
        print(QStringLiteral("round %1 (cut seed %2): %3 cuts, %4 of %5 in all%6, %7 s: %8")
                  .arg(number).arg(cutSeed).arg(made).arg(faults.cutCount()).arg(m_options.cuts)
                  .arg(m_restartsDone > restartsBefore ? QStringLiteral(", a restart") : QString())
                  .arg(double(took.elapsed()) / 1000, 0, 'f', 1)
                  .arg(m_faults == faultsBefore ? QStringLiteral("as the clean one")
                                                : QStringLiteral("%1 faulty steps").arg(m_faults - faultsBefore)));
        fruitless = made == 0 && m_restartsDone == restartsBefore ? fruitless + 1 : 0;
        if (fruitless == 3)
            m_fatal = QStringLiteral("three rounds in a row made no cut");
    }
    setCutSeed(0);
    if (!m_fatal.isEmpty())
        print(QStringLiteral("FAULT: %1").arg(m_fatal));
    print(QStringLiteral("seed %1: %2 rounds, %3 cuts (%4 after a frame, %5 inside a replay, %6 after the end), "
                         "%7 restarts, %8 faulty steps")
              .arg(m_options.seed).arg(rounds).arg(faults.cutCount())
              .arg(faults.cutCount(Faults::CutPlace::Frame)).arg(faults.cutCount(Faults::CutPlace::Replay))
              .arg(faults.cutCount(Faults::CutPlace::Terminal)).arg(m_restartsDone).arg(m_faults));
    co_return m_faults == 0 && m_fatal.isEmpty() ? 0 : 1;
}

bool Driver::done() const
{
    return m_service->faults().cutCount() >= m_options.cuts && m_restartsDone >= m_options.restarts;
}

QCoro::Task<bool> Driver::setUp()
{
    if (!m_service->start()) {
        print(QStringLiteral("FAULT: the stand-in agent service could not listen"));
        co_return false;
    }
    connect(m_service.get(), &ServiceHost::changed, this, &Driver::serviceChanged);
    connect(&m_service->faults(), &Faults::cutMade, this, [this](Faults::CutPlace place, const QString &runId, qint64 seq) {
        if (m_inStep)
            m_current.cuts << QStringLiteral("%1@%2 (%3)").arg(Faults::cutPlaceName(place)).arg(seq).arg(runId);
    });
    m_client = std::make_unique<AgentServiceClient>(m_service->url(), &m_network);
    try {
        co_await m_client->signUp(email, password);
        QNetworkRequest verify(QUrl(m_service->url().toString() + QStringLiteral("/_standin/verify")));
        const QByteArray nothing;
        QNetworkReply *reply = co_await m_network.post(verify, nothing);
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("the verification was refused");
    } catch (const std::exception &error) {
        print(QStringLiteral("FAULT: could not sign up on the stand-in: %1").arg(QString::fromUtf8(error.what())));
        co_return false;
    }

    m_page = std::make_unique<PageHost>(m_service->url());
    ConversationsProvider *chats = m_page->chats();
    connect(chats, &ConversationsProvider::chatChanged, this, &Driver::chatChanged);
    connect(chats, &ConversationsProvider::runningChanged, this, &Driver::followRunning);
    m_page->start();
    const std::function<bool()> signedIn = [this] {
        return m_page->chats()->connected() && !m_page->chats()->activeChatId().isEmpty() && m_page->agents().hasCurrentAgent();
    };
    const bool ready = co_await until(signedIn, 15000);
    if (!ready)
        print(QStringLiteral("FAULT: the page did not sign in and open a chat"));
    co_return ready;
}

QCoro::Task<Driver::Round> Driver::playRound(int number)
{
    Round round;
    m_chatId.clear();
    ConversationsProvider *chats = m_page->chats();
    const QString chatId = co_await chats->newChat();
    if (chatId.isEmpty()) {
        round.broken = QStringLiteral("no new chat could be made");
        co_return round;
    }
    const std::function<bool()> active = [chats, chatId] { return chats->activeChatId() == chatId; };
    if (!co_await until(active, 5000)) {
        round.broken = QStringLiteral("the new chat did not become the active one");
        co_return round;
    }
    m_chatId = chatId;
    m_wasRunning = chats->isRunning(chatId);
    m_followedRun.clear();
    if (m_options.verbose)
        print(QStringLiteral("round %1 in %2").arg(number).arg(chatId));
    for (const Step &step : std::as_const(m_script)) {
        const bool settled = co_await playStep(step);
        round.steps << m_current;
        if (m_options.verbose)
            print(QStringLiteral("  %1: %2 cuts%3, %4 ms%5").arg(step.name).arg(m_current.cuts.size())
                      .arg(m_current.restarted ? QStringLiteral(", restarted") : QString()).arg(m_current.ms)
                      .arg(m_current.notes.isEmpty() ? QString() : u"; "_qs + m_current.notes.join(u"; "_qs)));
        if (!settled) {
            round.broken = QStringLiteral("the chat did not come to rest after \"%1\"").arg(step.name);
            break;
        }
        if (!m_clean && done())
            break; // the steps played so far are judged like a whole round
    }
    co_return round;
}

QCoro::Task<bool> Driver::playStep(Step step)
{
    ConversationsProvider *chats = m_page->chats();
    m_current = {};
    g_warnings.clear();
    m_wasRunning = chats->isRunning(m_chatId);
    const int ticksBefore = chats->finishedTick();
    QElapsedTimer took;
    took.start();
    m_knownIssues.clear();
    if (const ChatState *chat = chats->chat(m_chatId)) {
        for (const auto &[key, what] : momentIssues(*chat, visibleRows(*chat, m_page->store())))
            m_knownIssues.insert(key);
    }
    m_inStep = true;
    armRestartIfDue();

    co_await act(step);
    bool settled = co_await settle();
    if (!settled && m_current.restarted && !m_restarting && m_fatal.isEmpty()) {
        // What a user would do: open the chat again from the history.
        m_current.problems << QStringLiteral("the chat did not come back idle within %1 s of the restart")
                                  .arg(m_options.restartWaitMs / 1000);
        m_current.notes << QStringLiteral("opened the chat again, as from the history");
        co_await chats->openChat(m_chatId);
        m_restartedAt = m_clock.elapsed();
        settled = co_await settle();
        m_current.notes << (settled ? QStringLiteral("opening it again brought it back")
                                    : QStringLiteral("opening it again did not bring it back"));
    }
    if (settled && m_current.restarted) {
        // A message the service could not take while it was down waits with a retry: the user
        // presses it.
        const QStringList unsent = unsentItems();
        for (const QString &item : unsent) {
            const ChatState *chat = chats->chat(m_chatId);
            if (!chat)
                break;
            const auto found = std::find_if(chat->pending.begin(), chat->pending.end(),
                                            [&](const QueuedItem &candidate) { return candidate.id == item; });
            if (found == chat->pending.end())
                continue;
            const QueuedItem queued = *found;
            const bool shown = std::any_of(chat->messages.begin(), chat->messages.end(), [&](const boost::json::object &message) {
                return entry::role(message) == u"human" && entry::text(message) == queued.text;
            });
            m_current.notes << QStringLiteral("retried \"%1\", which waited as not sent (%2)%3")
                                   .arg(queued.text, queued.error,
                                        shown ? QStringLiteral(" while the thread already showed it") : QString());
            ++m_current.retries;
            co_await chats->retryPending(item);
            settled = co_await settle();
        }
    }
    if (!settled && m_current.problems.isEmpty())
        m_current.problems << QStringLiteral("the chat did not come to rest within %1 s").arg(stepLimitMs / 1000);
    m_restartArmed = false;
    m_current.ticks = chats->finishedTick() - ticksBefore;
    if (const ChatState *chat = chats->chat(m_chatId))
        m_current.rows = visibleRows(*chat, m_page->store());
    if (settled)
        m_current.serviceDiff = co_await compareWithService();
    m_current.ms = took.elapsed();
    m_current.warnings = g_warnings;
    m_inStep = false;
    co_return settled;
}

QCoro::Task<> Driver::act(Step step)
{
    ConversationsProvider *chats = m_page->chats();
    // Every argument of an awaited call is a named value: GCC 12 may destroy a temporary there twice.
    const ImageAttachments none;
    const std::function<bool()> answering = [this] { return answerShows(); };
    switch (step.kind) {
    case Step::Kind::Send: {
        ImageAttachments pictures;
        if (step.picture)
            pictures << m_picture;
        const QString text = step.texts.value(0);
        co_await chats->send(text, pictures);
        break;
    }
    case Step::Kind::InARow: {
        std::vector<QCoro::Task<>> sends;
        for (const QString &text : std::as_const(step.texts))
            sends.push_back(chats->send(text, none));
        for (QCoro::Task<> &send : sends)
            co_await std::move(send);
        break;
    }
    case Step::Kind::QueueAndSteer: {
        const QString first = step.texts.value(0);
        const QString queued = step.texts.value(1);
        co_await chats->send(first, none);
        if (!co_await until(answering, 20000))
            m_current.notes << QStringLiteral("the answer never began to show");
        co_await chats->send(queued, none);
        const QString item = queuedItem(queued);
        if (item.isEmpty()) {
            m_current.notes << QStringLiteral("the second message was not queued: the chat was idle again");
            break;
        }
        co_await chats->steerPending(item);
        break;
    }
    case Step::Kind::Stop: {
        const QString text = step.texts.value(0);
        co_await chats->send(text, none);
        if (!co_await until(answering, 20000))
            m_current.notes << QStringLiteral("the answer never began to show");
        co_await chats->stop();
        break;
    }
    }
}

QCoro::Task<bool> Driver::settle()
{
    const qint64 began = m_clock.elapsed();
    while (m_fatal.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        const qint64 limit = m_current.restarted && !m_restarting
            ? std::min<qint64>(began + stepLimitMs, m_restartedAt + m_options.restartWaitMs)
            : began + stepLimitMs;
        if (now > limit)
            break;
        if (!m_restarting && !m_page->chats()->isRunning(m_chatId) && now - m_lastChange >= quietMs)
            co_return true;
        co_await QCoro::sleepFor(10ms);
    }
    co_return false;
}

QCoro::Task<bool> Driver::until(std::function<bool()> condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            co_return false;
        co_await QCoro::sleepFor(5ms);
    }
    co_return true;
}

// The page's messages against the service's branch, once the chat is at rest. A reload may still
// be on its way: they get a few chances to agree.
QCoro::Task<QStringList> Driver::compareWithService()
{
    QStringList differences;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(500ms);
        const ChatState *chat = m_page->chats()->chat(m_chatId);
        if (!chat)
            co_return QStringList{QStringLiteral("the page has no state for the chat")};
        const std::optional<QString> branch = chat->branchId;
        QStringList page;
        for (const boost::json::object &item : chat->messages)
            page << entryLine(item);
        QStringList service;
        try {
            const boost::json::value reply = co_await m_client->chatMessages(m_chatId, branch);
            if (const auto *messages = json::member(reply, "messages"); messages && messages->is_array()) {
                for (const auto &item : messages->get_array()) {
                    if (item.is_object())
                        service << entryLine(item.get_object());
                }
            }
        } catch (const std::exception &error) {
            differences = {QStringLiteral("the service's messages could not be read: %1").arg(QString::fromUtf8(error.what()))};
            continue;
        }
        if (page == service)
            co_return QStringList{};
        differences = diff(service, page);
    }
    co_return differences;
}

// ---- Restarts ---------------------------------------------------------------------------

void Driver::armRestartIfDue()
{
    if (m_clean || m_restartArmed || m_restartsDone >= m_options.restarts)
        return;
    // Restart number n comes once the stand-in has cut n / (restarts + 1) of the cuts.
    const qint64 due = qint64(m_restartsDone + 1) * m_options.cuts / (m_options.restarts + 1);
    if (m_service->faults().cutCount() < due)
        return;
    m_restartArmed = true;
    m_changesSinceArmed = 0;
    m_restartAfter = std::uniform_int_distribution<int>(1, restartLatestChange)(m_restartDraws);
}

void Driver::serviceChanged()
{
    // Mid-run: the run's answer shows on the page and the stand-in goes on publishing.
    if (!m_restartArmed || m_restarting || !m_inStep || !runShows())
        return;
    if (++m_changesSinceArmed < m_restartAfter)
        return;
    m_restartArmed = false;
    m_restarting = true; // from now: the step waits for the service to be back
    // Not from inside the stand-in's own signal.
    QTimer::singleShot(0, this, [this] { restartService(); });
}

QCoro::Task<> Driver::restartService()
{
    QPointer<Driver> self(this);
    const int downMs = std::uniform_int_distribution<int>(0, restartLongestDownMs)(m_restartDraws);
    m_current.restarted = true;
    m_current.notes << QStringLiteral("the service restarted after %1 run events, down for %2 ms").arg(m_restartAfter).arg(downMs);
    ++m_restartsDone;
    m_service->stop();
    co_await QCoro::sleepFor(std::chrono::milliseconds(downMs));
    if (!self)
        co_return;
    if (!m_service->startAgain())
        m_fatal = QStringLiteral("the stand-in could not listen on its port again after a restart");
    m_restartedAt = m_clock.elapsed();
    m_restarting = false;
}

void Driver::setCutSeed(quint64 seed)
{
    Faults &faults = m_service->faults();
    faults.setCutSeed(seed);
    const bool on = seed != 0;
    faults.setCutChance(Faults::CutPlace::Frame, on ? frameCutChance : 0);
    faults.setCutChance(Faults::CutPlace::Replay, on ? replayCutChance : 0);
    faults.setCutChance(Faults::CutPlace::Terminal, on ? terminalCutChance : 0);
}

// ---- Watching the chat ------------------------------------------------------------------

void Driver::chatChanged(const QString &chatId)
{
    if (chatId != m_chatId || m_chatId.isEmpty())
        return;
    m_lastChange = m_clock.elapsed();
    followRunning();
    if (m_inStep)
        checkMoment();
}

void Driver::followRunning()
{
    if (m_chatId.isEmpty())
        return;
    // Each run is followed once: from the moment the chat runs it until its end, never again.
    const ChatState *chat = m_page->chats()->chat(m_chatId);
    const QString following = chat && chat->run.phase() == ChatRun::Phase::Running ? chat->run.id().value_or(QString()) : QString();
    if (following != m_followedRun) {
        if (!m_followedRun.isEmpty())
            m_endedRuns.insert(m_followedRun);
        if (!following.isEmpty() && m_inStep) {
            if (m_endedRuns.contains(following))
                m_current.problems << QStringLiteral("the chat follows %1 again after its end").arg(following);
            else
                m_current.runs << following;
        }
        m_followedRun = following;
    }
    const bool running = m_page->chats()->isRunning(m_chatId);
    if (running == m_wasRunning)
        return;
    m_wasRunning = running;
    m_lastChange = m_clock.elapsed();
    if (!m_inStep)
        return;
    if (running)
        ++m_current.runsBegun;
    else
        ++m_current.runsEnded;
}

QList<std::pair<QString, QString>> Driver::momentIssues(const ChatState &chat, const Rows &rows) const
{
    QList<std::pair<QString, QString>> issues;
    QSet<QString> ids;
    for (const boost::json::object &item : chat.messages) {
        const QString id = entry::id(item);
        if (!id.isEmpty() && ids.contains(id))
            issues.push_back({u"message "_qs + id, QStringLiteral("the message %1 is in the chat's list twice").arg(id)});
        ids.insert(id);
    }
    if (chat.streamingIds.size() > 1)
        issues.push_back({u"streaming"_qs, QStringLiteral("%1 messages stream at once").arg(chat.streamingIds.size())});
    QSet<QString> rowIds;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (!row.id.isEmpty() && rowIds.contains(row.id))
            issues.push_back({u"row "_qs + row.id, QStringLiteral("the row %1 is shown twice").arg(row.id)});
        rowIds.insert(row.id);
        if (m_clean || i == 0 || row.text.isEmpty() || !(row == rows[i - 1]) || m_allowedRepeats.contains(row.text))
            continue;
        if (row.kind == Row::Kind::Agent || row.kind == Row::Kind::You)
            issues.push_back({u"repeat "_qs + rows[i - 1].id + u' ' + row.id,
                              QStringLiteral("two rows one after the other show the same text (\"%1\")").arg(describe(row))});
    }
    return issues;
}

void Driver::checkMoment()
{
    const ChatState *chat = m_page->chats()->chat(m_chatId);
    if (!chat)
        return;
    const Rows rows = visibleRows(*chat, m_page->store());
    for (const auto &[key, what] : momentIssues(*chat, rows)) {
        // What an earlier step left is reported there.
        if (!m_knownIssues.contains(key)) {
            momentFault(what, rows);
            return;
        }
    }
}

void Driver::momentFault(const QString &what, const Rows &rows)
{
    if (!m_current.moments.isEmpty())
        return; // the first is enough; the rest usually follow from it
    m_current.moments << what;
    QStringList shown;
    for (const Row &row : rows.mid(std::max<qsizetype>(0, rows.size() - 12)))
        shown << describe(row);
    m_current.moments << QStringLiteral("the chat's last rows at that moment:") << indented(shown);
}

bool Driver::answerShows() const
{
    const ChatState *chat = m_page->chats()->chat(m_chatId);
    return chat && (!chat->streamingIds.isEmpty() || (!chat->messages.isEmpty() && entry::role(chat->messages.last()) == u"ai"));
}

bool Driver::runShows() const
{
    const ChatState *chat = m_page->chats()->chat(m_chatId);
    if (!chat || !m_page->chats()->isRunning(m_chatId))
        return false;
    return !chat->streamingIds.isEmpty() || (!chat->messages.isEmpty() && entry::role(chat->messages.last()) != u"human");
}

QStringList Driver::unsentItems() const
{
    QStringList items;
    if (const ChatState *chat = m_page->chats()->chat(m_chatId)) {
        for (const QueuedItem &item : chat->pending) {
            if (item.status == QueuedItem::Status::Failed)
                items << item.id;
        }
    }
    return items;
}

QString Driver::queuedItem(const QString &text) const
{
    const ChatState *chat = m_page->chats()->chat(m_chatId);
    if (!chat)
        return {};
    for (const QueuedItem &item : chat->pending) {
        if (item.text == text)
            return item.id;
    }
    return {};
}

// ---- Judging ----------------------------------------------------------------------------

Rows Driver::segment(const Round &round, int step) const
{
    const Rows &rows = round.steps.at(step).rows;
    const qsizetype before = step > 0 ? lasting(round.steps.at(step - 1).rows).size() : 0;
    return rows.mid(before);
}

QString Driver::wholeAnswer(const Round &clean, int step) const
{
    const int of = m_script.at(step).wholeAnswerOf;
    if (of < 0 || of >= clean.steps.size())
        return {};
    for (const Row &row : segment(clean, of)) {
        if (row.kind == Row::Kind::Agent)
            return row.text;
    }
    return {};
}

namespace {

// A stopped answer says something, and what it says begins the whole answer (when there is one to
// hold it against).
bool beginsWhole(const QString &stopped, const QString &whole)
{
    return !stopped.isEmpty() && (whole.isEmpty() || whole.startsWith(stopped));
}

// A stopped answer: the same rows, but the agent's text may end anywhere in the whole answer.
bool stoppedAlike(const Rows &expected, const Rows &actual, const QString &whole)
{
    if (expected.size() != actual.size())
        return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i].kind != actual[i].kind)
            return false;
        if (actual[i].kind == Row::Kind::Agent ? !beginsWhole(actual[i].text, whole)
                                               : !(expected[i] == actual[i]))
            return false;
    }
    return true;
}

} // namespace

bool Driver::judgeClean(const Round &clean)
{
    const int before = m_faults;
    for (int i = 0; i < clean.steps.size(); ++i) {
        const Step &step = m_script.at(i);
        const StepOutcome &outcome = clean.steps.at(i);
        const Rows rows = segment(clean, i);
        QStringList problems;
        if (shape(rows) != step.rows)
            problems << QStringLiteral("the step should add the rows %1 and added %2").arg(step.rows, shape(rows));
        QStringList sent;
        for (const Row &row : ofKinds(rows, {Row::Kind::You}))
            sent << row.text;
        if (sent != step.texts)
            problems << QStringLiteral("the user's messages should read \"%1\" and read \"%2\"")
                            .arg(step.texts.join(u"\", \""_qs), sent.join(u"\", \""_qs));
        if (outcome.runs.size() != step.runs)
            problems << QStringLiteral("the step should take %1 runs and took %2").arg(step.runs).arg(outcome.runs.size());
        if (outcome.ticks != 1)
            problems << QStringLiteral("the chat should come to rest once and was counted as finished %1 times").arg(outcome.ticks);
        if (step.kind == Step::Kind::Stop) {
            const QString whole = wholeAnswer(clean, i);
            const Rows agent = ofKinds(rows, {Row::Kind::Agent});
            if (agent.size() != 1 || !beginsWhole(agent[0].text, whole))
                problems << QStringLiteral("the stopped answer should be the beginning of the whole one");
        }
        problems << outcome.problems << outcome.moments;
        if (!outcome.serviceDiff.isEmpty())
            problems << QStringLiteral("the page's messages are not the service's (- the service, + the page):")
                     << indented(outcome.serviceDiff);
        if (!problems.isEmpty())
            report(0, i, problems, {}, rows, outcome);
    }
    if (!clean.broken.isEmpty()) {
        print(QStringLiteral("FAULT (seed %1, the clean round): %2").arg(m_options.seed).arg(clean.broken));
        ++m_faults;
    }
    if (m_faults > before) {
        print(QStringLiteral("the clean conversation is not as it should be: the faulty ones cannot be compared with it"));
        return false;
    }
    return true;
}

void Driver::judge(int number, const Round &clean, const Round &round)
{
    for (int i = 0; i < round.steps.size(); ++i) {
        const Step &step = m_script.at(i);
        const StepOutcome &mine = round.steps.at(i);
        const StepOutcome &theirs = clean.steps.at(i);
        QStringList problems;
        // What the earlier steps left stays as it was.
        const Rows earlier = i > 0 ? lasting(round.steps.at(i - 1).rows) : Rows{};
        if (mine.rows.mid(0, earlier.size()) != earlier)
            problems << QStringLiteral("rows that earlier steps left changed or went:")
                     << indented(diff(earlier, mine.rows.mid(0, earlier.size())));
        const Rows expected = segment(clean, i);
        const Rows actual = segment(round, i);
        bool alike = false;
        if (mine.restarted) {
            // The run that the restart took away may have left any part of its answer, but the
            // user's messages are all there and nothing waits in the queue.
            const Rows yours = ofKinds(expected, {Row::Kind::You, Row::Kind::YourImages});
            alike = ofKinds(actual, {Row::Kind::You, Row::Kind::YourImages}) == yours
                && ofKinds(actual, {Row::Kind::Queued, Row::Kind::NotSent}).isEmpty();
            if (!alike)
                problems << QStringLiteral("after the restart, the user's messages are not all in the chat, or some still wait");
            if (mine.runsBegun != mine.runsEnded || mine.ticks > 1 + mine.retries)
                problems << QStringLiteral("after the restart the chat began %1 runs, ended %2 and counted %3 as finished")
                                .arg(mine.runsBegun).arg(mine.runsEnded).arg(mine.ticks);
        } else {
            alike = step.kind == Step::Kind::Stop ? stoppedAlike(expected, actual, wholeAnswer(clean, i)) : expected == actual;
            if (!alike)
                problems << QStringLiteral("the chat does not look as it did in the clean conversation");
            if (mine.ticks != theirs.ticks)
                problems << QStringLiteral("the runs' end was counted %1 times (the clean conversation: %2)").arg(mine.ticks).arg(theirs.ticks);
            if (mine.runs.size() != theirs.runs.size())
                problems << QStringLiteral("the chat followed %1 runs (%2; the clean conversation: %3)")
                                .arg(mine.runs.size()).arg(mine.runs.join(u", "_qs)).arg(theirs.runs.size());
            if (mine.runsBegun != theirs.runsBegun || mine.runsEnded != theirs.runsEnded)
                problems << QStringLiteral("the chat began running %1 times and stopped %2 times (the clean conversation: %3 and %4)")
                                .arg(mine.runsBegun).arg(mine.runsEnded).arg(theirs.runsBegun).arg(theirs.runsEnded);
        }
        if (!mine.serviceDiff.isEmpty())
            problems << QStringLiteral("the page's messages are not the service's (- the service, + the page):")
                     << indented(mine.serviceDiff);
        problems << mine.problems << mine.moments;
        if (!problems.isEmpty())
            report(number, i, problems, alike ? Rows{} : expected, actual, mine);
    }
}

void Driver::report(int number, int step, const QStringList &problems, const Rows &expected, const Rows &actual,
                    const StepOutcome &outcome)
{
    ++m_faults;
    const QString round = number == 0 ? QStringLiteral("the clean round") : QStringLiteral("round %1").arg(number);
    print(QStringLiteral("FAULT (seed %1, %2, step %3 \"%4\"): %5")
              .arg(m_options.seed).arg(round).arg(step + 1).arg(m_script.at(step).name).arg(problems.value(0)));
    for (const QString &line : problems.mid(1))
        print(u"  "_qs + line);
    if (!outcome.cuts.isEmpty())
        print(u"  cuts in this step: "_qs + outcome.cuts.join(u", "_qs));
    for (const QString &note : outcome.notes)
        print(u"  "_qs + note);
    if (!expected.isEmpty() || number == 0) {
        print(number == 0 ? QStringLiteral("  what the user sees of this step:")
                          : QStringLiteral("  what the user sees of this step, the clean conversation (-) against this one (+):"));
        for (const QString &line : diff(expected, actual))
            print(u"    "_qs + line);
    }
    if (!outcome.warnings.isEmpty()) {
        print(QStringLiteral("  the page's last warnings:"));
        for (const QString &line : outcome.warnings)
            print(u"    "_qs + line);
    }
}

} // namespace zorv::reliability
