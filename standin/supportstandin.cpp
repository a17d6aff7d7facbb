/*
 * Serves a diagnostics summary of the log folder and builds problem reports as gzipped tar
 * archives. Both report routes end in receive(), which checks the request, gathers the report,
 * release data and optional logs in a TarWriter and compresses them in memory. The flag it gets
 * decides the rest: an upload needs a signed-in account and stays in the list of uploads, while an
 * export is written to disk and returns its path. The constructor fills an empty log folder before
 * the routes are added, so there is something to report.
 */
#include "supportstandin.h"

#include "json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <zlib.h>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;

namespace {

// A ustar archive: a 512-byte header per file, the content padded to 512, two empty blocks at the end.
class TarWriter {
public:
    void add(const QString &name, const QByteArray &content)
    {
        // The zero fill matters: bytes that no field writes must be NUL, and cutting the name to
        // 99 of its 100 bytes leaves one as terminator.
        QByteArray header(512, '\0');
        const QByteArray path = name.toUtf8().left(99);
        std::memcpy(header.data(), path.constData(), size_t(path.size()));
        // Digits fill all but the last byte of the field, which stays NUL. A size of 1000 in 12
        // bytes becomes 00000001750.
        const auto octal = [&header](int offset, int width, qint64 value) {
            const QByteArray text = QByteArray::number(value, 8).rightJustified(width - 1, '0');
            std::memcpy(header.data() + offset, text.constData(), size_t(text.size()));
        };
        octal(100, 8, 0644);
        octal(108, 8, 0);
        octal(116, 8, 0);
        octal(124, 12, content.size());
        octal(136, 12, QDateTime::currentSecsSinceEpoch());
        header[156] = '0';
        // The literal is split so that \0 and 00 are not read as one octal escape; the eight bytes
        // are the magic with its NUL and the version 00.
        std::memcpy(header.data() + 257, "ustar\0" "00", 8);
        // The checksum is taken over unsigned bytes with its own field set to blanks, as ustar
        // asks. Its six digits and a NUL then replace the first seven blanks, and the eighth
        // stays.
        std::memset(header.data() + 148, ' ', 8);
        int sum = 0;
        for (char byte : std::as_const(header))
            sum += static_cast<unsigned char>(byte);
        const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
        std::memcpy(header.data() + 148, checksum.constData(), 6);
        header[154] = '\0';
        m_bytes += header;
        m_bytes += content;
        // Content of 1000 bytes leaves 488 in its last block and gets 24 zeros; the outer modulo
        // keeps a multiple of 512 from getting a needless block.
        m_bytes += QByteArray((512 - content.size() % 512) % 512, '\0');
    }

    QByteArray gzipped() const
    {
        const QByteArray tar = m_bytes + QByteArray(1024, '\0');
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); // 16: gzip wrapper
        QByteArray out(int(deflateBound(&stream, uLong(tar.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(tar.constData()));
        stream.avail_in = uInt(tar.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

private:
    QByteArray m_bytes;
};

QString textOf(const object &body, const char *name, bool *ok)
{
    const auto *found = body.if_contains(name);
    // The flag is only ever cleared, so one flag can gather the result of several calls.
    if (!found || !found->is_string()) {
        *ok = false;
        return {};
    }
    return json::stringOr(*found);
}

} // namespace

SupportStandIn::SupportStandIn(QHttpServer &server, AccountAccess account, QString dataDirectory, QObject *parent)
    : QObject(parent), m_account(std::move(account)), m_dataDirectory(std::move(dataDirectory))
{
    // An installation has logs; the stand-in writes two small ones the first time.
    QDir logs(m_dataDirectory + u"/logs"_qs);
    if (logs.mkpath(u"."_qs) && logs.isEmpty()) {
        for (const QString &name : {u"agent-service.log"_qs, u"launcher.log"_qs}) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::WriteOnly)) {
                for (int i = 0; i < 200; ++i)
                    file.write(QStringLiteral("2026-12-14T10:%1:00Z INFO %2 started step %3\n")
                                   .arg(i % 60, 2, 10, QChar(u'0')).arg(name.section(u'.', 0, 0)).arg(i).toUtf8());
            }
        }
    }

    server.route(u"/support/diagnostics"_qs, Method::Get, [this] {
        array files;
        qint64 total = 0;
        const QFileInfoList logFiles = QDir(m_dataDirectory + u"/logs"_qs).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &info : logFiles) {
            files.push_back(object{{"path", json::fromQString(info.absoluteFilePath())}, {"size", info.size()}});
            total += info.size();
        }
        return jsonReply(object{{"supported", true}, {"log_files", files}, {"total_log_size", total}});
    });
    server.route(u"/support/reports"_qs, Method::Post, [this](const QHttpServerRequest &request) { return receive(request, true); });
    server.route(u"/support/reports/export"_qs, Method::Post,
                 [this](const QHttpServerRequest &request) { return receive(request, false); });
}

QHttpServerResponse SupportStandIn::receive(const QHttpServerRequest &request, bool upload)
{
    if (upload && !m_account.signedIn())
        return errorReply(Status::Unauthorized, u"Sign in to send a report"_qs);
    const auto body = jsonBody(request);
    if (!body)
        return errorReply(Status::UnprocessableEntity, u"The body must be a JSON object"_qs);
    bool ok = true;
    const QString kind = textOf(*body, "kind", &ok);
    const QString message = textOf(*body, "message", &ok);
    // Checked for presence and type only; the values travel inside the serialized body.
    textOf(*body, "steps", &ok);
    textOf(*body, "contact_email", &ok);
    const auto *includeLogs = body->if_contains("include_logs");
    if (!ok || !includeLogs || !includeLogs->is_bool() || (kind != u"bug" && kind != u"feedback"))
        return errorReply(Status::UnprocessableEntity,
                          u"kind (bug or feedback), message, steps, contact_email and include_logs are required"_qs);
    if (message.trimmed().isEmpty())
        return errorReply(Status::UnprocessableEntity, u"The message is empty"_qs);

    // The random part is below 16^5, so it fits five hex digits: 47 becomes 0002F.
    const QString id = u"ZR-%1-%2"_qs.arg(QDate::currentDate().toString(u"yyyyMMdd"_qs))
                           .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QChar(u'0')).toUpper();
    TarWriter archive;
    archive.add(u"report.json"_qs, json::serialize(*body).toUtf8());
    archive.add(u"zorv-release.json"_qs, "{\"version\":\"0.2.2\",\"channel\":\"prod\"}");
    array skipped;
    if (includeLogs->get_bool()) {
        qint64 used = 0;
        // Size order is largest first, so reversing it lets the small logs in first. With the
        // default limit of 512 KiB, logs of 100, 200 and 300 KiB give 300 KiB used and the last
        // one skipped. The limit counts bytes before compression.
        const QFileInfoList logFiles = QDir(m_dataDirectory + u"/logs"_qs).entryInfoList(QDir::Files, QDir::Size | QDir::Reversed);
        for (const QFileInfo &info : logFiles) {
            QFile file(info.absoluteFilePath());
            if (used + info.size() > logLimit || !file.open(QIODevice::ReadOnly)) {
                skipped.push_back(json::fromQString(info.absoluteFilePath()));
                continue;
            }
            used += info.size();
            archive.add(u"logs/"_qs + info.fileName(), file.readAll());
        }
    }
    const QByteArray bytes = archive.gzipped();

    object receipt{{"report_id", json::fromQString(id)}, {"uploaded", upload}, {"archive_size", bytes.size()},
                   {"local_path", nullptr}, {"skipped_logs", skipped}};
    if (upload) {
        m_uploaded << Report{id, bytes};
        return jsonReply(receipt);
    }
    QDir reports(m_dataDirectory + u"/reports"_qs);
    QSaveFile file(reports.filePath(u"zorv-report-%1.tar.gz"_qs.arg(id)));
    // Evaluated left to right: the folder must exist before the file opens, and commit() puts the
    // file under its final name only after a full write, so a failed write leaves no partial
    // archive there.
    if (!reports.mkpath(u"."_qs) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return errorReply(Status::InternalServerError, u"The report could not be saved: %1"_qs.arg(file.errorString()));
    receipt["local_path"] = json::fromQString(QFileInfo(file.fileName()).absoluteFilePath());
    return jsonReply(receipt);
}

} // namespace zorv::standin
