// An hour of use: the desktop host with its two real windows (as the zorv program runs it) under an
// X display, against the stand-in services, driven as a user would: a message every --every
// seconds asking for a long answer (tables, code), typed into the composer and sent with Enter; a
// new chat every --chat-every messages through the sidebar's button, the chat before the previous
// one deleted; the overlay collapsed and summoned through the widget now and then. The process's
// PSS is read every --sample seconds.
//
// Passes (exit 0) when the PSS of the last 5 minutes is less than 3 % over that of minutes 10 to 15
// (both scaled to --minutes when it is not 60) and every message sent was answered.
//
//   DISPLAY=:71 build/bench/bench_soak [--minutes 60] [--every 20] [--chat-every 20] [--sample 30]
//   QT_QUICK_BACKEND=software DISPLAY=:71 build/bench/bench_soak --minutes 10
#include "benchsupport.h"
#include "chatviewmodel.h"
#include "conversationsession.h"
#include "conversationsprovider.h"
#include "hostapplication.h"
#include "page.h"
#include "qthostwindow.h"
#include "testprocess.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace zorv;

namespace {

long pssKb()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file has no size: read it whole rather than asking for its end.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void say(const QString &line)
{
    std::printf("[zorv] soak: %s\n", qPrintable(line));
    std::fflush(stdout);
}

bool click(QQuickView *view, QQuickItem *item)
{
    if (!view || !item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

struct Sample {
    double minute = 0;
    long pss = 0;
};

// The mean PSS of the samples in [from, to) minutes; -1 without any.
double meanPss(const std::vector<Sample> &samples, double from, double to)
{
    double sum = 0;
    int count = 0;
    for (const Sample &sample : samples) {
        if (sample.minute >= from && sample.minute < to) {
            sum += double(sample.pss);
            ++count;
        }
    }
    return count ? sum / count : -1;
}

class Soak {
public:
    struct Options {
        double minutes = 60;
        int everySeconds = 20;
        int chatEvery = 20;
        int sampleSeconds = 30;
        int collapseEvery = 7; // messages
        double rate = 800;
        QString standin;
        QString prompt = QStringLiteral("largo");
    };

    explicit Soak(Options options) : m_options(std::move(options)) {}

    ~Soak()
    {
        m_host.reset();
        if (m_standin.state() != QProcess::NotRunning) {
            m_standin.kill();
            m_standin.waitForFinished();
        }
    }

    int run()
    {
        if (!start())
            return 2;
        QElapsedTimer clock;
        clock.start();
        const qint64 total = qint64(m_options.minutes * 60'000);
        qint64 nextSample = 0;
        qint64 nextMessage = 2000;
        while (clock.elapsed() < total) {
            if (clock.elapsed() >= nextSample) {
                m_samples.push_back({double(clock.elapsed()) / 60'000, pssKb()});
                say(QStringLiteral("%1 min: PSS %2 MB; %3 sent, %4 answered, %5 chats made, %6 deleted, %7 "
                                   "collapses")
                        .arg(m_samples.back().minute, 0, 'f', 1)
                        .arg(double(m_samples.back().pss) / 1024, 0, 'f', 1)
                        .arg(m_sent)
                        .arg(m_answered)
                        .arg(m_chatsMade)
                        .arg(m_deleted)
                        .arg(m_collapses));
                nextSample += m_options.sampleSeconds * 1000;
            }
            if (clock.elapsed() >= nextMessage) {
                if (!step())
                    return 1;
                nextMessage += m_options.everySeconds * 1000;
            }
            bench::wait(200);
        }
        return judge();
    }

private:
    bool start()
    {
        if (!m_data.isValid())
            return false;
        const quint16 agentPort = bench::freePort();
        const quint16 toolsPort = bench::freePort();
        const quint16 launcherPort = bench::freePort();
        const quint16 controlPort = bench::freePort();
        dieWithTest(m_standin);
        m_standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_standin.start(m_options.standin,
                        {QStringLiteral("--agent-port"), QString::number(agentPort), QStringLiteral("--tools-port"),
                         QString::number(toolsPort), QStringLiteral("--launcher-port"),
                         QString::number(launcherPort), QStringLiteral("--zorv-port"), QString::number(controlPort),
                         QStringLiteral("--stream-rate"), QString::number(m_options.rate),
                         QStringLiteral("--data-dir"), m_data.filePath(QStringLiteral("standin"))});
        if (!m_standin.waitForReadyRead(30000)) {
            say(QStringLiteral("the stand-in (%1) did not start").arg(m_options.standin));
            return false;
        }
        const QString agent = QStringLiteral("http://127.0.0.1:%1").arg(agentPort);
        if (!bench::post(QUrl(agent + QStringLiteral("/cloud/signup?email=soak%40zorv.es&password=soak-secret"))) ||
            !bench::post(QUrl(agent + QStringLiteral("/_standin/verify")))) {
            say(QStringLiteral("no account in the stand-in"));
            return false;
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("user"))));
        qputenv("ZORV_AGENT_PORT", QByteArray::number(agentPort));
        qputenv("ZORV_TOOLS_PORT", QByteArray::number(toolsPort));
        qputenv("ZORV_LAUNCHER_PORT", QByteArray::number(launcherPort));
        qputenv("ZORV_FRONTEND_PORT", QByteArray::number(controlPort));
        m_host = std::make_unique<HostApplication>();
        m_host->start();
        if (!bench::waitFor([this] { return page() && emblem(); }, 30000)) {
            say(QStringLiteral("the windows did not open"));
            return false;
        }
        if (!summon())
            return false;
        if (!bench::waitFor([this] { return chats()->connected() && !chats()->activeChatId().isEmpty() &&
                                            bench::findShownItem(overlay()->contentItem(), QStringLiteral("composerField")); },
                            30000)) {
            say(QStringLiteral("not signed in with a chat to write to after 30 s"));
            return false;
        }
        m_chatIds << chats()->activeChatId();
        return true;
    }

    Page *page() const { return m_host ? m_host->page(QStringLiteral("overlay")) : nullptr; }
    QQuickView *view(const QString &label) const
    {
        auto *window = m_host ? qobject_cast<QtHostWindow *>(m_host->window(label)) : nullptr;
        return window ? window->view() : nullptr;
    }
    QQuickView *overlay() const { return view(QStringLiteral("overlay")); }
    QQuickView *emblem() const { return view(QStringLiteral("main")); }
    ConversationsProvider *chats() const { return page()->conversation()->chats(); }

    // A click on the widget: it spreads the overlay or collapses it.
    bool clickEmblem()
    {
        QQuickView *widget = emblem();
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        return true;
    }

    bool summon()
    {
        clickEmblem();
        if (!bench::waitFor([this] { return overlay()->isExposed() && bench::findShownItem(overlay()->contentItem(),
                                                                                QStringLiteral("appLayout")); },
                            30000)) {
            say(QStringLiteral("the overlay did not come up"));
            return false;
        }
        bench::wait(800); // its spreading plays out
        return true;
    }

    bool collapse()
    {
        // The user was typing in the overlay: it has the keyboard, so the widget's click collapses
        // it (one that is not in front would be brought back instead).
        overlay()->requestActivate();
        bench::waitFor([this] { return overlay()->isActive(); }, 3000);
        for (int click = 0; click < 3 && overlay()->isVisible(); ++click) {
            clickEmblem();
            bench::waitFor([this] { return !overlay()->isVisible(); }, 5000);
        }
        if (overlay()->isVisible()) {
            say(QStringLiteral("the overlay did not collapse"));
            return false;
        }
        ++m_collapses;
        return true;
    }

    // One message of the user; before it, now and then, a new chat or the overlay collapsed and
    // summoned again.
    bool step()
    {
        // The answer before has come in whole (a slow one is waited for, not queued behind).
        ChatViewModel *chat = page()->conversation()->view();
        if (!bench::waitFor([chat] { return !chat->working(); }, 120000)) {
            say(QStringLiteral("an answer did not end within 2 minutes"));
            return false;
        }
        if (m_sent > 0 && m_sent % m_options.collapseEvery == 0) {
            if (!collapse())
                return false;
            bench::wait(1500);
            if (!summon())
                return false;
        }
        if (m_sent > 0 && m_sent % m_options.chatEvery == 0 && !newChat())
            return false;
        QQuickItem *field = bench::findShownItem(overlay()->contentItem(), QStringLiteral("composerField"));
        if (!click(overlay(), field)) {
            say(QStringLiteral("no composer to type into"));
            return false;
        }
        const QString text = QStringLiteral("%1 %2").arg(m_options.prompt).arg(m_sent + 1);
        for (const QChar character : text)
            QTest::keyClick(overlay(), character.toLatin1());
        QTest::keyClick(overlay(), Qt::Key_Return);
        const int before = chat->items()->rowCount();
        if (!bench::waitFor([chat] { return chat->working(); }, 10000)) {
            say(QStringLiteral("message %1 did not start a run").arg(m_sent + 1));
            return false;
        }
        ++m_sent;
        if (!bench::waitFor([chat] { return !chat->working(); }, 120000)) {
            say(QStringLiteral("the answer to message %1 did not end").arg(m_sent));
            return false;
        }
        if (chat->items()->rowCount() > before)
            ++m_answered;
        return true;
    }

    // Through the sidebar's button; the chat before the previous one goes.
    bool newChat()
    {
        const QString before = chats()->activeChatId();
        QQuickItem *button = bench::findShownItem(overlay()->contentItem(), QStringLiteral("newChatButton"));
        if (!click(overlay(), button)) {
            say(QStringLiteral("no new-chat button"));
            return false;
        }
        if (!bench::waitFor([&] { return !chats()->activeChatId().isEmpty() && chats()->activeChatId() != before; },
                            20000)) {
            say(QStringLiteral("no new chat"));
            return false;
        }
        ++m_chatsMade;
        m_chatIds << chats()->activeChatId();
        while (m_chatIds.size() > 2) {
            page()->conversation()->deleteChat(m_chatIds.takeFirst());
            ++m_deleted;
        }
        bench::wait(1000);
        return true;
    }

    int judge() const
    {
        const double scale = m_options.minutes / 60;
        const double early = meanPss(m_samples, 10 * scale, 15 * scale);
        const double late = meanPss(m_samples, m_options.minutes - 5 * scale, m_options.minutes + 1);
        const double growth = early > 0 && late > 0 ? (late - early) / early * 100 : -1;
        const bool flat = early > 0 && late > 0 && growth < 3;
        const bool answered = m_sent > 0 && m_answered == m_sent;
        std::printf("\nsoak of %.0f min on the %s backend: %d messages sent, %d answered, %d chats made, %d deleted, "
                    "%d collapses\n",
                    m_options.minutes,
                    qEnvironmentVariable("QT_QUICK_BACKEND").isEmpty() ? "default"
                                                                       : qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")),
                    m_sent, m_answered, m_chatsMade, m_deleted, m_collapses);
        std::printf("PSS minutes %.1f-%.1f %.1f MB, last %.1f minutes %.1f MB: growth %+.2f %% (target < 3 %%): %s\n",
                    10 * scale, 15 * scale, early / 1024, 5 * scale, late / 1024, growth, flat ? "met" : "MISSED");
        std::printf("every message answered: %s\n", answered ? "yes" : "NO");
        std::fflush(stdout);
        return flat && answered ? 0 : 1;
    }

    Options m_options;
    QTemporaryDir m_data;
    QProcess m_standin;
    std::unique_ptr<HostApplication> m_host;
    QStringList m_chatIds; // the chats made, oldest first, not deleted yet
    std::vector<Sample> m_samples;
    int m_sent = 0;
    int m_answered = 0;
    int m_chatsMade = 0;
    int m_deleted = 0;
    int m_collapses = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_soak: needs an X display (Xvfb is fine)\n");
        return 2;
    }
    // As the zorv program runs its windows.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zorv used for an hour; its memory is read as it goes."));
    parser.addHelpOption();
    const QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("how long"), QStringLiteral("n"),
                                     QStringLiteral("60"));
    const QCommandLineOption every(QStringLiteral("every"), QStringLiteral("seconds between messages"),
                                   QStringLiteral("s"), QStringLiteral("20"));
    const QCommandLineOption chatEvery(QStringLiteral("chat-every"), QStringLiteral("messages in a chat"),
                                       QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("seconds between memory readings"),
                                    QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption collapseEvery(QStringLiteral("collapse-every"),
                                           QStringLiteral("messages between collapsing and summoning the overlay"),
                                           QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("stream rate, tokens/s"),
                                  QStringLiteral("tokens"), QStringLiteral("800"));
    const QCommandLineOption standin(QStringLiteral("standin"), QStringLiteral("the stand-in services program"),
                                     QStringLiteral("path"),
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/zorv-standin"));
    parser.addOptions({minutes, every, chatEvery, sample, collapseEvery, rate, standin});
    parser.process(app);

    Soak::Options options;
    options.minutes = std::max(1.0, parser.value(minutes).toDouble());
    options.everySeconds = std::max(1, parser.value(every).toInt());
    options.chatEvery = std::max(1, parser.value(chatEvery).toInt());
    options.sampleSeconds = std::max(1, parser.value(sample).toInt());
    options.collapseEvery = std::max(1, parser.value(collapseEvery).toInt());
    options.rate = std::max(1.0, parser.value(rate).toDouble());
    options.standin = parser.value(standin);
    Soak soak(options);
    return soak.run();
}
