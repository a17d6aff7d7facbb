#pragma once

#include "agenttext.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class ClosedPrefixHandBack;
class NewsProvider;

// The part of an article the typewriter types out the first time it is shown: the whole text when
// it is short; of a long one, its opening up to the end of the last whole block within `limit`
// characters (the rest appears formatted at once when the effect settles), so that the reveal never
// lays out more text than a few screens hold.
QString newsRevealText(const QString &markdown, qsizetype limit);

// The state of the news view, alive as long as the view: which article is open, the contents loaded
// for this view (kept until it goes), and the article's rendered Markdown. The first time an article
// is shown its text is typed out; the typewriter hands its completed blocks back as they close, and
// once it settles the whole article is shown formatted. A long article renders on a worker thread.
class NewsReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorv::NewsProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    // The page's language ("es" or "en"): dates are written in it.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString openId READ openId NOTIFY articleChanged)
    Q_PROPERTY(bool articleOpen READ articleOpen NOTIFY articleChanged)
    Q_PROPERTY(QString title READ title NOTIFY articleChanged)
    // The author and the date, separated by a dot when both exist.
    Q_PROPERTY(QString byline READ byline NOTIFY articleChanged)
    Q_PROPERTY(ContentStatus contentStatus READ contentStatus NOTIFY contentChanged)
    Q_PROPERTY(QString contentError READ contentError NOTIFY contentChanged)
    Q_PROPERTY(zorv::AgentTextDocument *document READ document CONSTANT)
    // The open article is being typed out.
    Q_PROPERTY(bool revealing READ revealing NOTIFY revealChanged)
    Q_PROPERTY(QString revealText READ revealText NOTIFY revealChanged)
    // What of the typed text the document shows formatted already: the typewriter's base.
    Q_PROPERTY(QString typedBase READ typedBase NOTIFY typedBaseChanged)
public:
    enum class ContentStatus { None, Loading, Ready, Error };
    Q_ENUM(ContentStatus)

    struct Content {
        ContentStatus status = ContentStatus::None;
        QString text;
        QString error;
    };

    // Longer articles are typed out only in part.
    static constexpr qsizetype RevealLimit = 6000;

    explicit NewsReader(QObject *parent = nullptr);

    NewsProvider *provider() const { return m_provider; }
    void setProvider(NewsProvider *provider);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);

    QString openId() const { return m_openId; }
    bool articleOpen() const { return !m_openId.isEmpty(); }
    QString title() const;
    QString byline() const;
    ContentStatus contentStatus() const { return content(m_openId).status; }
    QString contentError() const { return content(m_openId).error; }
    AgentTextDocument *document() const { return m_document; }
    bool revealing() const { return m_revealing; }
    QString revealText() const { return m_revealText; }
    QString typedBase() const;

    // What this view holds of an article.
    Content content(const QString &newsId) const { return m_contents.value(newsId); }
    bool wasShown(const QString &newsId) const { return m_shown.contains(newsId); }

    // Opens an article: marks it read and loads its content unless the view has it (in any state).
    Q_INVOKABLE void open(const QString &newsId);
    // Loads the open article's content again.
    Q_INVOKABLE void retry();
    // Back to the list.
    Q_INVOKABLE void back();
    // A link of the article, opened with the system; a relative one names a file beside it.
    Q_INVOKABLE void openLink(const QString &address);
    // The address of a picture or video of the open article; empty for nothing.
    Q_INVOKABLE QString mediaAddress(const QString &source) const;

    // From the typewriter: its closed prefix grew (or, empty, it started over).
    Q_INVOKABLE void takeClosedPrefix(const QString &prefix);
    // From the typewriter: everything is typed.
    Q_INVOKABLE void revealSettled();

signals:
    void providerChanged();
    void languageChanged();
    void articleChanged();
    void contentChanged();
    void revealChanged();
    void typedBaseChanged();

private:
    QCoro::Task<> request(QString newsId);
    void setContent(const QString &newsId, Content content);
    // Shows the open article's content: typed out the first time, else formatted.
    void present();
    void stopRevealing();
    void finishReveal();

    QPointer<NewsProvider> m_provider;
    QString m_language = QStringLiteral("es");
    QString m_openId;
    QHash<QString, Content> m_contents;
    QSet<QString> m_shown; // articles this view has shown, typed out once already
    AgentTextDocument *m_document;

    bool m_revealing = false;
    bool m_revealSettled = false;
    QString m_revealText;
    ClosedPrefixHandBack *m_handBack; // the typewriter's closed prefix, and what the document shows of it
};

} // namespace zorv
