#include "englishtexts.h"
#include "agentserviceclient.h"
#include "coro.h"
#include "fakehost.h"
#include "pagemodules.h"
#include "rawhttpserver.h"
#include "supportdialog.h"
#include "supportlogfiles.h"
#include "texts.h"
#include "translator.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace zorv;

namespace {

const QByteArray diagnosticsKey = "GET /support/diagnostics";
const QByteArray sendKey = "POST /support/reports";
const QByteArray saveKey = "POST /support/reports/export";

const QByteArray twoLogs = R"({"supported":true,"log_files":[{"path":"C:/Zorv/logs/agent.log","size":1024},)"
                           R"({"path":"C:/Zorv/logs/launcher.log","size":512}],"total_log_size":1536})";
const QByteArray noInstallation = R"({"supported":false,"log_files":[],"total_log_size":0})";
const QByteArray sentReceipt =
    R"({"report_id":"ZR-1","uploaded":true,"archive_size":2048,"local_path":null,"skipped_logs":[]})";
const QByteArray savedReceipt = R"({"report_id":"ZR-2","uploaded":false,"archive_size":4096,)"
                                R"("local_path":"/home/ana/reports/zr-2.tar.gz","skipped_logs":[]})";

// The agent service's support endpoints. Each "METHOD /path" answers from its queue of scripted
// replies, one per request, the last one again once the queue is down to it; a late reply comes
// `lateMs` after the request.
struct SupportService {
    static constexpr int lateMs = 250;
    struct Reply {
        QByteArray response;
        bool late = false;
    };

    SupportService()
        : server([this](const RawHttpServer::Request &request) { return answer(request); }, lateMs)
    {
        set(diagnosticsKey, 200, twoLogs);
        set(sendKey, 200, sentReceipt);
        set(saveKey, 200, savedReceipt);
    }

    static QByteArray response(int status, const QByteArray &body)
    {
        return RawHttpServer::response(status, status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error", body);
    }
    void set(const QByteArray &key, int status, const QByteArray &body, bool late = false)
    {
        replies[key] = {{response(status, body), late}};
    }
    void queue(const QByteArray &key, int status, const QByteArray &body, bool late)
    {
        replies[key].append({response(status, body), late});
    }

    QList<QByteArray> answer(const RawHttpServer::Request &request)
    {
        const qsizetype query = request.target.indexOf('?');
        const QByteArray key = request.method + ' ' + request.target.left(query < 0 ? request.target.size() : query);
        calls << key;
        QList<Reply> &queued = replies[key];
        if (queued.isEmpty())
            return {response(404, R"({"detail":"Not Found"})")};
        const Reply reply = queued.size() > 1 ? queued.takeFirst() : queued.first();
        // A late reply: nothing at once, the whole response one pause later.
        return reply.late ? QList<QByteArray>{QByteArray(), reply.response} : QList<QByteArray>{reply.response};
    }

    // The reports posted, in order.
    QList<RawHttpServer::Request> reports() const
    {
        QList<RawHttpServer::Request> posted;
        for (const auto &request : server.requests) {
            if (request.method == "POST")
                posted << request;
        }
        return posted;
    }

    QMap<QByteArray, QList<Reply>> replies;
    QList<QByteArray> calls;
    RawHttpServer server;
};

// One support dialog over a SupportService, inside a fake host or (without one) outside it.
struct Support {
    explicit Support(bool insideHost = true, const QString &language = QStringLiteral("en"), QUrl base = {})
        : client(base.isEmpty() ? service.server.url() : base, &network),
          texts(language),
          bridge(insideHost ? host.bridge(QStringLiteral("overlay")) : nullptr),
          dialog(std::make_unique<SupportDialog>(&client, &texts, bridge))
    {
    }

    // Opens and waits for the diagnostics to be read (or to fail).
    void openAndLoad(SupportDialog::Kind kind = SupportDialog::Bug)
    {
        dialog->open(kind);
        waitForDiagnostics();
    }

    // Until the summary is in, or long enough for a failure to have been read.
    void waitForDiagnostics()
    {
        QTest::qWaitFor([this] { return dialog->summaryLoaded(); }, 300);
    }

    SupportService service;
    QNetworkAccessManager network;
    AgentServiceClient client;
    DictionaryTexts texts;
    FakeHost host;
    HostBridge *bridge;
    std::unique_ptr<SupportDialog> dialog; // a test may drop it while a report is out
};

QString filled(const Texts &texts, const char *key, const QVariantMap &args = {})
{
    return texts.text(QString::fromLatin1(key), args);
}

} // namespace

class SupportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerPageModules();
        qunsetenv("ZORV_SUPPORT_EMAIL");
    }

    // --- Sizes ----------------------------------------------------------------------------------

    void sizeText_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << 0.0 << QStringLiteral("0 KB");
        QTest::newRow("one byte") << 1.0 << QStringLiteral("1 B");
        QTest::newRow("just under a KB") << 1023.0 << QStringLiteral("1023 B");
        QTest::newRow("one KB") << 1024.0 << QStringLiteral("1 KB");
        QTest::newRow("a KB and a half rounds up") << 1536.0 << QStringLiteral("2 KB");
        QTest::newRow("just under a MB") << 1048575.0 << QStringLiteral("1024 KB");
        QTest::newRow("one MB") << 1048576.0 << QStringLiteral("1.0 MB");
        QTest::newRow("a MB and a half") << 1572864.0 << QStringLiteral("1.5 MB");
        QTest::newRow("gigabytes stay in MB") << 5.0 * 1024 * 1024 * 1024 << QStringLiteral("5120.0 MB");
        QTest::newRow("negative") << -2048.0 << QStringLiteral("0 KB");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0 KB");
    }

    void sizeText()
    {
        QFETCH(double, bytes);
        QFETCH(QString, expected);
        QCOMPARE(reportSizeText(bytes), expected);
    }

    // --- The report request -----------------------------------------------------------------------

    void theReportGoesToItsPathWithItsBody_data()
    {
        QTest::addColumn<int>("openedAs");
        QTest::addColumn<int>("sentAs");      // the kind chosen just before sending
        QTest::addColumn<bool>("attach");
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        const int bug = SupportDialog::Bug;
        const int feedback = SupportDialog::Feedback;
        QTest::newRow("bug sent with logs")
            << bug << bug << true << int(SupportDialog::Send) << QByteArray("/support/reports")
            << QByteArray(R"({"kind":"bug","message":"It crashed","steps":"1. Open\n2. Click","contact_email":"ana@zorv.es","include_logs":true})");
        QTest::newRow("bug saved without logs")
            << bug << bug << false << int(SupportDialog::Save) << QByteArray("/support/reports/export")
            << QByteArray(R"({"kind":"bug","message":"It crashed","steps":"1. Open\n2. Click","contact_email":"ana@zorv.es","include_logs":false})");
        QTest::newRow("feedback after ticking in bug")
            << bug << feedback << true << int(SupportDialog::Send) << QByteArray("/support/reports")
            << QByteArray(R"({"kind":"feedback","message":"It crashed","steps":"","contact_email":"ana@zorv.es","include_logs":false})");
        QTest::newRow("opened as feedback, saved")
            << feedback << feedback << true << int(SupportDialog::Save) << QByteArray("/support/reports/export")
            << QByteArray(R"({"kind":"feedback","message":"It crashed","steps":"","contact_email":"ana@zorv.es","include_logs":false})");
        QTest::newRow("feedback turned into a bug")
            << feedback << bug << true << int(SupportDialog::Send) << QByteArray("/support/reports")
            << QByteArray(R"({"kind":"bug","message":"It crashed","steps":"1. Open\n2. Click","contact_email":"ana@zorv.es","include_logs":true})");
    }

    void theReportGoesToItsPathWithItsBody()
    {
        QFETCH(int, openedAs);
        QFETCH(int, sentAs);
        QFETCH(bool, attach);
        QFETCH(int, action);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        Support support;
        SupportDialog &dialog = *support.dialog;
        support.openAndLoad(SupportDialog::Kind(openedAs));
        QCOMPARE(dialog.kind(), SupportDialog::Kind(openedAs));
        QVERIFY(dialog.attachLogs()); // ticked at first
        dialog.setKind(SupportDialog::Bug);
        dialog.setMessage(QStringLiteral("  It crashed \n"));
        dialog.setSteps(QStringLiteral("\n1. Open\n2. Click  "));
        dialog.setContactEmail(QStringLiteral(" ana@zorv.es "));
        dialog.setAttachLogs(attach);
        dialog.setKind(SupportDialog::Kind(sentAs));

        runTask(dialog.submit(SupportDialog::Action(action)));
        const auto posted = support.service.reports();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].target, path);
        QCOMPARE(posted[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(posted[0].body, body);
        QVERIFY(dialog.hasReceipt());
        // What the user typed is left as typed; only the request is trimmed.
        QCOMPARE(dialog.message(), QStringLiteral("  It crashed \n"));
    }

    void blankMessagesKeepBothButtonsOff_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("submittable");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("     ") << false;
        QTest::newRow("line breaks and tabs") << QStringLiteral("\n\t \r\n") << false;
        QTest::newRow("a word among blanks") << QStringLiteral("  a  ") << true;
    }

    void blankMessagesKeepBothButtonsOff()
    {
        QFETCH(QString, message);
        QFETCH(bool, submittable);
        Support support;
        SupportDialog &dialog = *support.dialog;
        support.openAndLoad();
        dialog.setSteps(QStringLiteral("steps are not enough"));
        dialog.setMessage(message);
        QCOMPARE(dialog.canSubmit(), submittable);
        dialog.send();
        dialog.save();
        QTest::qWait(100);
        QCOMPARE(support.service.reports().size(), submittable ? 1 : 0);
    }

    void theFieldsHoldAtMostTheLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("well below") << 10;
        QTest::newRow("at the limit") << SupportDialog::maximumLength;
        QTest::newRow("one over") << SupportDialog::maximumLength + 1;
        QTest::newRow("a long paste") << 3 * SupportDialog::maximumLength;
    }

    void theFieldsHoldAtMostTheLimit()
    {
        QFETCH(int, length);
        Support support;
        SupportDialog &dialog = *support.dialog;
        dialog.open();
        const QString typed(length, u'x');
        dialog.setMessage(typed);
        dialog.setSteps(typed);
        const int kept = std::min(length, SupportDialog::maximumLength);
        QCOMPARE(dialog.message().size(), kept);
        QCOMPARE(dialog.steps().size(), kept);
    }

    void openingResetsEveryField()
    {
        Support support;
        SupportDialog &dialog = *support.dialog;
        support.openAndLoad(SupportDialog::Bug);
        dialog.setMessage(QStringLiteral("It crashed"));
        dialog.setSteps(QStringLiteral("Open it"));
        dialog.setContactEmail(QStringLiteral("ana@zorv.es"));
        dialog.setAttachLogs(false);
        dialog.setShowFiles(true);
        support.service.set(sendKey, 500, R"({"detail":"Disk full"})");
        runTask(dialog.submit(SupportDialog::Send));
        QCOMPARE(dialog.error(), QStringLiteral("Disk full"));
        QVERIFY(dialog.requestClose());

        support.service.set(diagnosticsKey, 500, R"({"detail":"no"})");
        dialog.open(SupportDialog::Feedback);
        QVERIFY(dialog.isOpen());
        QCOMPARE(dialog.kind(), SupportDialog::Feedback);
        QCOMPARE(dialog.message(), QString());
        QCOMPARE(dialog.steps(), QString());
        QCOMPARE(dialog.contactEmail(), QString());
        QVERIFY(dialog.attachLogs());
        QVERIFY(!dialog.showFiles());
        QCOMPARE(dialog.error(), QString());
        QVERIFY(!dialog.signInNeeded());
        QVERIFY(!dialog.hasReceipt());
        // The summary of the last visit is gone too, and this visit's could not be read.
        QVERIFY(!dialog.summaryLoaded());
        QCOMPARE(dialog.logFiles()->rowCount(), 1);
        QTRY_COMPARE(support.service.calls.count(diagnosticsKey), 2);
        QTest::qWait(50);
        QVERIFY(!dialog.summaryLoaded());
    }

    // --- What a report attaches -------------------------------------------------------------------

    void theAttachmentLineFollowsTheSummary_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");        // of the line shown
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QStringList>("rows");   // path and detail of each listed log, then the release row
        QTest::newRow("two logs") << 200 << twoLogs << QStringLiteral("support.attach.summary") << 2
                                  << QStringLiteral("2 KB")
                                  << QStringList{QStringLiteral("C:/Zorv/logs/agent.log 1 KB"),
                                                 QStringLiteral("C:/Zorv/logs/launcher.log 512 B")};
        QTest::newRow("not an installation") << 200 << noInstallation << QStringLiteral("support.attach.unsupported")
                                             << 0 << QString() << QStringList();
        QTest::newRow("negative sizes")
            << 200 << QByteArray(R"({"supported":true,"log_files":[{"path":"a.log","size":-10}],"total_log_size":-5})")
            << QStringLiteral("support.attach.summary") << 1 << QStringLiteral("0 KB")
            << QStringList{QStringLiteral("a.log 0 KB")};
        QTest::newRow("sizes missing, odd entries skipped")
            << 200 << QByteArray(R"({"supported":true,"log_files":[{"path":"b.log"},7,"c.log",null]})")
            << QStringLiteral("support.attach.summary") << 1 << QStringLiteral("0 KB")
            << QStringList{QStringLiteral("b.log 0 KB")};
        QTest::newRow("a list that is not one")
            << 200 << QByteArray(R"({"supported":true,"log_files":{"path":"d.log"},"total_log_size":100})")
            << QStringLiteral("support.attach.summary") << 0 << QStringLiteral("100 B") << QStringList();
        QTest::newRow("diagnostics failed") << 500 << QByteArray(R"({"detail":"broken"})")
                                            << QStringLiteral("support.attach.loading") << 0 << QString() << QStringList();
        QTest::newRow("not a summary") << 200 << QByteArray("[1,2]") << QStringLiteral("support.attach.loading") << 0
                                       << QString() << QStringList();
    }

    void theAttachmentLineFollowsTheSummary()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(int, count);
        QFETCH(QString, size);
        QFETCH(QStringList, rows);
        Support support;
        SupportDialog &dialog = *support.dialog;
        QAbstractItemModelTester tester(dialog.logFiles(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        support.service.set(diagnosticsKey, status, body);
        dialog.open();
        QCOMPARE(dialog.attachmentText(), support.texts.text(QStringLiteral("support.attach.loading")));
        support.waitForDiagnostics();

        QVariantMap args;
        if (key == u"support.attach.summary")
            args = {{QStringLiteral("count"), count}, {QStringLiteral("size"), size}};
        QCOMPARE(dialog.attachmentText(), support.texts.text(key, args));
        QCOMPARE(dialog.logFileCount(), count);
        QCOMPARE(dialog.hasLogFiles(), count > 0);

        // Every listed log with its size, then the release file that is always sent.
        const SupportLogFiles *files = dialog.logFiles();
        QCOMPARE(files->rowCount(), rows.size() + 1);
        for (int row = 0; row < rows.size(); ++row) {
            const QModelIndex index = files->index(row);
            QCOMPARE(index.data(SupportLogFiles::PathRole).toString() + u' '
                         + index.data(SupportLogFiles::DetailRole).toString(),
                     rows[row]);
            QVERIFY(!index.data(SupportLogFiles::AlwaysRole).toBool());
        }
        const QModelIndex release = files->index(rows.size());
        QCOMPARE(release.data(SupportLogFiles::PathRole).toString(), QStringLiteral("zorv-release.json"));
        QCOMPARE(release.data(SupportLogFiles::DetailRole).toString(), filled(support.texts, "support.attach.always"));
        QVERIFY(release.data(SupportLogFiles::AlwaysRole).toBool());

        // The report can be sent whatever the summary said.
        dialog.setMessage(QStringLiteral("It crashed"));
        QVERIFY(dialog.canSubmit());
    }

    void tenThousandLogsLoadQuickly()
    {
        QByteArray body = R"({"supported":true,"total_log_size":123456789,"log_files":[)";
        constexpr int logs = 10000;
        for (int i = 0; i < logs; ++i) {
            body += (i ? "," : "") + QByteArray("{\"path\":\"C:/Zorv/logs/run-") + QByteArray::number(i)
                    + ".log\",\"size\":" + QByteArray::number(i * 100) + '}';
        }
        body += "]}";
        Support support;
        SupportDialog &dialog = *support.dialog;
        QAbstractItemModelTester tester(dialog.logFiles(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        support.service.set(diagnosticsKey, 200, body);
        QElapsedTimer clock;
        clock.start();
        dialog.open();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.summaryLoaded(), 5000);
        // Reading the reply and filling the list; generous for a loaded machine, far below what a
        // list of ten thousand widgets would take.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialog.logFileCount(), logs);
        QCOMPARE(dialog.logFiles()->rowCount(), logs + 1);
        const QModelIndex last = dialog.logFiles()->index(logs - 1);
        QCOMPARE(last.data(SupportLogFiles::PathRole).toString(), QStringLiteral("C:/Zorv/logs/run-9999.log"));
        QCOMPARE(last.data(SupportLogFiles::SizeTextRole).toString(), reportSizeText(999900));
        QVERIFY(dialog.attachmentText().contains(QStringLiteral("10000")));
    }

    // --- Results ----------------------------------------------------------------------------------

    void failuresKeepTheForm_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");          // 0: the service cannot be reached
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("configured");  // ZORV_SUPPORT_EMAIL
        QTest::addColumn<QString>("address");     // the address the sign-in notice names; empty: no notice
        QTest::addColumn<QString>("error");       // empty: any text that is not blank
        const int send = SupportDialog::Send;
        const int save = SupportDialog::Save;
        QTest::newRow("signed out, default address") << send << 401 << QByteArray(R"({"detail":"Sign in to send a report"})")
                                                     << QString() << QStringLiteral("support@zorv.app") << QString();
        QTest::newRow("signed out, configured address")
            << send << 401 << QByteArray() << QStringLiteral(" help@example.org ") << QStringLiteral("help@example.org")
            << QString();
        QTest::newRow("signed out, blank configuration")
            << send << 401 << QByteArray() << QStringLiteral("   ") << QStringLiteral("support@zorv.app") << QString();
        QTest::newRow("saving refused while signed out") << save << 401 << QByteArray() << QString()
                                                         << QStringLiteral("support@zorv.app") << QString();
        QTest::newRow("a refusal with a detail") << send << 500 << QByteArray(R"({"detail":"Disk full"})") << QString()
                                                 << QString() << QStringLiteral("Disk full");
        QTest::newRow("a structured detail") << save << 422 << QByteArray(R"({"detail":[{"loc":"message"}]})")
                                             << QString() << QString() << QStringLiteral(R"([{"loc":"message"}])");
        QTest::newRow("a plain-text refusal") << save << 503 << QByteArray("down for maintenance") << QString()
                                              << QString() << QStringLiteral("Error");
        QTest::newRow("service not running") << send << 0 << QByteArray() << QString() << QString() << QString();
    }

    void failuresKeepTheForm()
    {
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, configured);
        QFETCH(QString, address);
        QFETCH(QString, error);
        if (configured.isNull())
            qunsetenv("ZORV_SUPPORT_EMAIL");
        else
            qputenv("ZORV_SUPPORT_EMAIL", configured.toUtf8());
        QUrl base;
        if (status == 0)
            base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(viewdriver::freePort()));
        Support support(true, QStringLiteral("en"), base);
        qunsetenv("ZORV_SUPPORT_EMAIL");
        SupportDialog &dialog = *support.dialog;
        const QByteArray key = action == SupportDialog::Send ? sendKey : saveKey;
        support.service.set(key, status, body);
        dialog.open();
        dialog.setMessage(QStringLiteral("It crashed"));
        dialog.setSteps(QStringLiteral("Open it"));
        dialog.setContactEmail(QStringLiteral("ana@zorv.es"));
        dialog.setAttachLogs(false);

        runTask(dialog.submit(SupportDialog::Action(action)));
        QCOMPARE(dialog.action(), SupportDialog::NoAction);
        QVERIFY(!dialog.hasReceipt());
        QCOMPARE(dialog.signInNeeded(), !address.isEmpty());
        if (!address.isEmpty()) {
            QCOMPARE(dialog.supportEmail(), address);
            QVERIFY2(dialog.signInText().contains(address), qPrintable(dialog.signInText()));
            QVERIFY(!dialog.signInText().contains(QStringLiteral("{email}")));
            QCOMPARE(dialog.error(), QString()); // the notice instead of an error
        } else if (!error.isEmpty()) {
            QCOMPARE(dialog.error(), error);
        } else {
            QVERIFY(!dialog.error().trimmed().isEmpty());
        }
        // The form stays as it was, ready to try again.
        QCOMPARE(dialog.message(), QStringLiteral("It crashed"));
        QCOMPARE(dialog.steps(), QStringLiteral("Open it"));
        QCOMPARE(dialog.contactEmail(), QStringLiteral("ana@zorv.es"));
        QVERIFY(!dialog.attachLogs());
        QVERIFY(dialog.canSubmit());

        if (status == 0)
            return;
        // A new attempt starts without the last one's notice or error.
        support.service.set(key, 200, savedReceipt, true);
        dialog.submit(SupportDialog::Action(action));
        QVERIFY(!dialog.signInNeeded());
        QCOMPARE(dialog.error(), QString());
        QTRY_VERIFY(dialog.hasReceipt());
    }

    void theReceiptShowsWhatTheServiceSaid_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<QString>("sizeText");   // empty: no size row
        QTest::addColumn<QString>("pathShown");  // empty: no location row
        QTest::addColumn<bool>("canReveal");
        QTest::addColumn<int>("skipped");
        const int send = SupportDialog::Send;
        const int save = SupportDialog::Save;
        QTest::newRow("sent") << send << sentReceipt << true << true << QStringLiteral("ZR-1") << QStringLiteral("2 KB")
                              << QString() << false << 0;
        QTest::newRow("saved with two left out")
            << save
            << QByteArray(R"({"report_id":"ZR-9","uploaded":false,"archive_size":1572864,"local_path":"/r/zr-9.tar.gz","skipped_logs":["a.log","b.log"]})")
            << true << false << QStringLiteral("ZR-9") << QStringLiteral("1.5 MB") << QStringLiteral("/r/zr-9.tar.gz")
            << true << 2;
        QTest::newRow("saved, outside the host") << save << savedReceipt << false << false << QStringLiteral("ZR-2")
                                                 << QStringLiteral("4 KB") << QStringLiteral("/home/ana/reports/zr-2.tar.gz")
                                                 << false << 0;
        QTest::newRow("saved without a place")
            << save << QByteArray(R"({"report_id":"ZR-3","uploaded":false,"archive_size":10,"local_path":null,"skipped_logs":[]})")
            << true << false << QStringLiteral("ZR-3") << QStringLiteral("10 B") << QString() << false << 0;
        QTest::newRow("no size given")
            << send << QByteArray(R"({"report_id":"ZR-4","uploaded":true,"archive_size":0,"skipped_logs":["x"]})")
            << true << true << QStringLiteral("ZR-4") << QString() << QString() << false << 1;
        QTest::newRow("a negative size")
            << save << QByteArray(R"({"report_id":"ZR-5","uploaded":false,"archive_size":-3,"local_path":"/r/5"})")
            << true << false << QStringLiteral("ZR-5") << QString() << QStringLiteral("/r/5") << true << 0;
        QTest::newRow("sent, with a place anyway")
            << send << QByteArray(R"({"report_id":"ZR-6","uploaded":true,"archive_size":1,"local_path":"/r/6"})")
            << true << true << QStringLiteral("ZR-6") << QStringLiteral("1 B") << QString() << false << 0;
        QTest::newRow("no report id") << send << QByteArray(R"({"uploaded":true,"archive_size":2048})") << true << true
                                      << QStringLiteral("—") << QStringLiteral("2 KB") << QString() << false << 0;
        QTest::newRow("an empty body after sending") << send << QByteArray() << true << true << QStringLiteral("—")
                                                     << QString() << QString() << false << 0;
        QTest::newRow("an empty body after saving") << save << QByteArray() << true << false << QStringLiteral("—")
                                                    << QString() << QString() << false << 0;
    }

    void theReceiptShowsWhatTheServiceSaid()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, reply);
        QFETCH(bool, insideHost);
        QFETCH(bool, uploaded);
        QFETCH(QString, idText);
        QFETCH(QString, sizeText);
        QFETCH(QString, pathShown);
        QFETCH(bool, canReveal);
        QFETCH(int, skipped);
        Support support(insideHost);
        SupportDialog &dialog = *support.dialog;
        support.service.set(action == SupportDialog::Send ? sendKey : saveKey, 200, reply);
        dialog.open();
        dialog.setMessage(QStringLiteral("It crashed"));
        runTask(dialog.submit(SupportDialog::Action(action)));

        QVERIFY(dialog.hasReceipt());
        QVERIFY(!dialog.canSubmit()); // the form is gone
        QCOMPARE(dialog.uploaded(), uploaded);
        QCOMPARE(dialog.reportIdText(), idText);
        QCOMPARE(dialog.showsSize(), !sizeText.isEmpty());
        QCOMPARE(dialog.archiveSizeText(), sizeText);
        QCOMPARE(dialog.showsPath(), !pathShown.isEmpty());
        if (!pathShown.isEmpty())
            QCOMPARE(dialog.localPath(), pathShown);
        QCOMPARE(dialog.insideHost(), insideHost);
        QCOMPARE(dialog.canReveal(), canReveal);
        QCOMPARE(dialog.skippedCount(), skipped);
        if (skipped > 0)
            QCOMPARE(dialog.skippedText(), QStringLiteral("%1 file(s) were left out to stay within the size limit.").arg(skipped));
        else
            QCOMPARE(dialog.skippedText(), QString());
        const Texts &texts = support.texts;
        QCOMPARE(dialog.doneLabelText(), filled(texts, uploaded ? "support.done.sentLabel" : "support.done.savedLabel"));
        QCOMPARE(dialog.doneTitleText(), filled(texts, uploaded ? "support.done.sent" : "support.done.saved"));
        if (uploaded) {
            QCOMPARE(dialog.doneHintText(), filled(texts, "support.done.sentHint"));
        } else {
            QCOMPARE(dialog.doneHintText(), QStringLiteral("Send this file to support@zorv.app and we will look into it."));
        }
    }

    void revealingTheArchive_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<QString>("failure");      // what the host answers
        QTest::addColumn<QStringList>("revealed");
        QTest::newRow("saved") << savedReceipt << true << QString()
                               << QStringList{QStringLiteral("/home/ana/reports/zr-2.tar.gz")};
        QTest::newRow("the file browser fails") << savedReceipt << true << QStringLiteral("No file browser")
                                                << QStringList{QStringLiteral("/home/ana/reports/zr-2.tar.gz")};
        QTest::newRow("uploaded") << QByteArray(R"({"report_id":"ZR-1","uploaded":true,"local_path":"/tmp/x"})") << true
                                  << QString() << QStringList();
        QTest::newRow("saved without a place") << QByteArray(R"({"report_id":"ZR-1","uploaded":false})") << true
                                               << QString() << QStringList();
        QTest::newRow("outside the host") << savedReceipt << false << QString() << QStringList();
    }

    void revealingTheArchive()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, insideHost);
        QFETCH(QString, failure);
        QFETCH(QStringList, revealed);
        Support support(insideHost);
        SupportDialog &dialog = *support.dialog;
        support.host.revealError = failure;
        support.service.set(saveKey, 200, reply);
        dialog.open();
        dialog.setMessage(QStringLiteral("It crashed"));
        dialog.revealArchive(); // nothing to show yet
        QCOMPARE(support.host.revealed, QStringList());
        runTask(dialog.submit(SupportDialog::Save));
        QVERIFY(dialog.hasReceipt());
        if (!failure.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[zorv] could not reveal the report: ") + failure));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        dialog.revealArchive();
        QCOMPARE(support.host.revealed, revealed);
        QVERIFY(dialog.isOpen()); // revealing leaves the receipt on screen
    }

    // --- Leaving, and replies that come too late -----------------------------------------------

    void aReportOnItsWayHoldsTheDialog_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("sendLabel"); // dictionary keys of the two buttons' texts
        QTest::addColumn<QString>("saveLabel");
        QTest::newRow("sending") << int(SupportDialog::Send) << QStringLiteral("support.sending") << QStringLiteral("support.save");
        QTest::newRow("saving") << int(SupportDialog::Save) << QStringLiteral("support.send") << QStringLiteral("support.saving");
    }

    void aReportOnItsWayHoldsTheDialog()
    {
        QFETCH(int, action);
        QFETCH(QString, sendLabel);
        QFETCH(QString, saveLabel);
        Support support;
        SupportDialog &dialog = *support.dialog;
        support.service.set(sendKey, 200, sentReceipt, true);
        support.service.set(saveKey, 200, savedReceipt, true);
        dialog.open();
        dialog.setMessage(QStringLiteral("It crashed"));
        QCOMPARE(dialog.sendText(), support.texts.text(QStringLiteral("support.send")));
        QVERIFY(dialog.canClose());

        dialog.submit(SupportDialog::Action(action));
        QCOMPARE(dialog.action(), SupportDialog::Action(action));
        QVERIFY(dialog.isBusy());
        QCOMPARE(dialog.sendText(), support.texts.text(sendLabel));
        QCOMPARE(dialog.saveText(), support.texts.text(saveLabel));
        QVERIFY(!dialog.canSubmit());
        QVERIFY(!dialog.canClose());
        QVERIFY(!dialog.requestClose());
        QVERIFY(dialog.isOpen());
        // The form cannot change under the report, and a second one is not sent.
        dialog.setMessage(QStringLiteral("Something else"));
        dialog.setKind(SupportDialog::Feedback);
        dialog.setAttachLogs(false);
        dialog.send();
        dialog.save();
        QCOMPARE(dialog.message(), QStringLiteral("It crashed"));
        QCOMPARE(dialog.kind(), SupportDialog::Bug);
        QVERIFY(dialog.attachLogs());

        QTRY_VERIFY(dialog.hasReceipt());
        QCOMPARE(support.service.reports().size(), 1);
        QVERIFY(dialog.canClose());
        QVERIFY(dialog.requestClose());
        QVERIFY(!dialog.isOpen());
    }

    void lateRepliesAreDropped_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("key");         // the endpoint whose first reply comes late
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("openAtEnd");
        const QStringList reopenAfterSend{QStringLiteral("send"), QStringLiteral("close"), QStringLiteral("open")};
        QTest::newRow("diagnostics after closing") << QStringList{QStringLiteral("close")} << diagnosticsKey << 200
                                                   << twoLogs << false;
        QTest::newRow("diagnostics after reopening") << QStringList{QStringLiteral("close"), QStringLiteral("open")}
                                                     << diagnosticsKey << 200 << twoLogs << true;
        QTest::newRow("diagnostics after opening again at once") << QStringList{QStringLiteral("open")}
                                                                 << diagnosticsKey << 200 << twoLogs << true;
        QTest::newRow("a receipt after reopening") << reopenAfterSend << sendKey << 200 << sentReceipt << true;
        QTest::newRow("a receipt after closing") << QStringList{QStringLiteral("save"), QStringLiteral("close")}
                                                 << saveKey << 200 << savedReceipt << false;
        QTest::newRow("signed out after reopening") << reopenAfterSend << sendKey << 401 << QByteArray() << true;
        QTest::newRow("a failure after reopening") << QStringList{QStringLiteral("save"), QStringLiteral("close"), QStringLiteral("open")}
                                                   << saveKey << 500 << QByteArray(R"({"detail":"Disk full"})") << true;
    }

    void lateRepliesAreDropped()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, key);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, openAtEnd);
        Support support;
        SupportDialog &dialog = *support.dialog;
        // The first reply of that endpoint is late; the next ones (the new visit's) come at once.
        support.service.replies[key].clear();
        support.service.queue(key, status, body, true);
        // This visit's own summary says there is no installation.
        if (key == diagnosticsKey)
            support.service.queue(key, 200, noInstallation, false);
        else
            support.service.set(diagnosticsKey, 200, noInstallation);

        dialog.open();
        dialog.setMessage(QStringLiteral("It crashed"));
        for (const QString &step : steps) {
            if (step == u"open")
                dialog.open(SupportDialog::Feedback);
            else if (step == u"close")
                dialog.close();
            else if (step == u"send")
                dialog.send();
            else if (step == u"save")
                dialog.save();
        }
        QCOMPARE(dialog.isOpen(), openAtEnd);
        if (openAtEnd)
            QTRY_VERIFY(dialog.summaryLoaded()); // this visit's own summary
        QSignalSpy changes(&dialog, &SupportDialog::changed);
        QTest::qWait(SupportService::lateMs * 2 + 100);

        QCOMPARE(changes.count(), 0);
        QCOMPARE(dialog.isOpen(), openAtEnd);
        QCOMPARE(dialog.action(), SupportDialog::NoAction);
        QVERIFY(!dialog.hasReceipt());
        QCOMPARE(dialog.error(), QString());
        QVERIFY(!dialog.signInNeeded());
        if (openAtEnd) {
            QCOMPARE(dialog.kind(), SupportDialog::Feedback);
            QCOMPARE(dialog.message(), QString());
            QVERIFY(!dialog.logsSupported()); // this visit's summary, not the late one
            QCOMPARE(dialog.logFiles()->rowCount(), 1);
        } else {
            QVERIFY(!dialog.summaryLoaded());
        }
    }

    void theDialogMayGoWhileAReportIsOut_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("sending") << int(SupportDialog::Send);
        QTest::newRow("saving") << int(SupportDialog::Save);
    }

    void theDialogMayGoWhileAReportIsOut()
    {
        QFETCH(int, action);
        Support support;
        support.service.set(sendKey, 200, sentReceipt, true);
        support.service.set(saveKey, 200, savedReceipt, true);
        support.service.set(diagnosticsKey, 200, twoLogs, true);
        support.dialog->open();
        support.dialog->setMessage(QStringLiteral("It crashed"));
        support.dialog->submit(SupportDialog::Action(action));
        support.dialog.reset();
        QTest::qWait(SupportService::lateMs * 2 + 100);
        QCOMPARE(support.service.reports().size(), 1); // it went out, and its answer found nobody
    }

    void theMainFieldTakesTheKeyboardAfterOpening_data()
    {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("stays open") << false;
        QTest::newRow("closed at once") << true;
    }

    void theMainFieldTakesTheKeyboardAfterOpening()
    {
        QFETCH(bool, closeAtOnce);
        Support support;
        SupportDialog &dialog = *support.dialog;
        QSignalSpy focus(&dialog, &SupportDialog::focusMainField);
        QElapsedTimer clock;
        clock.start();
        dialog.open();
        QCOMPARE(focus.count(), 0); // not before the dialog is on screen
        if (closeAtOnce) {
            QVERIFY(dialog.requestClose());
            QTest::qWait(SupportDialog::focusDelayMs * 2);
            QCOMPARE(focus.count(), 0);
            return;
        }
        QTRY_COMPARE(focus.count(), 1);
        QVERIFY2(clock.elapsed() >= SupportDialog::focusDelayMs - 10, qPrintable(QString::number(clock.elapsed())));
    }

    // --- The view ---------------------------------------------------------------------------------

    void theViewRefusesEscapeWhileSending_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Spanish") << QStringLiteral("es");
    }

    void theViewRefusesEscapeWhileSending()
    {
        QFETCH(QString, language);
        Support support(true, language);
        SupportDialog &dialog = *support.dialog;
        support.service.set(sendKey, 401, R"({"detail":"Sign in"})");
        support.service.queue(sendKey, 200, sentReceipt, true);
        auto t = [&](const char *key) { return support.texts.text(QString::fromLatin1(key)); };
        const QByteArray shots = qgetenv("ZORV_SCREENSHOT_DIR");

        QQuickView window;
        Translator::provide(window.engine(), &support.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1100, 860);
        window.setColor(QColor(QStringLiteral("#050505")));
        QQmlComponent component(window.engine());
        component.setData(R"(
            import QtQuick
            import Zorv.Support
            Item {
                id: root
                required property SupportDialogState support
                anchors.fill: parent
                Text { text: "The page under the dialog"; color: "white"; font.pixelSize: 40; anchors.centerIn: parent }
                SupportDialog { support: root.support }
            })", QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"support", QVariant::fromValue(&dialog)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        rootItem->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto shoot = [&](const char *state) {
            if (shots.isEmpty())
                return;
            QTest::qWait(400);
            window.grabWindow().save(QStringLiteral("%1/support-%2-%3.png").arg(QString::fromLocal8Bit(shots),
                                                                              QString::fromLatin1(state), language));
        };
        auto find = [&](const char *name) { return viewdriver::find(window, QString::fromLatin1(name)); };
        auto text = [&](const char *name) {
            QQuickItem *item = find(name);
            return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
        };
        QVERIFY(!viewdriver::shown(window, QStringLiteral("supportBox")));

        // Opened as a problem report: the main field takes the keyboard.
        dialog.open(SupportDialog::Bug);
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("supportBox")));
        QTRY_VERIFY(dialog.summaryLoaded());
        QCOMPARE(text("supportTitle"), t("support.bug.title"));
        QVERIFY(viewdriver::shown(window, QStringLiteral("stepsField")));
        QVERIFY(viewdriver::shown(window, QStringLiteral("attachBox")));
        QCOMPARE(text("attachmentLine"), dialog.attachmentText());
        QQuickItem *mainField = find("mainField");
        QVERIFY(mainField);
        auto *mainInput = mainField->property("input").value<QQuickItem *>();
        QVERIFY(mainInput);
        QTRY_VERIFY(mainInput->hasActiveFocus());
        viewdriver::type(window, QStringLiteral("It crashed"));
        QCOMPARE(dialog.message(), QStringLiteral("It crashed"));
        // At the limit, what is typed on is neither kept nor shown; the field still follows the form.
        const QString nearly(SupportDialog::maximumLength - 2, QLatin1Char('x'));
        dialog.setMessage(nearly);
        QTRY_COMPARE(mainInput->property("text").toString(), nearly);
        QTest::keyClick(&window, Qt::Key_End, Qt::ControlModifier);
        viewdriver::type(window, QStringLiteral("abcd"));
        QCOMPARE(dialog.message(), nearly + QStringLiteral("ab"));
        QCOMPARE(mainInput->property("text").toString(), dialog.message());
        dialog.setMessage(QStringLiteral("It crashed"));
        QTRY_COMPARE(mainInput->property("text").toString(), QStringLiteral("It crashed"));
        QQuickItem *sendButton = find("supportSend");
        QVERIFY(sendButton->property("active").toBool());
        QCOMPARE(sendButton->property("label").toString(), t("support.send"));
        // The list of what is attached: two logs and the release file.
        viewdriver::click(window, find("filesToggle"));
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("logFileList")));
        QCOMPARE(find("logFileList")->property("count").toInt(), 3);
        shoot("form");

        // Signed out: the notice, the form kept.
        viewdriver::click(window, sendButton);
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("signInNotice")));
        QVERIFY(find("signInNotice")->childItems().first()->property("text").toString().contains(dialog.supportEmail()));
        QVERIFY(viewdriver::shown(window, QStringLiteral("supportSend"))); // the notice and the buttons stay in view
        QCOMPARE(dialog.message(), QStringLiteral("It crashed"));
        shoot("signin");

        // On its way: Escape, the backdrop and Cancel leave it open.
        viewdriver::click(window, sendButton);
        QTRY_VERIFY(dialog.isBusy());
        QCOMPARE(sendButton->property("label").toString(), t("support.sending"));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
        viewdriver::click(window, find("supportCancel"));
        QVERIFY(dialog.isOpen());
        QVERIFY(viewdriver::shown(window, QStringLiteral("supportBox")));
        shoot("sending");

        // The receipt replaces the form; now Escape closes.
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("supportDone")));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("supportForm")));
        QCOMPARE(text("doneTitle"), t("support.done.sent"));
        QVERIFY(viewdriver::shown(window, QStringLiteral("doneCheck")));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("supportReveal")));
        shoot("sent");
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!dialog.isOpen());
        QTRY_VERIFY(!viewdriver::shown(window, QStringLiteral("supportBox")));

        // Opened again as a suggestion: no steps, no attachments; the backdrop closes it.
        dialog.open(SupportDialog::Feedback);
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("supportBox")));
        QCOMPARE(text("supportTitle"), t("support.feedback.title"));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("stepsField")));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("attachBox")));
        QVERIFY(!find("supportSend")->property("active").toBool());
        QTRY_VERIFY(mainInput->hasActiveFocus());
        viewdriver::type(window, QStringLiteral("Dark mode"));
        shoot("feedback");

        // Saved: where the archive is, and the button that shows it (it has the keyboard).
        viewdriver::click(window, find("supportSave"));
        QTRY_VERIFY(viewdriver::shown(window, QStringLiteral("supportDone")));
        QCOMPARE(text("doneTitle"), t("support.done.saved"));
        QVERIFY(!viewdriver::shown(window, QStringLiteral("doneCheck")));
        QVERIFY(viewdriver::shown(window, QStringLiteral("pathRow")));
        QQuickItem *openButton = find("supportReveal");
        QVERIFY(openButton && openButton->isVisible());
        QTRY_VERIFY(openButton->hasActiveFocus());
        shoot("saved");
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(support.host.revealed, QStringList{QStringLiteral("/home/ana/reports/zr-2.tar.gz")});

        // The backdrop closes it.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!dialog.isOpen());
        QTRY_VERIFY(!viewdriver::shown(window, QStringLiteral("supportBox")));
    }
};

QTEST_MAIN(SupportTest)
#include "tst_support.moc"
