#include "settingspanel.h"

#include "hostbridge.h"
#include "i18nprovider.h"
#include "launcherclient.h"
#include "navigation.h"
#include "page.h"
#include "preferences.h"
#include "shortcutdisplay.h"
#include "shortcuts.h"
#include "tutorialprovider.h"
#include "supportdialog.h"
#include "supportsession.h"
#include "updatesprovider.h"

#include <QKeyEvent>

namespace zorv {

namespace {

// A launcher that takes a restart or quit and never answers counts as unreachable after this.
constexpr std::chrono::seconds powerDeadline{10};

} // namespace

SettingsPanel::SettingsPanel(QObject *parent) : QObject(parent)
{
    m_powerDeadline.setSingleShot(true);
    m_powerDeadline.setInterval(powerDeadline);
    connect(&m_powerDeadline, &QTimer::timeout, this, [this] {
        if (m_powerPending == NoPowerChoice)
            return;
        ++m_powerAttempt; // its answer, should it come, no longer counts
        endPower({}, true);
    });
}

SettingsPanel::~SettingsPanel()
{
    // The view is going: the window's keys go back to their own handlers.
    if (m_captured)
        m_captured->removeEventFilter(this);
    // The dialog belongs to the panel: leaving the view closes it.
    if (SupportDialog *dialog = supportDialog(); dialog && supportOpen())
        dialog->close();
}

SupportDialog *SettingsPanel::supportDialog() const
{
    return m_page && m_page->support() ? m_page->support()->report() : nullptr;
}

void SettingsPanel::setPage(Page *page)
{
    if (page == m_page)
        return;
    if (m_page) {
        disconnect(m_page->i18n(), nullptr, this, nullptr);
        if (m_page->updates())
            disconnect(m_page->updates(), nullptr, this, nullptr);
        if (SupportDialog *dialog = supportDialog())
            disconnect(dialog, nullptr, this, nullptr);
    }
    m_page = page;
    if (m_page) {
        connect(m_page->i18n(), &I18nProvider::languageChanged, this, &SettingsPanel::localeChanged);
        connect(m_page->i18n(), &I18nProvider::languageChanged, this, &SettingsPanel::powerChanged);
        if (UpdatesProvider *updates = m_page->updates())
            connect(updates, &UpdatesProvider::statusChanged, this, &SettingsPanel::updateStatusChanged);
        setShortcut(readShortcut(m_page->preferences()));
        // The dialog closes itself (Cancel, Escape, the backdrop, Close): the panel follows.
        if (SupportDialog *dialog = supportDialog()) {
            connect(dialog, &SupportDialog::changed, this, [this, dialog] {
                if (!dialog->isOpen())
                    closeSupport();
            });
        }
    }
    emit pageChanged();
    emit localeChanged();
    emit updateStatusChanged();
}

void SettingsPanel::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    m_window = window;
    updateCapture();
    emit windowChanged();
}

void SettingsPanel::setMacOS(bool macOS)
{
    if (macOS == m_macOS)
        return;
    m_macOS = macOS;
    if (m_macOS)
        setListening(false);
    emit macOSChanged();
}

QString SettingsPanel::text(const QString &key) const
{
    return m_page ? m_page->i18n()->text(key) : key;
}

// Language.

QString SettingsPanel::locale() const
{
    return m_page ? m_page->i18n()->locale() : QStringLiteral("es");
}

QVariantList SettingsPanel::languages() const
{
    return m_page ? m_page->i18n()->languages() : QVariantList();
}

void SettingsPanel::setLocale(const QString &code)
{
    if (m_page)
        m_page->i18n()->setLocale(code);
}

// Shortcut.

QString SettingsPanel::shortcutLabel() const
{
    return shortcutDisplay(m_shortcut);
}

bool SettingsPanel::canReset() const
{
    return !m_listening && m_shortcut != QLatin1String(defaultShortcut);
}

void SettingsPanel::setShortcut(const QString &shortcut)
{
    if (shortcut == m_shortcut)
        return;
    const bool couldReset = canReset();
    m_shortcut = shortcut;
    emit shortcutChanged();
    if (couldReset != canReset())
        emit canResetChanged();
}

void SettingsPanel::setShortcutError(bool error)
{
    if (error == m_shortcutError)
        return;
    m_shortcutError = error;
    emit shortcutErrorChanged();
}

void SettingsPanel::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    const bool couldReset = canReset();
    m_listening = listening;
    updateCapture();
    emit listeningChanged();
    if (couldReset != canReset())
        emit canResetChanged();
}

void SettingsPanel::updateCapture()
{
    QQuickWindow *wanted = m_listening ? m_window.data() : nullptr;
    if (wanted == m_captured)
        return;
    if (m_captured)
        m_captured->removeEventFilter(this);
    m_captured = wanted;
    if (m_captured)
        m_captured->installEventFilter(this);
}

void SettingsPanel::startListening()
{
    if (m_macOS)
        return;
    setShortcutError(false);
    setListening(true);
}

void SettingsPanel::cancelListening()
{
    setListening(false);
}

bool SettingsPanel::capture(const KeyPress &press)
{
    if (!m_listening)
        return false;
    if (press.key == Qt::Key_Escape) {
        setListening(false);
        return true;
    }
    const QString combination = combinationText(press);
    if (!combination.isEmpty()) {
        setListening(false);
        apply(combination);
    }
    return true;
}

bool SettingsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_captured || !m_listening)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut of the window fires; the press itself comes next.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        capture(KeyPress::from(*static_cast<QKeyEvent *>(event)));
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SettingsPanel::resetShortcut()
{
    apply(QString::fromLatin1(defaultShortcut));
}

QCoro::Task<> SettingsPanel::apply(QString shortcut)
{
    if (!m_page)
        co_return;
    QPointer<SettingsPanel> self(this);
    const QString error = co_await applyShortcut(m_page->host(), m_page->preferences(), shortcut);
    if (!self)
        co_return;
    if (error.isEmpty()) {
        setShortcut(shortcut);
        setShortcutError(false);
    } else {
        setShortcutError(true);
    }
}

// Local data.

void SettingsPanel::askClear()
{
    if (m_clearConfirm)
        return;
    m_clearConfirm = true;
    emit clearChanged();
}

void SettingsPanel::declineClear()
{
    if (!m_clearConfirm || m_clearing)
        return;
    m_clearConfirm = false;
    emit clearChanged();
}

void SettingsPanel::confirmClear()
{
    if (!m_clearConfirm || m_clearing || !m_page)
        return;
    m_clearing = true;
    emit clearChanged();
    clearLocalData();
}

QCoro::Task<> SettingsPanel::clearLocalData()
{
    QPointer<Page> page(m_page);
    // The host starts every run with "PageUp"; with the stored choice gone it must be the one
    // registered now, without writing it back.
    co_await registerShortcut(page->host(), QString::fromLatin1(defaultShortcut));
    if (!page)
        co_return;
    page->preferences()->clear();
    if (HostBridge *host = page->host())
        host->reloadPage();
    else
        emit page->reloadRequested();
}

// Updates.

bool SettingsPanel::updateAvailable() const
{
    return m_page && m_page->updates() && m_page->updates()->available();
}

QString SettingsPanel::latestVersion() const
{
    if (!m_page || !m_page->updates())
        return {};
    return m_page->updates()->status().value(QStringLiteral("latest_version")).toString();
}

bool SettingsPanel::developerMode() const
{
    if (!m_page || !m_page->updates())
        return false;
    return m_page->updates()->status().value(QStringLiteral("developer_mode")).toBool();
}

void SettingsPanel::checkForUpdates()
{
    if (m_checking)
        return;
    m_checking = true;
    m_checked = false;
    emit checkChanged();
    check();
}

QCoro::Task<> SettingsPanel::check()
{
    QPointer<SettingsPanel> self(this);
    if (m_page && m_page->updates())
        co_await m_page->updates()->check(true);
    if (!self)
        co_return;
    // A failed check is silent: it ends as a finished one.
    m_checking = false;
    m_checked = true;
    emit checkChanged();
}

void SettingsPanel::openUpdateDialog()
{
    if (m_page && m_page->updates())
        m_page->updates()->openDialog();
}

// Help.

void SettingsPanel::openSupport(const QString &kind)
{
    if ((kind != u"bug" && kind != u"feedback") || kind == m_supportKind)
        return;
    m_supportKind = kind;
    emit supportChanged();
    if (SupportDialog *dialog = supportDialog())
        dialog->open(kind == u"feedback" ? SupportDialog::Feedback : SupportDialog::Bug);
}

void SettingsPanel::closeSupport()
{
    if (m_supportKind.isEmpty())
        return;
    m_supportKind.clear();
    emit supportChanged();
    if (SupportDialog *dialog = supportDialog(); dialog && dialog->isOpen())
        dialog->close();
}

// Restart and quit.

void SettingsPanel::requestPower(PowerChoice choice)
{
    if (choice == NoPowerChoice || m_powerPending != NoPowerChoice)
        return;
    m_powerConfirm = choice;
    m_powerError.clear();
    m_powerUnavailable = false;
    emit powerChanged();
}

void SettingsPanel::cancelPower()
{
    if (m_powerConfirm == NoPowerChoice)
        return;
    m_powerConfirm = NoPowerChoice;
    emit powerChanged();
}

void SettingsPanel::confirmPower()
{
    if (m_powerConfirm == NoPowerChoice || m_powerPending != NoPowerChoice)
        return;
    const PowerChoice choice = m_powerConfirm;
    m_powerConfirm = NoPowerChoice;
    m_powerPending = choice;
    m_powerError.clear();
    m_powerUnavailable = false;
    emit powerChanged();
    sendPower(choice);
}

QCoro::Task<> SettingsPanel::sendPower(PowerChoice choice)
{
    QPointer<SettingsPanel> self(this);
    const int attempt = ++m_powerAttempt;
    m_powerDeadline.start();
    QString failure;
    bool sent = false;
    bool unreachable = false;
    try {
        LauncherClient *launcher = m_page ? m_page->launcher() : nullptr;
        if (!launcher)
            throw ManagerUnavailableError();
        if (choice == Restart)
            co_await launcher->restart();
        else
            co_await launcher->shutdown();
        sent = true;
    } catch (const ManagerUnavailableError &) {
        unreachable = true;
    } catch (const std::exception &error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self || attempt != m_powerAttempt || m_powerPending == NoPowerChoice)
        co_return;
    m_powerDeadline.stop();
    // Accepted: the pending text stays until the launcher ends the product.
    if (sent)
        co_return;
    endPower(failure, unreachable);
}

void SettingsPanel::endPower(const QString &error, bool unavailable)
{
    m_powerPending = NoPowerChoice;
    m_powerError = error;
    m_powerUnavailable = unavailable;
    emit powerChanged();
}

QString SettingsPanel::powerError() const
{
    // Said in the language of the moment, which may change while the line shows.
    return m_powerUnavailable ? text(QStringLiteral("settings.power.unavailable")) : m_powerError;
}

// Developer.

void SettingsPanel::launchTutorial()
{
    if (m_page && m_page->tutorial())
        m_page->tutorial()->startTutorial();
    if (m_page && m_page->navigation())
        m_page->navigation()->navigate(QStringLiteral("main"));
}

} // namespace zorv
