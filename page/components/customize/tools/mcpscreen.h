#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <boost/json/object.hpp>

#include <chrono>
#include <optional>

Q_MOC_INCLUDE("toolssession.h")

namespace zorv {

class ToolsSession;

// The MCP view while it is shown: drops and the chosen file, the confirmation of an import, the
// uninstall of a package with its check that the package is gone, and the error line.
class McpScreen : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ToolsSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(Verdict dropVerdict READ dropVerdict NOTIFY dropChanged)
    Q_PROPERTY(int dragDepth READ dragDepth NOTIFY dropChanged)
    // The error line: a dictionary key, or a service's own text.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    // The pending import, shown in the confirmation.
    Q_PROPERTY(bool confirming READ confirming NOTIFY pendingChanged)
    Q_PROPERTY(QVariantMap pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(bool createOpen READ createOpen WRITE setCreateOpen NOTIFY createOpenChanged)
    Q_PROPERTY(QString askingId READ askingId NOTIFY removalChanged)
    Q_PROPERTY(QString removingId READ removingId NOTIFY removalChanged)
    Q_PROPERTY(Removal removal READ removal NOTIFY removalChanged)
    // The installed MCP packages, in catalogue order, as {id, name, description, icon}.
    Q_PROPERTY(QVariantList packages READ packages NOTIFY packagesChanged)
    Q_PROPERTY(bool packagesLoading READ packagesLoading NOTIFY packagesChanged)
public:
    enum Verdict { NoVerdict, Accept, Reject };
    Q_ENUM(Verdict)
    enum Removal { NotRemoving, Removing, ReloadingBackend, Verifying };
    Q_ENUM(Removal)

    explicit McpScreen(QObject *parent = nullptr);
    ~McpScreen() override;

    ToolsSession *session() const { return m_session; }
    void setSession(ToolsSession *session);
    void classBegin() override {}
    void componentComplete() override;

    // The verdict of a drag carrying these file items (their types, lower case; "" when unknown).
    static Verdict verdictFor(const QStringList &fileTypes);
    // A file's type as a drop reports it: its MIME type by name, empty when unknown.
    static QString fileTypeOf(const QUrl &url);

    Verdict dropVerdict() const { return m_verdict; }
    int dragDepth() const { return m_dragDepth; }
    // A drag carrying files entered (nested entries count) or left; a drop ends it.
    Q_INVOKABLE void dragEntered(const QList<QUrl> &urls);
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void dropped(const QList<QUrl> &urls);
    // The chooser's or the drop's file is read and imported.
    Q_INVOKABLE void importUrl(const QUrl &url);
    QCoro::Task<> importFile(QString path, QString fileName);
    // An imported text, as importUrl gives it after reading.
    void importText(const QByteArray &text, const QString &fileName);

    QString errorKey() const { return m_errorKey; }
    QString errorText() const { return m_errorText; }
    Q_INVOKABLE void dismissError();
    bool reading() const { return m_reading; }

    bool confirming() const { return m_pending.has_value(); }
    QVariantMap pending() const;
    Q_INVOKABLE void cancelImport();
    // Starts the install job with the pending document; false while a job runs (nothing changes).
    Q_INVOKABLE bool confirmImport();

    bool createOpen() const { return m_createOpen; }
    void setCreateOpen(bool open);
    // Starts the job with the create dialog's document and closes the dialog; false (dialog kept)
    // while a job runs or the input is invalid.
    Q_INVOKABLE bool submitCreate();

    QString askingId() const { return m_askingId; }
    QString removingId() const { return m_removingId; }
    Removal removal() const { return m_removal; }
    Q_INVOKABLE void askUninstall(const QString &packageId);
    Q_INVOKABLE void cancelUninstall();
    Q_INVOKABLE void uninstall(const QString &packageId) { uninstallPackage(packageId); }
    QCoro::Task<> uninstallPackage(QString packageId);

    QVariantList packages() const;
    bool packagesLoading() const;

    // The checks after an uninstall: how many, and how far apart.
    int verifyAttempts = 20;
    std::chrono::milliseconds verifyInterval{400};

signals:
    void sessionChanged();
    void dropChanged();
    void errorChanged();
    void readingChanged();
    void pendingChanged();
    void createOpenChanged();
    void removalChanged();
    void packagesChanged();
    // The install job started: the install view opens.
    void installStarted();

private:
    void setError(const QString &key, const QString &text);
    void setRemoval(Removal removal);
    void onJobChanged();

    ToolsSession *m_session = nullptr;
    Verdict m_verdict = NoVerdict;
    int m_dragDepth = 0;
    QString m_errorKey;
    QString m_errorText;
    bool m_reading = false;
    struct Pending {
        boost::json::object document;
        QString fileName;
    };
    std::optional<Pending> m_pending;
    bool m_createOpen = false;
    QString m_askingId;
    QString m_removingId;
    Removal m_removal = NotRemoving;
    int m_seenDoneKey = 0;
};

} // namespace zorv
