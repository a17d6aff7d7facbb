#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

Q_MOC_INCLUDE("rechargepackages.h")

namespace zorv {

class AgentServiceClient;
class HostBridge;
class PaymentFlow;
class RechargePackages;
class Texts;
class TokensProvider;

// The recharge view's state: the package or free amount being bought, the charge gauge it
// previews, and the purchase from the payment address to the new balance.
class RechargeProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(RechargePackages *packages READ packages CONSTANT)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY changed)
    Q_PROPERTY(bool customFocused READ customFocused WRITE setCustomFocused NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString busyLabelKey READ busyLabelKey NOTIFY changed)
    Q_PROPERTY(QString noticeKey READ noticeKey NOTIFY changed)
    Q_PROPERTY(bool noticeIsError READ noticeIsError NOTIFY changed)
    Q_PROPERTY(double customValue READ customValue NOTIFY changed)
    Q_PROPERTY(double customTokens READ customTokens NOTIFY changed)
    Q_PROPERTY(double previewTokens READ previewTokens NOTIFY changed)
    Q_PROPERTY(double gaugeTokens READ gaugeTokens NOTIFY changed)
    // The gauge shows tokens not bought yet: it says so.
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    Q_PROPERTY(double level READ level NOTIFY changed)
    Q_PROPERTY(double overcharge READ overcharge NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(bool overcharged READ overcharged NOTIFY changed)
    Q_PROPERTY(double amountEuros READ amountEuros NOTIFY changed)
    Q_PROPERTY(qint64 cents READ cents NOTIFY changed)
    Q_PROPERTY(bool canPay READ canPay NOTIFY changed)
    // Ready-made texts in the page's language.
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString gaugeLabel READ gaugeLabel NOTIFY changed)
    Q_PROPERTY(QString gaugeTokensText READ gaugeTokensText NOTIFY changed)
    Q_PROPERTY(QString customHint READ customHint NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    // Whether the balance grew after the payment; false when it has not shown up yet.
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
    Q_PROPERTY(QString successTitle READ successTitle NOTIFY changed)
    Q_PROPERTY(QString successSubtitle READ successSubtitle NOTIFY changed)
public:
    enum Phase { Idle, Busy, Success };
    Q_ENUM(Phase)

    // 50 000 tokens fill the core; up to 100 000 it is overcharged.
    static constexpr double fullCharge = 50000;
    static constexpr double overchargeTop = 100000;
    static constexpr qint64 minimumCents = 500;
    static constexpr double maximumCustomEuros = 9999;
    // Balance reads after a confirmed payment: this many with a pause after each, then one more.
    static constexpr int confirmationPolls = 8;

    // host is null outside the desktop host; openUrl is the system opener.
    RechargeProvider(AgentServiceClient *client, TokensProvider *tokens, Texts *texts, HostBridge *host,
                     std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);

    RechargePackages *packages() const { return m_packages; }
    int hoveredIndex() const { return m_hovered; }
    int selectedIndex() const { return m_selected; }
    QString customText() const { return m_customText; }
    bool customFocused() const { return m_customFocused; }
    Phase phase() const { return m_phase; }
    QString busyLabelKey() const { return m_busyLabelKey; }
    // The notice under the button: none outside "idle"; the last purchase's outcome, else the
    // minimum when an amount below it is chosen.
    QString noticeKey() const;
    bool noticeIsError() const;

    // The free amount typed, in euros: 0 when not a number, at most 9999.
    double customValue() const;
    double customTokens() const;
    // What the gauge adds to the balance before paying: what the pointer rests on, else a free
    // amount being typed, else the chosen package; only while "idle".
    double previewTokens() const;
    double gaugeTokens() const;
    bool previewing() const;
    // "Preview +10.000" while previewing, else empty.
    QString previewText() const;
    double level() const;
    double overcharge() const;
    int percent() const;
    bool overcharged() const;
    // The chosen package's price, else the free amount; 0 when neither.
    double amountEuros() const;
    qint64 cents() const;
    bool canPay() const;

    QString percentText() const;
    QString gaugeLabel() const;
    QString gaugeTokensText() const;
    QString customHint() const;
    QString totalText() const;
    QString buttonLabel() const;
    QString noticeText() const;
    QString balanceText() const;
    bool confirmed() const { return m_confirmed; }
    QString successTitle() const;
    QString successSubtitle() const;

    void setCustomText(const QString &text);
    void setCustomFocused(bool focused);
    // Pointer or keyboard on a package; unhover clears only when that package is still the one.
    Q_INVOKABLE void hover(int index);
    Q_INVOKABLE void unhover(int index);
    Q_INVOKABLE void select(int index);

    // Buys the chosen amount; refused below the minimum and while a purchase runs.
    Q_INVOKABLE void pay() { purchase(); }
    QCoro::Task<> purchase();
    // Leaves the success panel.
    Q_INVOKABLE void done();

    // The view came on screen (the balance is read again) or went away (what it showed is
    // dropped, but a purchase under way goes on and its outcome shows on the next visit).
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    // The account signed out: a purchase under way settles nothing any more.
    void abandon();

    // The pause between balance reads while a payment is being confirmed.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

signals:
    void changed();

private:
    void mark(int hovered, int selected);
    void startAfresh();
    void setPhase(Phase phase);
    // Amounts in euros follow the page's language: "0,5 €" in Spanish.
    QChar decimalPoint() const;

    AgentServiceClient *m_client;
    TokensProvider *m_tokens;
    Texts *m_texts;
    PaymentFlow *m_payments;
    RechargePackages *m_packages;
    int m_hovered = -1;
    int m_selected = -1;
    QString m_customText;
    bool m_customFocused = false;
    Phase m_phase = Idle;
    QString m_busyLabelKey;
    QString m_resultNotice;
    int m_purchase = 0; // grows with each purchase and when one is abandoned: late outcomes are dropped
    bool m_confirmed = true;
    std::chrono::milliseconds m_pollInterval{1500};
};

} // namespace zorv
