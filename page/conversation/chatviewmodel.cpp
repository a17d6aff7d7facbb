/*
 * Turns the active chat into the thread, queue and flags on show, and passes the user's actions on
 * to the provider. Signals about the chat, the balance or the language lead to rebuild, which
 * computes everything afresh, fills the two models, decides whether to scroll and ends with
 * stateChanged. The out-of-tokens notice takes a longer way: it is held back until a balance
 * refresh has ended, and that refresh calls rebuild again.
 */
#include "chatviewmodel.h"

#include "conversationsprovider.h"
#include "markdown.h"
#include "streamtextstore.h"
#include "texts.h"
#include "tokensprovider.h"

#include <QUrl>

#include <cmath>

namespace zorv {

ChatViewModel::ChatViewModel(ConversationsProvider *chats, TokensProvider *tokens, Texts *texts,
                             StreamTextStore *store, QObject *parent)
    : QObject(parent), m_chats(chats), m_tokens(tokens), m_texts(texts), m_store(store),
      m_items(new ThreadModel(this)), m_queue(new QueueModel(this))
{
    // Updates of chats in the background are skipped; activeChatChanged rebuilds when one of them
    // is opened.
    connect(chats, &ConversationsProvider::chatChanged, this, [this](const QString &chatId) {
        if (chatId == m_chats->activeChatId())
            rebuild();
    });
    connect(chats, &ConversationsProvider::activeChatChanged, this, &ChatViewModel::rebuild);
    connect(chats, &ConversationsProvider::editingIdChanged, this, [this] {
        m_items->memory()->editingChanged(editingId());
        emit stateChanged();
    });
    connect(chats, &ConversationsProvider::connectedChanged, this, &ChatViewModel::stateChanged);
    connect(chats, &ConversationsProvider::newChatFailedChanged, this, &ChatViewModel::stateChanged);
    // Tokens and texts may be null, but chats must not be here; the later checks of m_chats cover
    // a provider destroyed before this object.
    if (tokens)
        connect(tokens, &TokensProvider::balanceChanged, this, &ChatViewModel::rebuild);
    if (texts)
        connect(texts, &Texts::languageChanged, this, &ChatViewModel::rebuild);
    rebuild();
}

bool ChatViewModel::online() const
{
    return m_chats && m_chats->connected();
}

bool ChatViewModel::chatReady() const
{
    return m_chats && m_chats->acceptsMessages();
}

bool ChatViewModel::newChatFailed() const
{
    return m_chats && m_chats->newChatFailed();
}

QString ChatViewModel::editingId() const
{
    return m_chats ? m_chats->editingId() : QString();
}

QString ChatViewModel::tokenCount(double balance, const QString &language)
{
    // Halves round away from zero, so 999.5 becomes 1000. With 0.0 as the first argument, std::max
    // also turns a NaN balance into 0.
    const qint64 whole = std::llround(std::max(0.0, balance));
    const QString digits = QString::number(whole);
    const QChar separator = language == u"en" ? u',' : u'.';
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three: for
        // "1234567" before index 1 (six left) and index 4 (three left), giving 1,234,567 in
        // English.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

// Gives the text only if the flag is set and a refresh made for it has ended. The first call with
// the flag set starts that refresh and returns nothing; calls during it return nothing either.
std::optional<QString> ChatViewModel::noticeFor(const QString &chatId, bool due)
{
    if (!due) {
        // The next time the flag is set, the balance is read again first, also when a read
        // is still on its way now.
        if (m_noticeReady.remove(chatId) || m_noticeRefreshing.contains(chatId))
            ++m_noticeEpoch[chatId];
        return std::nullopt;
    }
    if (!m_noticeReady.contains(chatId)) {
        if (!m_noticeRefreshing.contains(chatId)) {
            // Marked before the call, because rebuilds that come while the balance is being read
            // must not start a second refresh.
            m_noticeRefreshing.insert(chatId);
            refreshForNotice(chatId);
        }
        return std::nullopt;
    }
    if (!m_texts)
        return std::nullopt;
    // Read at each rebuild instead of being kept from the refresh, so a notice on show follows
    // later balance changes.
    const double balance = m_tokens ? m_tokens->balance() : 0.0;
    return m_texts->text(QStringLiteral("chat.outOfTokens"),
                         {{QStringLiteral("tokens"), tokenCount(balance, m_texts->language())},
                          {QStringLiteral("min"), QStringLiteral("50")}});
}

// Takes the id by value: the coroutine outlives the call, and a reference could dangle after the
// wait.
QCoro::Task<> ChatViewModel::refreshForNotice(QString chatId)
{
    // The view model may be destroyed during the wait, so no member is touched after it until this
    // pointer has been checked.
    QPointer<ChatViewModel> self(this);
    const int epoch = m_noticeEpoch.value(chatId);
    if (m_tokens)
        co_await m_tokens->refresh();
    if (!self)
        co_return;
    // Removed whatever the epoch says. If the flag was cleared during the read, the epoch went
    // from 0 to 1, say, the chat does not become ready, and the rebuild below starts a new refresh
    // if the flag is set again.
    m_noticeRefreshing.remove(chatId);
    // A flag that was cleared meanwhile wants a fresh read when it is set again.
    if (m_noticeEpoch.value(chatId) == epoch)
        m_noticeReady.insert(chatId);
    rebuild();
}

void ChatViewModel::rebuild()
{
    const ChatState *chat = m_chats ? m_chats->activeChat() : nullptr;
    QList<ThreadItem> items;
    QList<QueuedItem> queue;
    if (chat) {
        const std::optional<QString> notice = noticeFor(chat->chatId, chat->insufficientTokens);
        std::optional<QString> interruption;
        if (chat->interrupted && m_texts)
            interruption = m_texts->text(QStringLiteral("chat.interrupted"));
        items = buildThreadItems(*chat, m_store, notice, interruption);
        queue = chat->pending;
    }
    // Compared before m_shownChatId is overwritten; no open chat counts as an empty id.
    const bool sameChat = m_shownChatId == (chat ? chat->chatId : QString());
    m_shownChatId = chat ? chat->chatId : QString();
    const bool working = chat && chat->running();
    // This and userLast read the items, so they must be worked out before the list is moved into
    // the model.
    const bool typing = showsThinking(items, working);
    const bool stopRequested = chat && chat->run.stopRequested();
    const bool cleaning = chat && chat->branching;
    const bool userLast = !items.isEmpty() && items.back().isUser();
    m_items->apply(std::move(items), sameChat);
    m_queue->apply(queue);

    const int count = m_items->count();
    int added = count - m_lastCount;
    if (count != m_lastCount || !sameChat) {
        // Also remembered while branching, so rows that came or went then are not counted as added
        // by a later rebuild.
        m_lastCount = count;
        if (!cleaning) {
            // Another chat shown opens at its end, whatever the rows of the one before.
            if (!sameChat)
                added = count;
            // From 4 rows to 5 scrolls smoothly if the new last row is the user's, and not at all
            // if it is an answer. From 4 to 6 jumps to the end; from 6 to 4 gives -2 and leaves
            // the view alone.
            if (added == 1 && userLast)
                emit scrollRequested(true);
            else if (added > 1)
                emit scrollRequested(false);
        }
    } else if (!cleaning && userLast && !m_userLast) {
        // A message sent in place of a row that left at the same time (a failed run's error)
        // is still a message sent.
        emit scrollRequested(true);
    }
    m_userLast = userLast;
    // A message the user queued goes to the end of the thread, below the answer: it is shown
    // there, as a sent one is.
    const int queued = m_queue->rowCount();
    if (sameChat && !cleaning && queued > m_lastQueueCount)
        emit scrollRequested(true);
    // Stored after a change of chat too, so the new chat's queue is the baseline and only later
    // growth scrolls.
    m_lastQueueCount = queued;
    // The flags are set together after the models are filled, so whoever reacts to stateChanged
    // reads one consistent set. A slot called directly by scrollRequested above still sees the
    // earlier values.
    m_working = working;
    m_typing = typing;
    m_stopRequested = stopRequested;
    m_cleaning = cleaning;
    emit stateChanged();
}

// Like the other forwarding calls below, this changes no state here and does nothing once the
// provider is gone.
void ChatViewModel::stop()
{
    if (m_chats)
        m_chats->stop();
}

void ChatViewModel::retryFrom(const QString &messageId)
{
    if (m_chats)
        m_chats->retry(messageId);
}

void ChatViewModel::editAndResend(const QString &messageId, const QString &text)
{
    if (m_chats)
        m_chats->editAndResend(messageId, text);
}

void ChatViewModel::switchBranch(const QString &branchId)
{
    if (m_chats)
        m_chats->switchBranch(branchId);
}

void ChatViewModel::beginEdit(const QString &messageId)
{
    if (m_chats)
        m_chats->beginEdit(messageId);
}

void ChatViewModel::cancelEdit()
{
    if (m_chats)
        m_chats->cancelEdit();
}

void ChatViewModel::removeQueued(const QString &itemId)
{
    if (m_chats)
        m_chats->removePending(itemId);
}

void ChatViewModel::beginEditQueued(const QString &itemId)
{
    if (m_chats)
        m_chats->beginEditPending(itemId);
}

void ChatViewModel::cancelEditQueued(const QString &itemId)
{
    if (m_chats)
        m_chats->cancelEditPending(itemId);
}

void ChatViewModel::saveQueued(const QString &itemId, const QString &text)
{
    if (m_chats)
        m_chats->savePending(itemId, text);
}

void ChatViewModel::steerQueued(const QString &itemId)
{
    if (m_chats)
        m_chats->steerPending(itemId);
}

void ChatViewModel::retryQueued(const QString &itemId)
{
    if (m_chats)
        m_chats->retryPending(itemId);
}

void ChatViewModel::retryNewChat()
{
    if (m_chats)
        m_chats->retryNewChat();
}

void ChatViewModel::openLink(const QString &address)
{
    // From here on only the checked address is used, never the one passed in.
    const QString checked = checkedLinkAddress(address);
    if (checked.isEmpty())
        return;
    const QString destination = inAppDestination(checked);
    if (!destination.isEmpty()) {
        emit inAppLinkActivated(destination);
        return;
    }
    // An address of the app's own scheme that leads to no destination is dropped here instead of
    // being handed outside; "ZORV:" counts as well.
    if (checked.startsWith(u"zorv:", Qt::CaseInsensitive))
        return;
    emit externalLinkActivated(QUrl(checked));
}

// Skips the in-app lookup of openLink, so even a link with a destination in the app goes out
// through externalLinkActivated.
void ChatViewModel::openExternally(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && !address.isEmpty())
        emit externalLinkActivated(url);
}

} // namespace zorv
