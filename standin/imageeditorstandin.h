#pragma once

#include "standinhttp.h"

#include <QHash>
#include <QHttpServer>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <boost/json.hpp>

#include <optional>

namespace zorv::standin {

// The image editor's side of the agent service: a model catalogue, operations that really draw
// their result from the request (so a tester can see what was asked), prompt helpers, and the
// saved results with thumbnails.
class ImageEditorStandIn : public QObject {
    Q_OBJECT
public:
    ImageEditorStandIn(QHttpServer &server, AccountAccess account, QObject *parent = nullptr);

    // Where the agent service is reached, for the image addresses it hands out.
    void setBaseUrl(const QString &base) { m_base = base; }

    // Tokens an image operation and a prompt request cost.
    static constexpr double imageCost = 25;
    static constexpr double promptCost = 2;

    // How an operation's reply names its result: the saved image's address (as the service does),
    // a plain address of a WebP copy, or no address at all (a faulty service).
    enum class ReplyForm { Saved, PlainWebp, NoUrl };
    static std::optional<ReplyForm> parseReplyForm(const QString &name);
    void setReplyForm(ReplyForm form) { m_replyForm = form; }
    // Adds `count` saved results of every kind, every third with a date that does not parse.
    void seedHistory(int count);

    boost::json::object saveState() const;
    void loadState(const boost::json::object &state);

signals:
    void changed();

private:
    struct Saved {
        boost::json::object entry; // id, reason, created_at, parameters
        QByteArray png;
        QByteArray thumbnail;
    };
    struct Failure {
        QHttpServerResponse::StatusCode status;
        QString detail;
    };

    void addRoutes(QHttpServer &server);
    std::optional<Failure> admit(double cost) const;
    std::optional<Failure> checkModel(const boost::json::object &body, const char *usage) const;
    QImage resolve(const boost::json::value &reference, std::optional<Failure> &failure) const;
    QHttpServerResponse store(QImage image, const boost::json::object &body, const QString &reason);

    AccountAccess m_account;
    QString m_base;
    boost::json::array m_models;
    QStringList m_order; // newest first
    QHash<QString, Saved> m_saved;
    QHash<QString, QByteArray> m_webp; // plain WebP copies, by id
    ReplyForm m_replyForm = ReplyForm::Saved;
};

} // namespace zorv::standin
