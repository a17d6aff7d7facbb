#include "imageeditorstandin.h"

#include "json.h"
#include "picturing.h"

#include <QBuffer>
#include <QDateTime>
#include <QUuid>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

array strings(std::initializer_list<const char *> items)
{
    array list;
    for (const char *item : items)
        list.push_back(item);
    return list;
}

QString textMember(const object &body, const char *name)
{
    const auto *found = body.if_contains(name);
    return found ? json::stringOr(*found) : QString();
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QHttpServerResponse pngReply(const QByteArray &bytes)
{
    QHttpServerResponse response(QByteArrayLiteral("image/png"), bytes);
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400"));
    return response;
}

// Improvement instructions come in either language; a few words decide the flavour.
QString improvementSuffix(const QString &instruction)
{
    const QString lower = instruction.toLower();
    const std::pair<QStringList, QString> flavours[] = {
        {{u"detail"_qs, u"detall"_qs}, u"rich textures, fine detail, crisp focus, soft natural light"_qs},
        {{u"styl"_qs, u"estil"_qs}, u"bold stylised palette, dramatic composition, painterly finish"_qs},
        {{u"correct"_qs, u"corrig"_qs}, u"clear subject, balanced composition, accurate proportions"_qs},
        {{u"simpl"_qs}, u"minimal composition, clean background, a single clear subject"_qs},
        {{u"reimag"_qs}, u"reimagined as a surreal dreamscape with unexpected colours"_qs},
    };
    for (const auto &[words, suffix] : flavours) {
        for (const QString &word : words) {
            if (lower.contains(word))
                return suffix;
        }
    }
    return u"well lit, sharp, high quality"_qs;
}

} // namespace

ImageEditorStandIn::ImageEditorStandIn(QHttpServer &server, AccountAccess account, QObject *parent)
    : QObject(parent), m_account(std::move(account))
{
    const array ratios = strings({"match_input_image", "1:1", "16:9", "9:16", "4:3", "3:4", "3:2", "2:3"});
    m_models.push_back(object{{"name", "google/nano-banana-2"},
                              {"description", "Fast generation and edits with a choice of resolution."},
                              {"usage_cases", strings({"image_generation", "aspect_ratio", "resolution", "perspective", "inpainting"})},
                              {"allowed_values", object{{"aspect_ratio", ratios}, {"resolution", strings({"1K", "2K", "4K"})}}}});
    m_models.push_back(object{{"name", "google/nano-banana"},
                              {"description", "The first generation: square and wide pictures."},
                              {"usage_cases", strings({"image_generation", "aspect_ratio", "inpainting"})},
                              {"allowed_values", object{{"aspect_ratio", strings({"1:1", "16:9", "9:16"})}}}});
    m_models.push_back(object{{"name", "zorv/cutout"},
                              {"description", "Removes backgrounds."},
                              {"usage_cases", strings({"transparency"})}});
    addRoutes(server);
}

std::optional<ImageEditorStandIn::Failure> ImageEditorStandIn::admit(double cost) const
{
    if (!m_account.signedIn())
        return Failure{Status::Unauthorized, u"Not signed in"_qs};
    if (m_account.balance() < cost)
        return Failure{Status::PaymentRequired, u"Not enough tokens"_qs};
    return std::nullopt;
}

std::optional<ImageEditorStandIn::Failure> ImageEditorStandIn::checkModel(const object &body, const char *usage) const
{
    const QString name = textMember(body, "model_name");
    for (const auto &model : m_models) {
        if (json::stringOr(model.at("name")) != name)
            continue;
        for (const auto &use : model.at("usage_cases").as_array()) {
            if (use.is_string() && use.get_string() == usage)
                return std::nullopt;
        }
        return Failure{Status::UnprocessableEntity, u"Model %1 does not support %2"_qs.arg(name, QLatin1String(usage))};
    }
    return Failure{Status::UnprocessableEntity, name.isEmpty() ? u"model_name is required"_qs : u"Unknown model %1"_qs.arg(name)};
}

QImage ImageEditorStandIn::resolve(const value &reference, std::optional<Failure> &failure) const
{
    if (!reference.is_object()) {
        failure = Failure{Status::UnprocessableEntity, u"An image reference must be an object"_qs};
        return {};
    }
    const object &record = reference.get_object();
    if (const auto *id = record.if_contains("persisted_id")) {
        const auto found = m_saved.constFind(json::stringOr(*id));
        if (found == m_saved.constEnd()) {
            failure = Failure{Status::NotFound, u"No saved image %1"_qs.arg(json::stringOr(*id))};
            return {};
        }
        return QImage::fromData(found->png, "PNG");
    }
    static const QStringList types{u"image/png"_qs, u"image/jpeg"_qs, u"image/jpg"_qs, u"image/webp"_qs};
    const QString mime = textMember(record, "mime_type");
    if (!record.contains("base64") || !types.contains(mime)) {
        failure = Failure{Status::UnprocessableEntity, u"An image reference needs persisted_id, or base64 and a mime_type"_qs};
        return {};
    }
    QImage image = QImage::fromData(QByteArray::fromBase64(textMember(record, "base64").toLatin1()));
    if (image.isNull())
        failure = Failure{Status::UnprocessableEntity, u"The image data could not be read"_qs};
    return image;
}

QHttpServerResponse ImageEditorStandIn::store(QImage image, const object &body, const QString &reason)
{
    m_account.spend(imageCost);
    Saved saved;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    saved.png = encodePng(image);
    saved.thumbnail = encodePng(image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    object parameters;
    for (const char *name : {"model_name", "prompt", "aspect_ratio", "resolution"}) {
        if (const auto *found = body.if_contains(name); found && found->is_string())
            parameters[name] = *found;
    }
    saved.entry = object{{"id", json::fromQString(id)},
                         {"reason", json::fromQString(reason)},
                         {"created_at", json::fromQString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
                         {"parameters", parameters}};
    m_saved.insert(id, saved);
    m_order.prepend(id);
    emit changed();
    object reply{{"url", json::fromQString(u"%1/image-editor/persistence/%2/image"_qs.arg(m_base, id))},
                 {"persisted_id", json::fromQString(id)},
                 {"width", image.width()},
                 {"height", image.height()}};
    if (m_replyForm == ReplyForm::NoUrl) {
        reply.erase("url");
    } else if (m_replyForm == ReplyForm::PlainWebp) {
        QByteArray webp;
        QBuffer buffer(&webp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "WEBP");
        m_webp.insert(id, webp);
        reply["url"] = json::fromQString(u"%1/_standin/editor-images/%2.webp"_qs.arg(m_base, id));
    }
    return jsonReply(reply);
}

void ImageEditorStandIn::addRoutes(QHttpServer &server)
{
    server.route(u"/image-editor/models"_qs, Method::Get, [this] {
        if (!m_account.signedIn())
            return errorReply(Status::Unauthorized, u"Not signed in"_qs);
        return jsonReply(m_models);
    });

    // One handler shape for the four image operations: check, read the inputs, draw, store.
    using Draw = std::function<QImage(const object &body, const QList<QImage> &inputs, std::optional<Failure> &failure)>;
    const auto operation = [this, &server](const QString &path, const char *usage, bool inputIsList, Draw draw) {
        server.route(path, Method::Post, [this, usage, inputIsList, draw](const QHttpServerRequest &request) {
            if (const auto refused = admit(imageCost))
                return errorReply(refused->status, refused->detail);
            const auto body = jsonBody(request);
            if (!body)
                return errorReply(Status::UnprocessableEntity, u"The body must be a JSON object"_qs);
            if (const auto refused = checkModel(*body, usage))
                return errorReply(refused->status, refused->detail);
            std::optional<Failure> failure;
            QList<QImage> inputs;
            const value input = body->contains("image_input") ? body->at("image_input") : value(array());
            if (inputIsList && !input.is_array())
                return errorReply(Status::UnprocessableEntity, u"image_input must be a list"_qs);
            if (!inputIsList && !input.is_object())
                return errorReply(Status::UnprocessableEntity, u"image_input must be one image reference"_qs);
            for (const auto &reference : inputIsList ? input.get_array() : array{input}) {
                inputs << resolve(reference, failure);
                if (failure)
                    return errorReply(failure->status, failure->detail);
            }
            const QImage image = draw(*body, inputs, failure);
            if (failure)
                return errorReply(failure->status, failure->detail);
            return store(image, *body, textMember(*body, "reason"));
        });
    };

    operation(u"/image-editor/generate"_qs, "image_generation", true,
              [](const object &body, const QList<QImage> &inputs, std::optional<Failure> &failure) {
                  const QString prompt = textMember(body, "prompt").trimmed();
                  if (prompt.isEmpty()) {
                      failure = Failure{Status::UnprocessableEntity, u"prompt is required"_qs};
                      return QImage();
                  }
                  const QSize size = picturing::canvasSize(textMember(body, "aspect_ratio"), textMember(body, "resolution"),
                                                           inputs.isEmpty() ? QSize() : inputs.first().size());
                  return picturing::generated(prompt, textMember(body, "model_name"), size, inputs);
              });
    operation(u"/image-editor/edition/reshape"_qs, "aspect_ratio", false,
              [](const object &body, const QList<QImage> &inputs, std::optional<Failure> &) {
                  const QSize size = picturing::canvasSize(textMember(body, "aspect_ratio"), textMember(body, "resolution"),
                                                           inputs.first().size());
                  return picturing::reshaped(inputs.first(), size);
              });
    operation(u"/image-editor/edition/transparency"_qs, "transparency", false,
              [](const object &, const QList<QImage> &inputs, std::optional<Failure> &) {
                  return picturing::withoutBackground(inputs.first());
              });
    operation(u"/image-editor/edition/inpainting"_qs, "inpainting", false,
              [this](const object &body, const QList<QImage> &inputs, std::optional<Failure> &failure) {
                  const QString prompt = textMember(body, "prompt").trimmed();
                  if (prompt.isEmpty() || !body.contains("mask")) {
                      failure = Failure{Status::UnprocessableEntity, u"prompt and mask are required"_qs};
                      return QImage();
                  }
                  const QImage mask = resolve(body.at("mask"), failure);
                  if (failure)
                      return QImage();
                  return picturing::repainted(inputs.first(), mask, prompt);
              });

    server.route(u"/image-editor/prompts/improve"_qs, Method::Post, [this](const QHttpServerRequest &request) {
        if (const auto refused = admit(promptCost))
            return errorReply(refused->status, refused->detail);
        const QString prompt = queryValue(request, u"prompt"_qs).value_or(QString()).trimmed();
        const QString improvement = queryValue(request, u"improvement"_qs).value_or(QString());
        if (prompt.isEmpty())
            return errorReply(Status::UnprocessableEntity, u"prompt is required"_qs);
        m_account.spend(promptCost);
        return jsonReply(object{{"improved_prompt", json::fromQString(prompt + u", "_qs + improvementSuffix(improvement))}});
    });

    server.route(u"/image-editor/prompts/alternatives"_qs, Method::Post, [this](const QHttpServerRequest &request) {
        if (const auto refused = admit(promptCost))
            return errorReply(refused->status, refused->detail);
        const auto body = jsonBody(request);
        const value *count = body ? body->if_contains("n_alternatives") : nullptr;
        if (!count || !count->is_int64() || count->get_int64() < 2 || count->get_int64() > 5)
            return errorReply(Status::UnprocessableEntity, u"n_alternatives must be a whole number from 2 to 5"_qs);
        std::optional<Failure> failure;
        const QImage image = resolve(body->contains("image_input") ? body->at("image_input") : value(), failure);
        if (failure)
            return errorReply(failure->status, failure->detail);
        m_account.spend(promptCost);
        static const QStringList looks{u"at golden hour, warm backlight"_qs, u"as a watercolour illustration"_qs,
                                       u"in a moody cinematic night scene"_qs, u"as a clean studio product shot"_qs,
                                       u"in a retro 80s synthwave palette"_qs};
        const QString subject = image.width() >= image.height() ? u"A wide scene"_qs : u"A tall portrait"_qs;
        const QString prompt = textMember(*body, "prompt").trimmed();
        array prompts;
        for (int i = 0; i < count->get_int64(); ++i)
            prompts.push_back(json::fromQString(u"%1 %2 (%3)"_qs.arg(subject, looks[i], prompt)));
        return jsonReply(object{{"improved_prompts", prompts}});
    });

    server.route(u"/image-editor/persistence"_qs, Method::Get, [this] {
        if (!m_account.signedIn())
            return errorReply(Status::Unauthorized, u"Not signed in"_qs);
        array entries;
        for (const QString &id : std::as_const(m_order))
            entries.push_back(m_saved.value(id).entry);
        return jsonReply(entries);
    });
    server.route(u"/image-editor/persistence/<arg>"_qs, Method::Delete, [this](const QString &id) {
        if (!m_saved.remove(id))
            return errorReply(Status::NotFound, u"No saved image %1"_qs.arg(id));
        m_order.removeAll(id);
        emit changed();
        return emptyReply();
    });
    server.route(u"/image-editor/persistence/<arg>/image"_qs, Method::Get, [this](const QString &id) {
        const auto found = m_saved.constFind(id);
        return found == m_saved.constEnd() ? errorReply(Status::NotFound, u"No saved image %1"_qs.arg(id)) : pngReply(found->png);
    });
    server.route(u"/_standin/editor-images/<arg>"_qs, Method::Get, [this](const QString &file) {
        const QByteArray webp = m_webp.value(file.section(u'.', 0, 0));
        if (webp.isEmpty())
            return errorReply(Status::NotFound, u"No image %1"_qs.arg(file));
        return QHttpServerResponse(QByteArrayLiteral("image/webp"), webp);
    });
    server.route(u"/image-editor/persistence/<arg>/thumbnail"_qs, Method::Get, [this](const QString &id) {
        const auto found = m_saved.constFind(id);
        return found == m_saved.constEnd() ? errorReply(Status::NotFound, u"No saved image %1"_qs.arg(id))
                                           : pngReply(found->thumbnail);
    });
}

std::optional<ImageEditorStandIn::ReplyForm> ImageEditorStandIn::parseReplyForm(const QString &name)
{
    if (name == u"saved")
        return ReplyForm::Saved;
    if (name == u"webp")
        return ReplyForm::PlainWebp;
    if (name == u"no-url")
        return ReplyForm::NoUrl;
    return std::nullopt;
}

void ImageEditorStandIn::seedHistory(int count)
{
    static const char *reasons[] = {"generation", "resize: 16:9 · 2K", "background", "area", "perspective: Picado",
                                    "effect: Anime", "upscale: 4x"};
    // A handful of pictures serve every entry: thousands of them stay cheap to make and to keep.
    QList<std::pair<QByteArray, QByteArray>> pictures;
    for (int hue = 0; hue < 8; ++hue) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(hue * 45, 160, 200));
        pictures.append({encodePng(image), encodePng(image.scaled(128, 96))});
    }
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-count);
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString date = i % 3 == 2 ? u"not a date %1"_qs.arg(i)
                                        : start.addSecs(qint64(i) * 3600).toString(Qt::ISODateWithMs);
        Saved saved;
        saved.png = pictures[i % pictures.size()].first;
        saved.thumbnail = pictures[i % pictures.size()].second;
        saved.entry = object{{"id", json::fromQString(id)},
                             {"reason", reasons[i % std::size(reasons)]},
                             {"created_at", json::fromQString(date)},
                             {"parameters", object{{"model_name", "google/nano-banana-2"},
                                                   {"prompt", json::fromQString(u"seeded picture %1"_qs.arg(i))}}}};
        m_saved.insert(id, saved);
        m_order.prepend(id);
    }
}

object ImageEditorStandIn::saveState() const
{
    array saved;
    for (const QString &id : m_order) {
        const Saved &item = m_saved[id];
        saved.push_back(object{{"entry", item.entry},
                               {"png", json::fromQString(QString::fromLatin1(item.png.toBase64()))},
                               {"thumbnail", json::fromQString(QString::fromLatin1(item.thumbnail.toBase64()))}});
    }
    return object{{"saved", saved}};
}

void ImageEditorStandIn::loadState(const object &state)
{
    const auto *saved = state.if_contains("saved");
    if (!saved || !saved->is_array())
        return;
    for (const auto &item : saved->get_array()) {
        if (!item.is_object() || !item.get_object().contains("entry"))
            continue;
        const object &record = item.get_object();
        Saved entry{record.at("entry").is_object() ? record.at("entry").get_object() : object(),
                    QByteArray::fromBase64(textMember(record, "png").toLatin1()),
                    QByteArray::fromBase64(textMember(record, "thumbnail").toLatin1())};
        const QString id = textMember(entry.entry, "id");
        if (id.isEmpty() || m_saved.contains(id))
            continue;
        m_saved.insert(id, entry);
        m_order << id;
    }
}

} // namespace zorv::standin
