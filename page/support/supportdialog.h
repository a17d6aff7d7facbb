#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <boost/json.hpp>

#include <optional>

Q_MOC_INCLUDE("supportlogfiles.h")

namespace zorv {

class AgentServiceClient;
class HostBridge;
class SupportLogFiles;
class Texts;

// The problem-report and suggestion dialog's state: the form, what the report will attach, the
// send or save under way and the receipt that ends it. In QML it is SupportDialogState, so the
// view of the same module can be SupportDialog.
//
// The dialog's owner opens it with open() and may take it away with close() at any moment; the
// user's ways out (Escape, the backdrop, Cancel, Close) go through requestClose(), which is
// refused while a report is on its way. Whatever the service answers after the dialog was closed
// or opened again belongs to that earlier visit and is dropped.
class SupportDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SupportDialogState)
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString steps READ steps WRITE setSteps NOTIFY changed)
    Q_PROPERTY(QString contactEmail READ contactEmail WRITE setContactEmail NOTIFY changed)
    Q_PROPERTY(bool attachLogs READ attachLogs WRITE setAttachLogs NOTIFY changed)
    Q_PROPERTY(bool showFiles READ showFiles WRITE setShowFiles NOTIFY changed)
    // The diagnostics summary; none until it arrives, and none when it could not be read.
    Q_PROPERTY(bool summaryLoaded READ summaryLoaded NOTIFY changed)
    Q_PROPERTY(bool logsSupported READ logsSupported NOTIFY changed)
    Q_PROPERTY(int logFileCount READ logFileCount NOTIFY changed)
    Q_PROPERTY(double totalLogSize READ totalLogSize NOTIFY changed)
    Q_PROPERTY(bool hasLogFiles READ hasLogFiles NOTIFY changed)
    Q_PROPERTY(SupportLogFiles *logFiles READ logFiles CONSTANT)
    Q_PROPERTY(Action action READ action NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool canClose READ canClose NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool signInNeeded READ signInNeeded NOTIFY changed)
    // The receipt that replaces the form.
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY changed)
    Q_PROPERTY(QString reportId READ reportId NOTIFY changed)
    Q_PROPERTY(bool uploaded READ uploaded NOTIFY changed)
    Q_PROPERTY(double archiveSize READ archiveSize NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY changed)
    Q_PROPERTY(bool showsSize READ showsSize NOTIFY changed)
    Q_PROPERTY(bool showsPath READ showsPath NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal NOTIFY changed)
    Q_PROPERTY(bool insideHost READ insideHost CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(int messageLimit READ messageLimit CONSTANT)
    // Ready-made texts in the page's language.
    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString mainLabelText READ mainLabelText NOTIFY changed)
    Q_PROPERTY(QString mainPlaceholderText READ mainPlaceholderText NOTIFY changed)
    Q_PROPERTY(QString attachmentText READ attachmentText NOTIFY changed)
    Q_PROPERTY(QString filesToggleText READ filesToggleText NOTIFY changed)
    Q_PROPERTY(QString sendText READ sendText NOTIFY changed)
    Q_PROPERTY(QString saveText READ saveText NOTIFY changed)
    Q_PROPERTY(QString signInText READ signInText NOTIFY changed)
    Q_PROPERTY(QString doneLabelText READ doneLabelText NOTIFY changed)
    Q_PROPERTY(QString doneTitleText READ doneTitleText NOTIFY changed)
    Q_PROPERTY(QString doneHintText READ doneHintText NOTIFY changed)
    Q_PROPERTY(QString reportIdText READ reportIdText NOTIFY changed)
    Q_PROPERTY(QString archiveSizeText READ archiveSizeText NOTIFY changed)
    Q_PROPERTY(QString skippedText READ skippedText NOTIFY changed)
public:
    enum Kind { Bug, Feedback };
    Q_ENUM(Kind)
    enum Action { NoAction, Send, Save };
    Q_ENUM(Action)

    // The most the message and the steps hold, in characters.
    static constexpr int maximumLength = 8000;
    // The main field takes the keyboard this long after the dialog opens, once it is on screen.
    static constexpr int focusDelayMs = 120;
    static inline const QString defaultSupportEmail = QStringLiteral("support@zorv.app");

    // The address users may write to, from ZORV_SUPPORT_EMAIL, else the default.
    static QString configuredSupportEmail();

    // host is null outside the desktop host.
    SupportDialog(AgentServiceClient *agentService, Texts *texts, HostBridge *host, QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString steps() const { return m_steps; }
    QString contactEmail() const { return m_contactEmail; }
    bool attachLogs() const { return m_attachLogs; }
    bool showFiles() const { return m_showFiles; }
    bool summaryLoaded() const { return m_summary.has_value(); }
    bool logsSupported() const { return m_summary && m_summary->supported; }
    int logFileCount() const;
    double totalLogSize() const { return m_summary ? m_summary->totalSize : 0; }
    bool hasLogFiles() const { return logFileCount() > 0; }
    SupportLogFiles *logFiles() const { return m_logFiles; }
    Action action() const { return m_action; }
    bool isBusy() const { return m_action != NoAction; }
    bool canSubmit() const;
    bool canClose() const { return !isBusy(); }
    QString error() const { return m_error; }
    bool signInNeeded() const { return m_signInNeeded; }
    bool hasReceipt() const { return m_receipt.has_value(); }
    QString reportId() const { return m_receipt ? m_receipt->reportId : QString(); }
    bool uploaded() const { return m_receipt && m_receipt->uploaded; }
    double archiveSize() const { return m_receipt ? m_receipt->archiveSize : 0; }
    QString localPath() const { return m_receipt ? m_receipt->localPath : QString(); }
    int skippedCount() const { return m_receipt ? m_receipt->skippedCount : 0; }
    bool showsSize() const { return archiveSize() > 0; }
    bool showsPath() const { return m_receipt && !m_receipt->uploaded && !m_receipt->localPath.isEmpty(); }
    bool canReveal() const { return showsPath() && insideHost(); }
    bool insideHost() const { return m_host != nullptr; }
    QString supportEmail() const { return m_supportEmail; }
    int messageLimit() const { return maximumLength; }

    QString titleText() const;
    QString hintText() const;
    QString mainLabelText() const;
    QString mainPlaceholderText() const;
    QString attachmentText() const;
    QString filesToggleText() const;
    QString sendText() const;
    QString saveText() const;
    QString signInText() const;
    QString doneLabelText() const;
    QString doneTitleText() const;
    QString doneHintText() const;
    // The report id, or a dash when the service gave none.
    QString reportIdText() const;
    QString archiveSizeText() const;
    QString skippedText() const;

    // Edits of the form; ignored while a report is on its way. Texts longer than the limit are cut.
    void setKind(Kind kind);
    void setMessage(const QString &message);
    void setSteps(const QString &steps);
    void setContactEmail(const QString &email);
    void setAttachLogs(bool attach);
    void setShowFiles(bool show);

    // The body both report requests carry, built from the form as it stands.
    boost::json::value reportRequest() const;

    // Opens afresh with every field reset, and reads what a report would attach.
    Q_INVOKABLE void open(zorv::SupportDialog::Kind kind = Bug);
    // The owner takes the dialog away, whatever is under way.
    Q_INVOKABLE void close();
    // The user asks to leave; refused (false) while a report is on its way.
    Q_INVOKABLE bool requestClose();

    Q_INVOKABLE void send() { submit(Send); }
    Q_INVOKABLE void save() { submit(Save); }
    // Sends (uploads) or saves the report; refused when the form cannot be submitted.
    QCoro::Task<> submit(Action action);
    // Shows the saved archive in the file browser (only inside the host, for a saved archive).
    Q_INVOKABLE void revealArchive();

    QCoro::Task<> loadDiagnostics();

signals:
    void changed();
    // The view gives the keyboard to the main field.
    void focusMainField();

private:
    struct Summary {
        bool supported = false;
        double totalSize = 0;
    };
    struct Receipt {
        QString reportId;
        bool uploaded = false;
        double archiveSize = 0;
        QString localPath;
        int skippedCount = 0;
    };

    QString text(const QString &key, const QVariantMap &args = {}) const;
    static Receipt readReceipt(const boost::json::value &reply, Action action);
    void readSummary(const boost::json::value &reply);

    AgentServiceClient *m_client;
    Texts *m_texts;
    HostBridge *m_host;
    SupportLogFiles *m_logFiles;
    QTimer m_focusTimer;
    const QString m_supportEmail;

    bool m_open = false;
    int m_visit = 0; // grows with every opening and closing; replies of an earlier visit are dropped
    Kind m_kind = Bug;
    QString m_message;
    QString m_steps;
    QString m_contactEmail;
    bool m_attachLogs = true;
    bool m_showFiles = false;
    std::optional<Summary> m_summary;
    Action m_action = NoAction;
    QString m_error;
    bool m_signInNeeded = false;
    std::optional<Receipt> m_receipt;
};

} // namespace zorv
