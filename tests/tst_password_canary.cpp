// A password must reach nothing but the agent service. The account end-to-end flow runs with a
// canary password and every logging category on, in a home, data, cache, config and temporary
// folder of its own: the canary must be in none of what it printed, none of the files it wrote,
// not in the problem report it saved, and not in what it prints when it dies by SIGSEGV or SIGABRT
// while signed in.
#include "testprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

const QByteArray canary = "Kanario-7Zq-Vx93";

// The forms the password could be written in: as it is, as UTF-16 (a QString's memory), and
// percent-encoded as a query or form holds it (the same here: it has only unreserved characters).
QList<QByteArray> canaryForms()
{
    QByteArray utf16;
    for (const char character : canary)
        utf16 += QByteArray(1, character) + QByteArray(1, '\0');
    return {canary, utf16, canary.toBase64()};
}

QStringList hitsIn(const QByteArray &bytes, const QString &where)
{
    QStringList hits;
    for (const QByteArray &form : canaryForms()) {
        if (bytes.contains(form))
            hits << where;
    }
    return hits;
}

// The contents of a gzip file, or nothing when it is not one.
QByteArray gunzip(const QByteArray &bytes)
{
    if (!bytes.startsWith("\x1f\x8b"))
        return {};
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[16384];
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace

class PasswordCanaryTest : public QObject {
    Q_OBJECT
private slots:
    void canaryIsNowhere_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("signed in, then quit") << QByteArray();
        QTest::newRow("SIGSEGV while signed in") << QByteArray("SEGV");
        QTest::newRow("SIGABRT while signed in") << QByteArray("ABRT");
    }

    void canaryIsNowhere()
    {
        QFETCH(QByteArray, signal);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir folders(root.path());
        for (const char *name : {"home", "data", "cache", "config", "runtime", "tmp", "service"})
            QVERIFY(folders.mkpath(QLatin1String(name)));
        QFile::setPermissions(folders.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folders.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folders.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), folders.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZORV_TEST_CANARY_PASSWORD"), QString::fromLatin1(canary));
        // Also tells the flow to keep the preferences in the data folder above.
        environment.insert(QStringLiteral("ZORV_TEST_STANDIN_DATA"), folders.filePath(QStringLiteral("service")));
        if (!signal.isEmpty())
            environment.insert(QStringLiteral("ZORV_TEST_SIGNAL"), QString::fromLatin1(signal));

        TestProcess flow;
        flow.setProcessEnvironment(environment);
        flow.setWorkingDirectory(folders.filePath(QStringLiteral("home")));
        flow.start(QStringLiteral(ZORV_BINARY_DIR "/tests/tst_account_e2e"),
                   {QStringLiteral("passwordThroughSignUpFailedSignInAndSignIn")});
        QVERIFY(flow.waitForStarted());
        QVERIFY(flow.waitForFinished(100000));
        const QByteArray out = flow.readAllStandardOutput();
        const QByteArray err = flow.readAllStandardError();
        if (signal.isEmpty()) {
            QVERIFY2(flow.exitStatus() == QProcess::NormalExit && flow.exitCode() == 0, out.constData());
        } else {
            QVERIFY2(flow.exitStatus() == QProcess::CrashExit || flow.exitCode() != 0, out.constData());
            // It got as far as the signal: the flow's checks all passed before it.
            QVERIFY2(!out.contains("FAIL!"), out.constData());
        }
        // Every category was on: Qt's own debug lines are there to be searched.
        QVERIFY2(err.contains("qt.") || out.contains("qt."), err.left(2000).constData());

        QStringList hits = hitsIn(out, QStringLiteral("standard output")) + hitsIn(err, QStringLiteral("standard error"));
        QStringList searched;
        bool reportFound = false;
        QDirIterator files(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = folders.relativeFilePath(path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QByteArray unpacked = gunzip(bytes);
            if (relative.startsWith(QStringLiteral("service/"))) {
                // The service's own files are not ours to check, but for the logs it attaches and
                // the reports it saved (a report is a gzipped archive).
                if (unpacked.isEmpty() && !relative.startsWith(QStringLiteral("service/logs/")))
                    continue;
                reportFound = reportFound || unpacked.contains("report.json");
            }
            searched << relative;
            hits += hitsIn(bytes, relative);
            hits += hitsIn(unpacked, relative + QStringLiteral(" (unpacked)"));
        }
        qInfo("%lld files searched: %s", static_cast<long long>(searched.size()), qPrintable(searched.join(u", ")));
        QVERIFY(reportFound);
        QVERIFY(QFile::exists(folders.filePath(QStringLiteral("data/com.zorv.app/preferences.json"))));
        QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(PasswordCanaryTest)
#include "tst_password_canary.moc"
