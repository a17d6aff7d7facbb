#include "icongenerator.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "httpreply.h"
#include "requests.h"
#include "json.h"
#include "mcpcreateform.h"
#include "mcpcreateinput.h"
#include "texts.h"
#include "toolssession.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zorv {
namespace {

// A generated icon is a picture of a few megabytes at most; a host that sends more than this, or
// stalls, is given up on instead of filling memory or keeping the dialog busy.
constexpr qint64 maxIconDownloadBytes = 40 * 1024 * 1024;
constexpr int iconDownloadTimeoutMs = 60000;

class DownloadError : public std::runtime_error {
public:
    DownloadError() : std::runtime_error("download failed") {}
};

} // namespace

IconGenerator::Subject IconGenerator::subjectOf(const QString &name, const QString &description, const QString &servers)
{
    if (const QString text = description.trimmed(); !text.isEmpty())
        return {QStringLiteral("mcp.iconGen.promptTemplate.description"), text};
    if (const QString text = name.trimmed(); !text.isEmpty())
        return {QStringLiteral("mcp.iconGen.promptTemplate.name"), text};
    if (const QString text = servers.trimmed(); !text.isEmpty())
        return {QStringLiteral("mcp.iconGen.promptTemplate.servers"), text};
    return {};
}

QString IconGenerator::shortName(const QString &model)
{
    return model.mid(model.lastIndexOf(u'/') + 1);
}

bool IconGenerator::isFetchable(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

IconGenerator::IconGenerator(QObject *parent) : QObject(parent)
{
    auto changed = [this] { emit canGenerateChanged(); };
    connect(this, &IconGenerator::modelsChanged, this, changed);
    connect(this, &IconGenerator::promptChanged, this, changed);
    connect(this, &IconGenerator::busyChanged, this, changed);
}

void IconGenerator::setSession(ToolsSession *session)
{
    if (m_session || !session)
        return;
    m_session = session;
    emit sessionChanged();
}

void IconGenerator::setForm(McpCreateForm *form)
{
    if (m_form || !form)
        return;
    m_form = form;
    if (McpCreateInput *input = form->input())
        connect(input, &McpCreateInput::changed, this, &IconGenerator::followSubject);
    followSubject();
    emit formChanged();
}

void IconGenerator::componentComplete()
{
    if (m_session && m_model.isEmpty())
        loadModels();
}

void IconGenerator::followSubject()
{
    McpCreateInput *input = m_form ? m_form->input() : nullptr;
    if (!input)
        return;
    m_subject = subjectOf(input->name(), input->description(), input->servers());
    if (!m_promptEdited) {
        m_prompt = m_subject.templateKey.isEmpty() || !m_session || !m_session->texts()
                       ? QString()
                       : m_session->texts()->text(m_subject.templateKey, {{QStringLiteral("subject"), m_subject.text}});
    }
    emit promptChanged();
}

void IconGenerator::editPrompt(const QString &prompt)
{
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    m_promptEdited = true;
    emit promptChanged();
}

void IconGenerator::setModel(const QString &model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit modelsChanged();
}

QCoro::Task<> IconGenerator::loadModels()
{
    QPointer<IconGenerator> self(this);
    m_loadingModels = true;
    emit modelsChanged();
    QStringList models;
    try {
        const boost::json::value reply = co_await m_session->agentService()->imageModels();
        const auto *list = reply.if_array();
        if (!list) {
            if (const auto *inner = json::member(reply, "models"); inner && inner->is_array())
                list = &inner->get_array();
        }
        if (list) {
            for (const auto &model : *list) {
                const auto *uses = json::member(model, "usage_cases");
                bool generates = false;
                if (uses && uses->is_array()) {
                    for (const auto &use : uses->get_array())
                        generates = generates || json::stringOr(use) == u"image_generation";
                }
                const QString name = json::textMember(model, "name");
                if (generates && !name.isEmpty())
                    models << name;
            }
        }
    } catch (...) {
        // No models: the selector says so.
    }
    if (!self)
        co_return;
    m_models = models;
    m_loadingModels = false;
    if (m_model.isEmpty() && !models.isEmpty())
        m_model = models.first();
    emit modelsChanged();
}

void IconGenerator::setBusy(bool busy, const QString &errorKey, const QString &error)
{
    m_busy = busy;
    m_errorKey = errorKey;
    m_error = error;
    emit busyChanged();
}

QCoro::Task<bool> IconGenerator::generateIcon()
{
    if (!canGenerate() || !m_session || !m_form)
        co_return false;
    QPointer<IconGenerator> self(this);
    QPointer<McpCreateForm> form(m_form);
    setBusy(true, {}, {});
    try {
        boost::json::object request{{"model_name", json::fromQString(m_model)}, {"reason", "mcp_icon"},
                                    {"prompt", json::fromQString(m_prompt)}, {"aspect_ratio", "1:1"},
                                    {"image_input", boost::json::array()}};
        const boost::json::value reply = co_await m_session->agentService()->generateImage(std::move(request));
        if (!self)
            co_return false;
        const QUrl url(json::textMember(reply, "url"));
        if (!isFetchable(url))
            throw DownloadError();
        QNetworkRequest fetch(url);
        fetch.setTransferTimeout(iconDownloadTimeoutMs);
        QPointer<QNetworkReply> download = m_session->network()->get(fetch);
        QNetworkReply *reading = download.data();
        connect(reading, &QNetworkReply::downloadProgress, reading, [reading](qint64 received, qint64 total) {
            if (received > maxIconDownloadBytes || total > maxIconDownloadBytes)
                reading->abort();
        });
        co_await http::ReplyDone(download);
        if (!download)
            throw DownloadError();
        download->deleteLater();
        if (!http::isSuccess(http::statusOf(download)) || download->error() != QNetworkReply::NoError)
            throw DownloadError();
        const QByteArray bytes = download->readAll();
        // A fast local host can deliver it all before the progress check gets a turn.
        if (bytes.size() > maxIconDownloadBytes)
            throw DownloadError();
        if (!self || !form)
            co_return false;
        const bool taken = co_await form->takeIconBytes(bytes);
        // The dialog may have been closed with the page's window while the picture was converted.
        if (!self)
            co_return false;
        if (!taken) {
            setBusy(false, QStringLiteral("mcp.err.icon"), {});
            co_return false;
        }
    } catch (const DownloadError &) {
        if (self)
            setBusy(false, QStringLiteral("mcp.iconGen.downloadError"), {});
        co_return false;
    } catch (...) {
        const QString text = errorDisplayText(std::current_exception());
        if (self)
            setBusy(false, {}, text);
        co_return false;
    }
    if (!self)
        co_return false;
    setBusy(false, {}, {});
    emit generated();
    co_return true;
}

} // namespace zorv
