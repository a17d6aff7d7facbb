#include "newsreader.h"

#include "agentserviceclient.h"
#include "agenttext.h"
#include "closedprefixhandback.h"
#include "newsmedia.h"
#include "newsprovider.h"
#include "streamtextstore.h"
#include "streamtypewriter.h"

using namespace Qt::StringLiterals;

namespace zorv {

QString newsRevealText(const QString &markdown, qsizetype limit)
{
    if (markdown.size() <= limit)
        return markdown;
    qsizetype end = closedPrefixEnd(QStringView(markdown).left(limit));
    if (end <= 0) {
        // No block ends early enough: cut at the limit, never inside a surrogate pair.
        end = limit;
        if (markdown.at(end - 1).isHighSurrogate())
            --end;
    }
    return markdown.left(end);
}

NewsReader::NewsReader(QObject *parent)
    : QObject(parent), m_document(new AgentTextDocument(this)), m_handBack(new ClosedPrefixHandBack(this))
{
    // The typewriter lets go of a block only once the document shows it, so none is missing while
    // a long prefix renders, and none is shown twice.
    m_handBack->setDocument(m_document);
    connect(m_handBack, &ClosedPrefixHandBack::handedChanged, this, &NewsReader::typedBaseChanged);
    connect(m_document, &AgentTextDocument::renderingChanged, this, [this] {
        if (m_revealing && m_revealSettled)
            finishReveal();
    });
}

QString NewsReader::typedBase() const
{
    return m_handBack->handed();
}

void NewsReader::setProvider(NewsProvider *provider)
{
    if (provider == m_provider)
        return;
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (m_provider)
        connect(m_provider, &NewsProvider::itemsLoaded, this, &NewsReader::articleChanged);
    emit providerChanged();
    emit articleChanged();
}

void NewsReader::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    emit articleChanged();
}

QString NewsReader::title() const
{
    const NewsItem *item = m_provider ? m_provider->items()->find(m_openId) : nullptr;
    return item ? item->title : QString();
}

QString NewsReader::byline() const
{
    const NewsItem *item = m_provider ? m_provider->items()->find(m_openId) : nullptr;
    if (!item)
        return {};
    QStringList parts;
    if (!item->author.isEmpty())
        parts << item->author;
    const QString date = newsDateText(item->createdAt, m_language);
    if (!date.isEmpty())
        parts << date;
    return parts.join(u" · "_s);
}

void NewsReader::open(const QString &newsId)
{
    if (newsId.isEmpty())
        return;
    stopRevealing();
    m_openId = newsId;
    if (m_provider)
        m_provider->markRead(newsId);
    emit articleChanged();

    // The document shows this article's media from this article's folder.
    m_document->setText({});
    const QUrl service = m_provider && m_provider->agentService() ? m_provider->agentService()->baseUrl() : QUrl();
    m_document->setImageResolver([service, newsId](AgentImage &image) {
        image.url = newsMediaAddress(service, newsId, image.url);
        image.video = isNewsVideo(image.url);
    });

    if (!m_contents.contains(newsId))
        request(newsId);
    else
        present();
    emit contentChanged();
}

void NewsReader::retry()
{
    if (!m_openId.isEmpty() && content(m_openId).status != ContentStatus::Loading)
        request(m_openId);
}

void NewsReader::back()
{
    if (m_openId.isEmpty())
        return;
    stopRevealing();
    m_openId.clear();
    m_document->setText({});
    emit articleChanged();
    emit contentChanged();
}

void NewsReader::openLink(const QString &address)
{
    if (address.isEmpty() || !m_provider)
        return;
    const QUrl url(address);
    m_provider->openLink(url.scheme().isEmpty() ? QUrl(mediaAddress(address)) : url);
}

QString NewsReader::mediaAddress(const QString &source) const
{
    const QUrl service = m_provider && m_provider->agentService() ? m_provider->agentService()->baseUrl() : QUrl();
    return newsMediaAddress(service, m_openId, source);
}

namespace {

// Built outside the coroutine: GCC 12 miscompiles braced initialisers inside a coroutine body.
NewsReader::Content loadingContent()
{
    return {NewsReader::ContentStatus::Loading, {}, {}};
}

NewsReader::Content failedContent(const QString &error)
{
    return {NewsReader::ContentStatus::Error, {}, error};
}

} // namespace

QCoro::Task<> NewsReader::request(QString newsId)
{
    QPointer<NewsReader> self(this);
    setContent(newsId, loadingContent());
    QPointer<AgentServiceClient> client = m_provider ? m_provider->agentService() : nullptr;
    if (!client) {
        setContent(newsId, failedContent(QStringLiteral("Unknown error")));
        co_return;
    }
    Content loaded;
    try {
        loaded.text = co_await client->newsContent(newsId);
        loaded.status = ContentStatus::Ready;
    } catch (...) {
        loaded.status = ContentStatus::Error;
        loaded.error = errorDisplayText(std::current_exception());
    }
    if (!self)
        co_return;
    setContent(newsId, loaded);
}

void NewsReader::setContent(const QString &newsId, Content content)
{
    m_contents.insert(newsId, std::move(content));
    if (newsId != m_openId)
        return;
    present();
    emit contentChanged();
}

void NewsReader::present()
{
    const Content current = content(m_openId);
    if (current.status != ContentStatus::Ready) {
        stopRevealing();
        m_document->setText({});
        return;
    }
    if (m_shown.contains(m_openId)) {
        if (!m_revealing)
            m_document->setText(current.text);
        return;
    }
    m_shown.insert(m_openId);
    m_revealing = true;
    m_revealSettled = false;
    m_revealText = newsRevealText(current.text, RevealLimit);
    m_handBack->setPrefix({});
    m_document->setText({});
    emit revealChanged();
}

void NewsReader::stopRevealing()
{
    if (!m_revealing)
        return;
    m_revealing = false;
    m_revealSettled = false;
    m_revealText.clear();
    m_handBack->setPrefix({});
    emit revealChanged();
}

void NewsReader::takeClosedPrefix(const QString &prefix)
{
    if (!m_revealing || m_revealSettled)
        return;
    m_document->setText(prefix);
    m_handBack->setPrefix(prefix);
}

void NewsReader::revealSettled()
{
    if (!m_revealing || m_revealSettled)
        return;
    m_revealSettled = true;
    m_document->setText(content(m_openId).text);
    finishReveal();
}

// The typed text stays until the whole article is on screen formatted.
void NewsReader::finishReveal()
{
    if (m_document->rendering())
        return;
    stopRevealing();
}

} // namespace zorv
