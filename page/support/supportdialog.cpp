#include "supportdialog.h"

#include "agentserviceclient.h"
#include "hostbridge.h"
#include "json.h"
#include "supportlogfiles.h"
#include "texts.h"

#include <QLoggingCategory>

namespace zorv {
namespace {

Q_LOGGING_CATEGORY(lcSupportDialog, "zorv.support")

QString limited(const QString &text)
{
    return text.size() > SupportDialog::maximumLength ? text.left(SupportDialog::maximumLength) : text;
}

// Sizes the service reports; anything that is not a number counts as nothing.
double sizeMember(const boost::json::value &value, const char *name)
{
    return json::numberMember(value, name).value_or(0);
}

} // namespace

QString SupportDialog::configuredSupportEmail()
{
    const QString configured = qEnvironmentVariable("ZORV_SUPPORT_EMAIL").trimmed();
    return configured.isEmpty() ? defaultSupportEmail : configured;
}

SupportDialog::SupportDialog(AgentServiceClient *agentService, Texts *texts, HostBridge *host, QObject *parent)
    : QObject(parent),
      m_client(agentService),
      m_texts(texts),
      m_host(host),
      m_logFiles(new SupportLogFiles(texts, this)),
      m_supportEmail(configuredSupportEmail())
{
    m_focusTimer.setSingleShot(true);
    m_focusTimer.setInterval(focusDelayMs);
    connect(&m_focusTimer, &QTimer::timeout, this, &SupportDialog::focusMainField);
    if (m_texts)
        connect(m_texts, &Texts::languageChanged, this, &SupportDialog::changed);
}

int SupportDialog::logFileCount() const
{
    return m_summary ? int(m_logFiles->logFileCount()) : 0;
}

bool SupportDialog::canSubmit() const
{
    return m_open && !m_receipt && !isBusy() && !m_message.trimmed().isEmpty();
}

QString SupportDialog::text(const QString &key, const QVariantMap &args) const
{
    return m_texts ? m_texts->text(key, args) : key;
}

QString SupportDialog::titleText() const
{
    return text(m_kind == Bug ? QStringLiteral("support.bug.title") : QStringLiteral("support.feedback.title"));
}

QString SupportDialog::hintText() const
{
    return text(m_kind == Bug ? QStringLiteral("support.bug.hint") : QStringLiteral("support.feedback.hint"));
}

QString SupportDialog::mainLabelText() const
{
    return text(m_kind == Bug ? QStringLiteral("support.field.what") : QStringLiteral("support.field.idea"));
}

QString SupportDialog::mainPlaceholderText() const
{
    return text(m_kind == Bug ? QStringLiteral("support.field.whatPlaceholder")
                              : QStringLiteral("support.field.ideaPlaceholder"));
}

QString SupportDialog::attachmentText() const
{
    if (!m_summary)
        return text(QStringLiteral("support.attach.loading"));
    if (!m_summary->supported)
        return text(QStringLiteral("support.attach.unsupported"));
    return text(QStringLiteral("support.attach.summary"),
                {{QStringLiteral("count"), logFileCount()}, {QStringLiteral("size"), reportSizeText(totalLogSize())}});
}

QString SupportDialog::filesToggleText() const
{
    return text(m_showFiles ? QStringLiteral("support.attach.hide") : QStringLiteral("support.attach.show"));
}

QString SupportDialog::sendText() const
{
    return text(m_action == Send ? QStringLiteral("support.sending") : QStringLiteral("support.send"));
}

QString SupportDialog::saveText() const
{
    return text(m_action == Save ? QStringLiteral("support.saving") : QStringLiteral("support.save"));
}

QString SupportDialog::signInText() const
{
    return text(QStringLiteral("support.error.auth"), {{QStringLiteral("email"), m_supportEmail}});
}

QString SupportDialog::doneLabelText() const
{
    return text(uploaded() ? QStringLiteral("support.done.sentLabel") : QStringLiteral("support.done.savedLabel"));
}

QString SupportDialog::doneTitleText() const
{
    return text(uploaded() ? QStringLiteral("support.done.sent") : QStringLiteral("support.done.saved"));
}

QString SupportDialog::doneHintText() const
{
    if (uploaded())
        return text(QStringLiteral("support.done.sentHint"));
    return text(QStringLiteral("support.done.savedHint"), {{QStringLiteral("email"), m_supportEmail}});
}

QString SupportDialog::reportIdText() const
{
    const QString id = reportId();
    return id.isEmpty() ? QStringLiteral("—") : id;
}

QString SupportDialog::archiveSizeText() const
{
    return showsSize() ? reportSizeText(archiveSize()) : QString();
}

QString SupportDialog::skippedText() const
{
    if (skippedCount() <= 0)
        return {};
    return text(QStringLiteral("support.done.skipped"), {{QStringLiteral("count"), skippedCount()}});
}

void SupportDialog::setKind(Kind kind)
{
    if (isBusy() || kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

void SupportDialog::setMessage(const QString &message)
{
    const QString cut = limited(message);
    if (isBusy() || cut == m_message)
        return;
    m_message = cut;
    emit changed();
}

void SupportDialog::setSteps(const QString &steps)
{
    const QString cut = limited(steps);
    if (isBusy() || cut == m_steps)
        return;
    m_steps = cut;
    emit changed();
}

void SupportDialog::setContactEmail(const QString &email)
{
    const QString cut = limited(email);
    if (isBusy() || cut == m_contactEmail)
        return;
    m_contactEmail = cut;
    emit changed();
}

void SupportDialog::setAttachLogs(bool attach)
{
    if (isBusy() || attach == m_attachLogs)
        return;
    m_attachLogs = attach;
    emit changed();
}

void SupportDialog::setShowFiles(bool show)
{
    if (show == m_showFiles)
        return;
    m_showFiles = show;
    emit changed();
}

boost::json::value SupportDialog::reportRequest() const
{
    const bool bug = m_kind == Bug;
    // The service reads the members in this order.
    boost::json::object report;
    report["kind"] = bug ? "bug" : "feedback";
    report["message"] = json::fromQString(m_message.trimmed());
    report["steps"] = bug ? json::fromQString(m_steps.trimmed()) : boost::json::string();
    report["contact_email"] = json::fromQString(m_contactEmail.trimmed());
    report["include_logs"] = bug && m_attachLogs;
    return report;
}

void SupportDialog::open(Kind kind)
{
    ++m_visit;
    m_open = true;
    m_kind = kind;
    m_message.clear();
    m_steps.clear();
    m_contactEmail.clear();
    m_attachLogs = true;
    m_showFiles = false;
    m_summary.reset();
    m_logFiles->setLogFiles({});
    m_action = NoAction;
    m_error.clear();
    m_signInNeeded = false;
    m_receipt.reset();
    emit changed();
    // After the dialog has come on screen: a field that is not shown yet cannot take the keyboard.
    m_focusTimer.start();
    loadDiagnostics();
}

void SupportDialog::close()
{
    if (!m_open)
        return;
    ++m_visit;
    m_open = false;
    m_action = NoAction; // whatever was on its way no longer belongs to this dialog
    m_focusTimer.stop();
    emit changed();
}

bool SupportDialog::requestClose()
{
    if (isBusy())
        return false;
    close();
    return true;
}

QCoro::Task<> SupportDialog::loadDiagnostics()
{
    QPointer<SupportDialog> self(this);
    const int visit = m_visit;
    boost::json::value reply;
    try {
        reply = co_await m_client->diagnostics();
    } catch (...) {
        // No summary: the line keeps saying it is loading, and the report can still be sent.
        co_return;
    }
    if (!self || visit != m_visit)
        co_return;
    readSummary(reply);
    emit changed();
}

void SupportDialog::readSummary(const boost::json::value &reply)
{
    if (!reply.is_object())
        return;
    Summary summary;
    summary.supported = json::boolMember(reply, "supported");
    summary.totalSize = sizeMember(reply, "total_log_size");
    QList<SupportLogFile> files;
    if (const auto *list = json::member(reply, "log_files"); list && list->is_array()) {
        files.reserve(qsizetype(list->get_array().size()));
        for (const auto &entry : list->get_array()) {
            if (entry.is_object())
                files.append({json::textMember(entry, "path"), sizeMember(entry, "size")});
        }
    }
    m_summary = summary;
    m_logFiles->setLogFiles(std::move(files));
}

QCoro::Task<> SupportDialog::submit(Action action)
{
    if (action == NoAction || !canSubmit())
        co_return;
    QPointer<SupportDialog> self(this);
    const int visit = m_visit;
    const boost::json::value report = reportRequest();
    m_action = action;
    m_error.clear();
    m_signInNeeded = false;
    emit changed();

    boost::json::value reply;
    std::exception_ptr failure;
    bool signedOut = false;
    try {
        // Two awaits rather than one over a conditional: GCC 12 mishandles a task temporary chosen
        // by ?: inside co_await.
        if (action == Send)
            reply = co_await m_client->sendReport(report);
        else
            reply = co_await m_client->exportReport(report);
    } catch (const ApiError &refusal) {
        failure = std::current_exception();
        signedOut = refusal.status() == 401;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || visit != m_visit)
        co_return;

    m_action = NoAction;
    if (signedOut)
        m_signInNeeded = true; // the notice says to save a copy instead; the form stays as it is
    else if (failure)
        m_error = errorDisplayText(failure);
    else
        m_receipt = readReceipt(reply, action);
    emit changed();
}

SupportDialog::Receipt SupportDialog::readReceipt(const boost::json::value &reply, Action action)
{
    Receipt receipt;
    receipt.reportId = json::textMember(reply, "report_id");
    // A receipt that does not say is taken at its request's word.
    const auto *uploaded = json::member(reply, "uploaded");
    receipt.uploaded = uploaded && uploaded->is_bool() ? uploaded->get_bool() : action == Send;
    receipt.archiveSize = std::max(0.0, sizeMember(reply, "archive_size"));
    receipt.localPath = json::textMember(reply, "local_path");
    if (const auto *skipped = json::member(reply, "skipped_logs"); skipped && skipped->is_array())
        receipt.skippedCount = int(skipped->get_array().size());
    return receipt;
}

void SupportDialog::revealArchive()
{
    if (!canReveal())
        return;
    const QString failure = m_host->revealPath(m_receipt->localPath);
    if (!failure.isEmpty())
        qCWarning(lcSupportDialog).noquote() << "[zorv] could not reveal the report:" << failure;
}

} // namespace zorv
