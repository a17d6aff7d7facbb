#include "newsstandin.h"

#include "json.h"
#include "picturing.h"
#include "standinhttp.h"

#include <QBuffer>
#include <QRegularExpression>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::object;

NewsStandIn::NewsStandIn(QHttpServer &server, QObject *parent) : QObject(parent)
{
    m_articles << Article{u"zorv-0.2.2"_qs, 1, u"Zorv 0.2.2: the emblem learns to glide"_qs,
                          u"A smoother overlay, a new agent catalogue and faster streaming."_qs, u"Equipo Zorv"_qs,
                          u"2026-12-10T09:30:00Z"_qs,
                          u"# Zorv 0.2.2\n\n![The new overlay](./cover.png)\n\nThis release brings:\n\n"
                          "- A **smoother** overlay that glides in from the emblem\n"
                          "- ~~Waiting~~ Streaming replies that arrive as they are written\n"
                          "- [x] Spanish and English\n- [ ] More languages\n\n"
                          "| Area | Change |\n|---|---|\n| Chat | Branches you can fork |\n| Agents | A new catalogue |\n\n"
                          "Watch it in motion:\n\n![A short tour](tour.mov)\n\nMore at https://example.com/zorv.\n"_qs};
    m_articles << Article{u"notas de diciembre"_qs, 3, u"December notes"_qs, QString(), QString(), u"2026-12-01T12:00:00Z"_qs,
                          u"## What we are working on\n\n![Winter](/winter.png)\n\nThe image editor now keeps a "
                          "history of everything you make. *Try it from the sidebar.*\n"_qs};
    m_articles << Article{u"bienvenida"_qs, 1, u"Welcome to Zorv"_qs, u"Your personal agents, one shortcut away."_qs,
                          u"Equipo Zorv"_qs, u"2026-12-01T12:00:00Z"_qs,
                          u"# Welcome\n\nPress **Page Up** to open Zorv anywhere.\n\n![Zorv](./cover.png)\n"_qs};

    server.route(u"/news/"_qs, Method::Get, [this] {
        object items;
        for (const Article &article : std::as_const(m_articles)) {
            items[json::fromQString(article.id)] = object{{"news_id", json::fromQString(article.id)},
                                                          {"version", article.version},
                                                          {"title", json::fromQString(article.title)},
                                                          {"summary", json::fromQString(article.summary)},
                                                          {"author", json::fromQString(article.author)},
                                                          {"created_at", json::fromQString(article.createdAt)}};
        }
        return jsonReply(items);
    });
    server.route(u"/news/<arg>/<arg>"_qs, Method::Get,
                 [this](const QString &id, const QString &name, const QHttpServerRequest &request) {
        for (const Article &article : std::as_const(m_articles)) {
            if (article.id != id)
                continue;
            if (name == u"content")
                return QHttpServerResponse(QByteArrayLiteral("text/markdown; charset=utf-8"), article.markdown.toUtf8());
            const QByteArray bytes = asset(name, article);
            if (bytes.isEmpty())
                break;
            return rangeReply(name.endsWith(u".mov") ? QByteArrayLiteral("video/quicktime") : QByteArrayLiteral("image/png"),
                              bytes, request.value("Range"));
        }
        return errorReply(Status::NotFound, u"No such article or file"_qs);
    });
}

// Media players read a movie in pieces (its index may come after its frames): a single byte range
// is answered with that part, as a real file server does. Several ranges at once get the whole file.
QHttpServerResponse NewsStandIn::rangeReply(const QByteArray &mimeType, const QByteArray &bytes, const QByteArray &range)
{
    const qsizetype size = bytes.size();
    const QByteArray total = QByteArray::number(size);
    static const QRegularExpression single(u"^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*$"_qs);
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(range));
    if (range.isEmpty() || !match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        QHttpServerResponse whole(mimeType, bytes);
        whole.setHeader("Accept-Ranges", "bytes");
        return whole;
    }
    qsizetype first = 0;
    qsizetype last = size - 1;
    if (match.captured(1).isEmpty()) {
        first = std::max<qsizetype>(0, size - match.captured(2).toLongLong()); // the last N bytes
    } else {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty())
            last = std::min<qsizetype>(last, match.captured(2).toLongLong());
    }
    if (first >= size || first > last) {
        QHttpServerResponse unsatisfiable(Status::RequestRangeNotSatisfiable);
        unsatisfiable.setHeader("Content-Range", "bytes */" + total);
        return unsatisfiable;
    }
    QHttpServerResponse part(mimeType, bytes.mid(first, last - first + 1), Status::PartialContent);
    part.setHeader("Accept-Ranges", "bytes");
    part.setHeader("Content-Range",
                   "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total);
    return part;
}

QByteArray NewsStandIn::asset(const QString &name, const Article &article)
{
    const QString key = article.id + u'/' + name;
    if (const auto found = m_assets.constFind(key); found != m_assets.constEnd())
        return *found;
    QByteArray bytes;
    if (!article.markdown.contains(u'(' + name + u')') && !article.markdown.contains(u'/' + name + u')'))
        return bytes;
    if (name == u"tour.mov") {
        bytes = picturing::sampleMovie(QSize(320, 180), 24, 12);
    } else if (name.endsWith(u".png")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picturing::cover(article.title, QSize(960, 400), int(qHash(key) % 360)).save(&buffer, "PNG");
    }
    if (!bytes.isEmpty())
        m_assets.insert(key, bytes);
    return bytes;
}

} // namespace zorv::standin
