#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <chrono>

Q_MOC_INCLUDE("page.h")

namespace zorv {

class Page;
class SupportDialog;
struct KeyPress;

// The settings view's state: language, global shortcut (with its key capture), clearing local
// data, updates, help, restart and quit. The view makes one each time it is shown, so all of it
// starts afresh then.
class SettingsPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorv::Page *page READ page WRITE setPage NOTIFY pageChanged)
    // The window whose key presses the capture takes while listening.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // On macOS the shortcut is fixed by the system; the section only says so.
    Q_PROPERTY(bool macOS READ macOS WRITE setMacOS NOTIFY macOSChanged)

    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY pageChanged)

    Q_PROPERTY(QString shortcut READ shortcut NOTIFY shortcutChanged)
    Q_PROPERTY(QString shortcutLabel READ shortcutLabel NOTIFY shortcutChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(bool shortcutError READ shortcutError NOTIFY shortcutErrorChanged)
    Q_PROPERTY(bool canReset READ canReset NOTIFY canResetChanged)

    Q_PROPERTY(bool clearConfirm READ clearConfirm NOTIFY clearChanged)
    Q_PROPERTY(bool clearing READ clearing NOTIFY clearChanged)

    Q_PROPERTY(bool checking READ checking NOTIFY checkChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY checkChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateStatusChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY updateStatusChanged)
    Q_PROPERTY(bool developerMode READ developerMode NOTIFY updateStatusChanged)

    Q_PROPERTY(QString supportKind READ supportKind NOTIFY supportChanged)
    Q_PROPERTY(bool supportOpen READ supportOpen NOTIFY supportChanged)

    Q_PROPERTY(PowerChoice powerConfirm READ powerConfirm NOTIFY powerChanged)
    Q_PROPERTY(PowerChoice powerPending READ powerPending NOTIFY powerChanged)
    Q_PROPERTY(QString powerError READ powerError NOTIFY powerChanged)
public:
    // Restart or quit, while its confirmation row is open or once sent.
    enum PowerChoice { NoPowerChoice, Restart, Quit };
    Q_ENUM(PowerChoice)

    explicit SettingsPanel(QObject *parent = nullptr);
    ~SettingsPanel() override;

    Page *page() const { return m_page; }
    void setPage(Page *page);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool macOS() const { return m_macOS; }
    void setMacOS(bool macOS);
    // How long a restart or quit may wait for the launcher before it counts as unreachable.
    void setPowerDeadline(std::chrono::milliseconds deadline) { m_powerDeadline.setInterval(deadline); }

    QString locale() const;
    QVariantList languages() const;
    Q_INVOKABLE void setLocale(const QString &code);

    QString shortcut() const { return m_shortcut; }
    QString shortcutLabel() const;
    bool listening() const { return m_listening; }
    bool shortcutError() const { return m_shortcutError; }
    bool canReset() const;
    // Clears the error and waits for a key combination.
    Q_INVOKABLE void startListening();
    Q_INVOKABLE void cancelListening();
    Q_INVOKABLE void resetShortcut();
    // One key press while listening: Escape cancels, a modifier alone keeps listening, anything
    // else with a name is applied. Returns whether the press was taken.
    bool capture(const KeyPress &press);

    bool clearConfirm() const { return m_clearConfirm; }
    bool clearing() const { return m_clearing; }
    Q_INVOKABLE void askClear();
    Q_INVOKABLE void declineClear();
    Q_INVOKABLE void confirmClear();

    bool checking() const { return m_checking; }
    bool checked() const { return m_checked; }
    bool updateAvailable() const;
    QString latestVersion() const;
    bool developerMode() const;
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openUpdateDialog();

    QString supportKind() const { return m_supportKind; }
    bool supportOpen() const { return !m_supportKind.isEmpty(); }
    // kind is "bug" or "feedback".
    Q_INVOKABLE void openSupport(const QString &kind);
    Q_INVOKABLE void closeSupport();

    PowerChoice powerConfirm() const { return m_powerConfirm; }
    PowerChoice powerPending() const { return m_powerPending; }
    QString powerError() const;
    Q_INVOKABLE void requestPower(zorv::SettingsPanel::PowerChoice choice);
    Q_INVOKABLE void cancelPower();
    Q_INVOKABLE void confirmPower();

    // Replays the first-run tutorial from its welcome, on the main view.
    Q_INVOKABLE void launchTutorial();

signals:
    void pageChanged();
    void windowChanged();
    void macOSChanged();
    void localeChanged();
    void shortcutChanged();
    void listeningChanged();
    void shortcutErrorChanged();
    void canResetChanged();
    void clearChanged();
    void checkChanged();
    void updateStatusChanged();
    void supportChanged();
    void powerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page's problem-report dialog, which the help section opens; null without one.
    SupportDialog *supportDialog() const;
    void setListening(bool listening);
    void setShortcut(const QString &shortcut);
    void setShortcutError(bool error);
    void updateCapture();
    // Back to the two buttons, with the failure's text or, when the launcher was out of reach, the unavailable notice.
    void endPower(const QString &error, bool unavailable = false);
    QString text(const QString &key) const;

    QCoro::Task<> apply(QString shortcut);
    QCoro::Task<> clearLocalData();
    QCoro::Task<> check();
    QCoro::Task<> sendPower(PowerChoice choice);

    QPointer<Page> m_page;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickWindow> m_captured; // the window the filter sits on, if any
#ifdef Q_OS_MACOS
    bool m_macOS = true;
#else
    bool m_macOS = false;
#endif
    QString m_shortcut = QStringLiteral("PageUp");
    bool m_listening = false;
    bool m_shortcutError = false;
    bool m_clearConfirm = false;
    bool m_clearing = false;
    bool m_checking = false;
    bool m_checked = false;
    QString m_supportKind;
    PowerChoice m_powerConfirm = NoPowerChoice;
    PowerChoice m_powerPending = NoPowerChoice;
    QString m_powerError;
    bool m_powerUnavailable = false;
    int m_powerAttempt = 0; // answers to an older request are ignored
    QTimer m_powerDeadline;
};

} // namespace zorv
