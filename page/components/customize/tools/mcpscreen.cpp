/*
 * Drives the MCP view: it takes a dropped or chosen file to a confirmed installation, and removes
 * installed packages. A file passes from importUrl() through importFile(), which reads it on a
 * worker thread, to importText(), which parses it into m_pending; confirmImport() then hands that
 * document to the session. Removal is a coroutine that steps m_removal through its phases and
 * polls the agent service until the package has left its list. Both paths report through the one
 * error line kept by setError(). The session has to be set first, as its job, services and
 * catalogues do the actual work.
 */
#include "mcpscreen.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "catalogue.h"
#include "iconimage.h"
#include "json.h"
#include "mcpcreateinput.h"
#include "mcpdocument.h"
#include "mcpinstalljob.h"
#include "toolsserviceclient.h"
#include "toolssession.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace zorv {
namespace {

// An unreadable or oversized file leaves ok false, while an empty file is a successful read with
// empty text.
struct FileRead {
    bool ok = false;
    QByteArray text;
};

// Off the UI thread: a file too big for any MCP document is not read at all.
FileRead readLimited(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > icons::MaxFileBytes)
        return {};
    // Asks for one byte over the limit: a file that grew after the size check then shows up as too
    // long instead of being cut off unnoticed.
    QByteArray text = file.read(icons::MaxFileBytes + 1);
    if (text.size() > icons::MaxFileBytes || file.error() != QFileDevice::NoError)
        return {};
    return {true, std::move(text)};
}

// Takes the package list in two shapes: an object keyed by package id, or an array of records that
// carry the id as "package_id" or "id". A reply of another shape counts as not listed.
bool stillListed(const boost::json::value &packages, const QString &packageId)
{
    const auto key = json::fromQString(packageId);
    if (const auto *records = packages.if_object())
        return records->contains(key);
    if (const auto *records = packages.if_array()) {
        for (const auto &record : *records) {
            if (json::textMember(record, "package_id") == packageId || json::textMember(record, "id") == packageId)
                return true;
        }
    }
    return false;
}

// A type of its own, so that uninstallPackage() can tell a package that outlasted the checks from
// a failed service call and show a dictionary key instead of a service's text.
class StillListedError : public std::runtime_error {
public:
    StillListedError() : std::runtime_error("still listed") {}
};

} // namespace

McpScreen::McpScreen(QObject *parent) : QObject(parent) {}

McpScreen::~McpScreen() = default;

// Only the first session is taken; later calls and null do nothing, so the connections are made
// once. Items and status of the catalogue share packagesChanged(), because the packages and
// packagesLoading properties both notify through it.
void McpScreen::setSession(ToolsSession *session)
{
    if (m_session || !session)
        return;
    m_session = session;
    connect(session->job(), &McpInstallJob::changed, this, &McpScreen::onJobChanged);
    if (AgentsProvider *store = session->agents()) {
        connect(store->packages(), &Catalogue::itemsChanged, this, &McpScreen::packagesChanged);
        connect(store->packages(), &Catalogue::statusChanged, this, &McpScreen::packagesChanged);
    }
    emit sessionChanged();
    emit packagesChanged();
}

void McpScreen::componentComplete()
{
    // Catches up with a job that reached Done before this view existed, for which no further
    // changed() may come.
    onJobChanged();
}

void McpScreen::onJobChanged()
{
    // A finished installation shows in the list as soon as the view sees it.
    McpInstallJob *job = m_session ? m_session->job() : nullptr;
    // The job emits changed() for many reasons, so its key is remembered to reload once per
    // finished job. Keys start at 1 with the first job, which leaves the initial 0 of
    // m_seenDoneKey free to mean none seen.
    if (!job || job->phase() != McpInstallJob::Done || job->key() == m_seenDoneKey)
        return;
    m_seenDoneKey = job->key();
    if (AgentsProvider *store = m_session->agents())
        store->reloadPackages();
}

QVariantList McpScreen::packages() const
{
    QVariantList rows;
    AgentsProvider *store = m_session ? m_session->agents() : nullptr;
    if (!store)
        return rows;
    for (const boost::json::value &record : store->packages()->items()) {
        if (json::textMember(record, "source") != u"mcp")
            continue;
        const QString id = json::textMember(record, "package_id");
        // A record without a display name is listed under its id, so the row is not left blank.
        const QString name = json::textMember(record, "display_name");
        const QString icon = json::textMember(record, "icon_url");
        rows << QVariantMap{{QStringLiteral("id"), id},
                            {QStringLiteral("name"), name.isEmpty() ? id : name},
                            {QStringLiteral("description"), json::textMember(record, "description")},
                            {QStringLiteral("icon"), mcp::isShowableIcon(icon) ? icon : QString()}};
    }
    return rows;
}

bool McpScreen::packagesLoading() const
{
    AgentsProvider *store = m_session ? m_session->agents() : nullptr;
    return store && store->packages()->loading();
}

// Judges by type alone, before anything is read: one "application/json" is accepted, one
// "image/png" rejected, and two files are rejected whatever they are. An empty string, the unknown
// type, is accepted because importText() still checks the content.
McpScreen::Verdict McpScreen::verdictFor(const QStringList &fileTypes)
{
    if (fileTypes.isEmpty())
        return NoVerdict;
    if (fileTypes.size() > 1)
        return Reject;
    static const QStringList accepted{QString(), QStringLiteral("application/json"), QStringLiteral("text/json"),
                                      QStringLiteral("text/plain")};
    return accepted.contains(fileTypes.first().toLower()) ? Accept : Reject;
}

QString McpScreen::fileTypeOf(const QUrl &url)
{
    static const QMimeDatabase database;
    // Matching by extension does not open the file, which keeps this cheap during a drag. The
    // database's default type stands for no match and becomes an empty string.
    const QMimeType type = database.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

// Links that are not local files are left out of the verdict, so a drag with only such links gets
// NoVerdict and a later drop of it imports nothing.
void McpScreen::dragEntered(const QList<QUrl> &urls)
{
    ++m_dragDepth;
    QStringList types;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            types << fileTypeOf(url);
    }
    m_verdict = verdictFor(types);
    emit dropChanged();
}

void McpScreen::dragLeft()
{
    // Entering a nested item counts as a second entry: after two enters, one leave brings the
    // depth to 1 and the verdict stays; the second brings it to 0 and clears it. The floor at 0
    // absorbs a leave that arrives after a drop has reset the count.
    m_dragDepth = std::max(0, m_dragDepth - 1);
    if (m_dragDepth == 0)
        m_verdict = NoVerdict;
    emit dropChanged();
}

void McpScreen::dropped(const QList<QUrl> &urls)
{
    // Read before the reset below, which wipes the verdict the drop depends on.
    const bool accepted = m_verdict == Accept;
    m_dragDepth = 0;
    m_verdict = NoVerdict;
    emit dropChanged();
    if (!accepted)
        return;
    // The verdict was given on the local files alone; a link dragged along is not one of them.
    const auto file = std::find_if(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
    if (file != urls.end())
        importUrl(*file);
}

void McpScreen::importUrl(const QUrl &url)
{
    setError({}, {});
    if (!url.isLocalFile()) {
        setError(QStringLiteral("mcp.err.unreadable"), {});
        return;
    }
    importFile(url.toLocalFile(), QFileInfo(url.toLocalFile()).fileName());
}

// The parameters are taken by value, since the coroutine goes on after importUrl() has returned
// and its temporaries are gone.
QCoro::Task<> McpScreen::importFile(QString path, QString fileName)
{
    QPointer<McpScreen> self(this);
    m_reading = true;
    emit readingChanged();
    const FileRead read = co_await QtConcurrent::run(&readLimited, path);
    if (!self)
        co_return;
    m_reading = false;
    emit readingChanged();
    if (!read.ok) {
        setError(QStringLiteral("mcp.err.unreadable"), {});
        co_return;
    }
    importText(read.text, fileName);
}

// Nothing is installed here: the parsed document waits in m_pending for the user's confirmation. A
// refused text sets the error and leaves an earlier pending import as it was.
void McpScreen::importText(const QByteArray &text, const QString &fileName)
{
    setError({}, {});
    mcp::Parsed parsed = mcp::importFile(text, fileName);
    if (!parsed.error.isEmpty()) {
        setError(u"mcp.err."_qs + parsed.error, {});
        return;
    }
    m_pending = Pending{std::move(parsed.document), fileName};
    emit pendingChanged();
}

QVariantMap McpScreen::pending() const
{
    if (!m_pending)
        return {};
    const boost::json::object &metadata = mcp::metadataOf(m_pending->document);
    QStringList names;
    QVariantList launches;
    for (const mcp::LaunchSummary &launch : mcp::launchSummaries(m_pending->document)) {
        names << launch.name;
        launches << QVariantMap{{QStringLiteral("name"), launch.name},
                                {QStringLiteral("command"), launch.command},
                                {QStringLiteral("args"), launch.args},
                                {QStringLiteral("url"), launch.url},
                                {QStringLiteral("envNames"), launch.envNames}};
    }
    const QString icon = json::textMember(metadata, "icon_url");
    return {{QStringLiteral("displayName"), json::textMember(metadata, "display_name")},
            {QStringLiteral("description"), json::textMember(metadata, "description")},
            {QStringLiteral("icon"), mcp::isShowableIcon(icon) ? icon : QString()},
            {QStringLiteral("fileName"), m_pending->fileName},
            {QStringLiteral("packageId"), json::textMember(metadata, "id")},
            {QStringLiteral("servers"), names.join(u", ")},
            {QStringLiteral("launches"), launches}};
}

void McpScreen::cancelImport()
{
    if (!m_pending)
        return;
    m_pending.reset();
    emit pendingChanged();
}

bool McpScreen::confirmImport()
{
    // install() is reached only with a pending document and a session. The document is dropped
    // after install() has accepted it, so a refusal keeps the confirmation open for another try.
    if (!m_pending || !m_session || !m_session->install(m_pending->document))
        return false;
    m_pending.reset();
    emit pendingChanged();
    emit installStarted();
    return true;
}

void McpScreen::setCreateOpen(bool open)
{
    if (open == m_createOpen)
        return;
    m_createOpen = open;
    emit createOpenChanged();
}

bool McpScreen::submitCreate()
{
    // The dialog closes only once the job was accepted, so a refusal does not lose what the user
    // typed.
    if (!m_session || !m_session->installWritten())
        return false;
    setCreateOpen(false);
    emit installStarted();
    return true;
}

void McpScreen::askUninstall(const QString &packageId)
{
    // The row being removed keeps its question open to show the phase.
    if (m_askingId == packageId || m_removal != NotRemoving)
        return;
    m_askingId = packageId;
    emit removalChanged();
}

void McpScreen::cancelUninstall()
{
    if (m_removal != NotRemoving || m_askingId.isEmpty())
        return;
    m_askingId.clear();
    emit removalChanged();
}

// Emits even when the phase is unchanged, and the signal also covers askingId and removingId;
// callers therefore set those ids first.
void McpScreen::setRemoval(Removal removal)
{
    m_removal = removal;
    emit removalChanged();
}

QCoro::Task<> McpScreen::uninstallPackage(QString packageId)
{
    // m_removal doubles as the lock: it leaves NotRemoving before the first await, so a second
    // removal is turned away until this one ends.
    if (!m_session || m_removal != NotRemoving)
        co_return;
    QPointer<McpScreen> self(this);
    ToolsSession *session = m_session;
    QPointer<ToolsSession> sessionGuard(session);
    m_removingId = packageId;
    setError({}, {});
    setRemoval(Removing);
    // co_await is not allowed inside a catch handler, so the exception is kept here and dealt with
    // after the try block, where the catalogues can still be reloaded.
    std::exception_ptr failure;
    try {
        co_await session->toolsService()->uninstallMcp(packageId);
        if (!self)
            co_return;
        setRemoval(ReloadingBackend);
        co_await session->toolsService()->reloadActionDb();
        co_await session->agentService()->reloadPackages();
        if (!self)
            co_return;
        setRemoval(Verifying);
        bool gone = false;
        // The first check runs without a wait. With the defaults of 20 attempts 400 ms apart, a
        // package that stays listed costs 19 pauses, 7.6 seconds plus the time of the requests.
        for (int attempt = 0; attempt < verifyAttempts && !gone; ++attempt) {
            if (attempt > 0)
                co_await QCoro::sleepFor(verifyInterval);
            if (!self)
                co_return;
            const boost::json::value packages = co_await session->agentService()->packages();
            gone = !stillListed(packages, packageId);
            if (!self)
                co_return;
        }
        if (!gone)
            throw StillListedError();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !sessionGuard)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StillListedError &) {
            setError(QStringLiteral("mcp.remove.stillThere"), {});
        } catch (...) {
            setError({}, errorDisplayText(failure));
        }
    }
    // The list shows the truth either way.
    co_await session->reloadCatalogues();
    if (!self)
        co_return;
    // After a failure the question stays open beside the error, so the user can try again.
    if (!failure)
        m_askingId.clear();
    m_removingId.clear();
    setRemoval(NotRemoving);
}

void McpScreen::dismissError()
{
    setError({}, {});
}

// Callers fill either key or text and leave the other empty; two empty strings clear the line. An
// unchanged error emits nothing.
void McpScreen::setError(const QString &key, const QString &text)
{
    if (key == m_errorKey && text == m_errorText)
        return;
    m_errorKey = key;
    m_errorText = text;
    emit errorChanged();
}

} // namespace zorv
