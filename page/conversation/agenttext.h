#pragma once

#include "markdown.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace zorv {

// An image an agent wrote on a line of its own. The address has passed checkedLinkAddress().
struct AgentImage {
    QString url;
    QString alt;
    QString title;
    bool video = false; // shown as a playable video rather than a picture

    bool operator==(const AgentImage &) const = default;
};

// Turns the address an image line was written with (in `url`) into the one its row carries; may
// mark the image as a video. Runs on worker threads too, so it must hold only copies. Without one,
// the address goes through checkedLinkAddress().
using AgentImageResolver = std::function<void(AgentImage &image)>;

// A part of an agent's text: Markdown, or a group of images shown as a row of cards.
struct AgentSegment {
    enum class Kind { Markdown, Images };

    Kind kind = Kind::Markdown;
    QString markdown;         // Markdown: trimmed, never empty
    QList<AgentImage> images; // Images: one or more

    bool operator==(const AgentSegment &) const = default;
};

// Splits an agent's text into its segments: a line holding nothing but one Markdown image is an
// image, consecutive image lines are one group, and every other line (blank ones included)
// belongs to the Markdown around it, so a blank line between two images makes two groups.
QList<AgentSegment> splitAgentText(const QString &text, const AgentImageResolver &resolver = {});

// One row of the agent text view.
struct AgentTextRow {
    enum class Kind { RichText, Code, Rule, Images };

    Kind kind = Kind::RichText;
    QString html;
    QString code;
    QString language;
    QList<AgentImage> images;

    bool operator==(const AgentTextRow &) const = default;
};

// The rows of a whole agent text: the blocks of each Markdown segment and one row per image
// group, in order. Pure; runs on any thread.
QList<AgentTextRow> agentTextRows(const QString &text, const MarkdownStyle &style = {},
                                  const AgentImageResolver &resolver = {});

// An agent's text as the rows a view shows. Setting a new text changes the rows in place: rows
// whose content is the same keep their delegates, so a growing message does not rebuild what was
// already shown. A long text renders on a worker thread; while it does, the rows show the
// previous text, and when several texts arrive meanwhile only the last one is rendered. Many new
// rows are handed out a slice at a time, each slice taking a few milliseconds of the views' work,
// so a long answer shows its beginning at once and the window stays responsive while the rest
// follows.
class AgentTextDocument : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The rows do not show the whole text yet.
    Q_PROPERTY(bool rendering READ rendering NOTIFY renderingChanged)
    // The latest text whose rows are all shown: the text itself once it is not rendering, the one
    // before while it is.
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // New rows are handed out together, never a slice at a time. For text taken over from a
    // typewriter: while a slice of a newer text shows, the older one is still reported as shown,
    // and the typewriter would go on showing what the slice shows.
    Q_PROPERTY(bool wholeRows READ wholeRows WRITE setWholeRows NOTIFY wholeRowsChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY styleChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor WRITE setMutedColor NOTIFY styleChanged)
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY styleChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY styleChanged)
    // The system's fixed-pitch family, for code.
    Q_PROPERTY(QString codeFamily READ codeFamily CONSTANT)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "rich", "code", "rule" or "images"
        HtmlRole,                    // rich: the rich text
        CodeRole,                    // code: the text
        LanguageRole,                // code: the info string
        ImagesRole,                  // images: list of {url, alt, title, video}
    };
    Q_ENUM(Role)

    // Texts up to this length render at once on the caller's thread, in a millisecond or two.
    static constexpr qsizetype SynchronousLimit = 4000;
    // Rows handed out at once whatever they cost; beyond them, slices end after SliceBudget.
    static constexpr int ImmediateRows = 3;
    static constexpr std::chrono::milliseconds SliceBudget{6};

    explicit AgentTextDocument(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool rendering() const { return m_rendering; }
    QString shownText() const { return m_shownText; }
    int count() const { return m_shown; }
    bool wholeRows() const { return m_wholeRows; }
    void setWholeRows(bool wholeRows);
    QString codeFamily() const { return m_style.codeFamily; }

    QColor linkColor() const { return QColor(m_style.linkColor); }
    void setLinkColor(const QColor &color) { setStyleColor(m_style.linkColor, color); }
    QColor mutedColor() const { return QColor(m_style.mutedColor); }
    void setMutedColor(const QColor &color) { setStyleColor(m_style.mutedColor, color); }
    QColor codeBackground() const { return QColor(m_style.codeBackground); }
    void setCodeBackground(const QColor &color) { setStyleColor(m_style.codeBackground, color); }
    QColor borderColor() const { return QColor(m_style.borderColor); }
    void setBorderColor(const QColor &color) { setStyleColor(m_style.borderColor, color); }

    // How the addresses of image lines are resolved from now on; the text renders again.
    void setImageResolver(AgentImageResolver resolver);

    // Every row of the current text, also those not handed out yet.
    const QList<AgentTextRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Made by QML, the text and its style are rendered once, when all of them are set.
    void classBegin() override;
    void componentComplete() override;

signals:
    void textChanged();
    void renderingChanged();
    void shownTextChanged();
    void countChanged();
    void wholeRowsChanged();
    void styleChanged();

private:
    void setStyleColor(QString &slot, const QColor &color);
    // Renders the current text, at once or on a worker thread by its length.
    void render();
    QCoro::Task<> renderInBackground();
    // Swaps in new rows: changed rows are announced, the list grows or shrinks at its end.
    void apply(const QList<AgentTextRow> &rows);
    // Hands out the next slice of rows.
    void reveal();
    void updateRendering();

    QString m_text;
    QString m_shownText;
    MarkdownStyle m_style;
    AgentImageResolver m_imageResolver;
    QList<AgentTextRow> m_rows;
    // How many of m_rows the model shows.
    int m_shown = 0;
    QTimer m_revealTimer;
    // Counts texts and styles; a background result for an older one is dropped.
    quint64 m_generation = 0;
    bool m_rendering = false;
    bool m_textPending = false; // a background render of the current text is under way
    bool m_workerBusy = false;
    bool m_inRender = false; // render() is on the stack: a background result must not land inside it
    bool m_constructing = false;
    bool m_wholeRows = false;
};

} // namespace zorv
