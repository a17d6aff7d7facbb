/*
 * Turns an agent's Markdown into list rows and shows them bit by bit. The text is split into
 * Markdown and image segments, each Markdown segment is rendered into blocks, and the blocks
 * become rows. AgentTextDocument does this at once for short texts and on a worker thread for long
 * ones; both ways end in apply(), which reuses the leading rows it can, and reveal(), which
 * inserts the others in time slices. m_generation marks outdated worker results, and m_shown is
 * the number of rows the views know of, which can be less than m_rows holds.
 */
#include "agenttext.h"

#include "toolvalues.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

namespace {

// A line holding one Markdown image and nothing else: ![alt](address "optional title"). One per
// thread: texts are split on the worker threads too.
const QRegularExpression &imageLine()
{
    // Captures the alt text, the address and the title: ![Cat](a.png "Tom") gives "Cat", "a.png"
    // and "Tom".
    static thread_local const QRegularExpression pattern(
        QStringLiteral(R"re(^\s*!\[([^\]]*)\]\(\s*([^\s)]+)(?:\s+"([^"]*)")?\s*\)\s*$)re"));
    return pattern;
}

QString kindName(AgentTextRow::Kind kind)
{
    switch (kind) {
    case AgentTextRow::Kind::RichText:
        return QStringLiteral("rich");
    case AgentTextRow::Kind::Code:
        return QStringLiteral("code");
    case AgentTextRow::Kind::Rule:
        return QStringLiteral("rule");
    case AgentTextRow::Kind::Images:
        return QStringLiteral("images");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return {};
}

AgentTextRow::Kind rowKind(MarkdownBlock::Kind kind)
{
    switch (kind) {
    case MarkdownBlock::Kind::Code:
        return AgentTextRow::Kind::Code;
    case MarkdownBlock::Kind::Rule:
        return AgentTextRow::Kind::Rule;
    case MarkdownBlock::Kind::RichText:
        break;
    }
    return AgentTextRow::Kind::RichText;
}

// Colours with an alpha keep it: Qt's rich text reads #AARRGGBB.
QString styleColor(const QColor &color)
{
    // An opaque colour gives "#336699"; the same colour with alpha 128 gives "#80336699".
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

} // namespace

// Goes line by line, gathering Markdown lines until an image line closes them into a segment.
// Image lines that follow each other directly share one Images segment; any other line between
// them, even a blank one, starts a new one.
QList<AgentSegment> splitAgentText(const QString &text, const AgentImageResolver &resolver)
{
    QList<AgentSegment> segments;
    QStringList markdownLines;
    bool groupOpen = false;

    const auto closeMarkdown = [&] {
        const QString markdown = markdownLines.join(u'\n').trimmed();
        markdownLines.clear();
        if (!markdown.isEmpty())
            segments.append({AgentSegment::Kind::Markdown, markdown, {}});
    };

    // An image line inside a fenced code block is code, not a picture.
    static const QRegularExpression fenceLine(QStringLiteral(R"re(^ {0,3}(`{3,}|~{3,}))re"));
    QString fence; // the open fence's marker, empty outside a code block
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QRegularExpressionMatch fenceMatch = fenceLine.match(line);
        if (fenceMatch.hasMatch()) {
            const QString marker = fenceMatch.captured(1);
            // A fence closes only on the same character, at least as long as the opening one, with
            // nothing after it. Inside a fence opened with four backticks, a line of three stays
            // code, and so does "```cpp" inside a three-backtick fence.
            if (fence.isEmpty())
                fence = marker;
            else if (marker.front() == fence.front() && marker.size() >= fence.size()
                     && line.trimmed().size() == marker.size())
                fence.clear();
        }
        const QRegularExpressionMatch match = fence.isEmpty() && !fenceMatch.hasMatch()
                                                  ? imageLine().match(line)
                                                  : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            groupOpen = false;
            markdownLines.append(line.toString());
            continue;
        }
        // The Markdown before the image goes first, to keep the order of the text. Within an open
        // group there is none, so the last segment is still the group's.
        closeMarkdown();
        if (!groupOpen)
            segments.append({AgentSegment::Kind::Images, {}, {}});
        groupOpen = true;
        AgentImage image{match.captured(2), match.captured(1), match.captured(3)};
        // A resolver takes over the address as written; checkedLinkAddress() is applied only when
        // there is none.
        if (resolver)
            resolver(image);
        else
            image.url = checkedLinkAddress(image.url);
        segments.last().images.append(image);
    }
    closeMarkdown();

    if (segments.isEmpty() && !text.trimmed().isEmpty())
        segments.append({AgentSegment::Kind::Markdown, text, {}});
    return segments;
}

// The footnote and link reference definitions of a text (with their indented continuation
// lines), so a reference in one Markdown segment finds a definition that sits in another.
static QStringList referenceDefinitions(const QString &markdown)
{
    static const QRegularExpression definition(QStringLiteral(R"(^ {0,3}\[[^\]]+\]:)"));
    QStringList definitions;
    const QStringList lines = markdown.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!definition.match(lines[i]).hasMatch())
            continue;
        QString block = lines[i];
        // Moves i past the continuation lines, so they are not tested as definitions themselves.
        // "[^1]: First" and a following "    more" become one block.
        while (i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("    ")))
            block += u'\n' + lines[++i];
        definitions << block;
    }
    return definitions;
}

// Runs in the caller's thread for short texts and in a worker for long ones, so a resolver must be
// able to run in either.
QList<AgentTextRow> agentTextRows(const QString &text, const MarkdownStyle &style,
                                  const AgentImageResolver &resolver)
{
    QList<AgentTextRow> rows;
    const QList<AgentSegment> segments = splitAgentText(text, resolver);
    const qsizetype markdownSegments = std::count_if(segments.begin(), segments.end(), [](const AgentSegment &segment) {
        return segment.kind == AgentSegment::Kind::Markdown;
    });
    // A single Markdown segment already holds its own definitions. Text, image, text makes two
    // segments, and a footnote used in the first may be defined in the second.
    const QStringList definitions = markdownSegments > 1 ? referenceDefinitions(text) : QStringList();
    for (const AgentSegment &segment : segments) {
        if (segment.kind == AgentSegment::Kind::Images) {
            rows.append({AgentTextRow::Kind::Images, {}, {}, {}, segment.images});
            continue;
        }
        QString markdown = segment.markdown;
        // A definition the segment already contains is not added again.
        for (const QString &block : definitions) {
            if (!markdown.contains(block))
                markdown += QStringLiteral("\n\n") + block;
        }
        for (const MarkdownBlock &block : renderMarkdown(markdown, style))
            rows.append({rowKind(block.kind), block.html, block.code, block.language, {}});
    }
    return rows;
}

AgentTextDocument::AgentTextDocument(QObject *parent) : QAbstractListModel(parent)
{
    // With an interval of zero the timer fires at the next turn of the event loop, so input and
    // painting get their chance between two slices.
    m_revealTimer.setSingleShot(true);
    m_revealTimer.setInterval(0);
    connect(&m_revealTimer, &QTimer::timeout, this, &AgentTextDocument::reveal);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_style.codeFamily = ThreadValues::codeFamily();
}

void AgentTextDocument::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    // While QML is still assigning properties the text is only stored; componentComplete() then
    // renders once with the final style and resolver.
    if (!m_constructing)
        render();
}

void AgentTextDocument::setWholeRows(bool wholeRows)
{
    if (wholeRows == m_wholeRows)
        return;
    m_wholeRows = wholeRows;
    emit wholeRowsChanged();
    // Rows still waiting for their slice are shown now instead of at the timer's next turn.
    if (m_wholeRows && m_shown < m_rows.size()) {
        m_revealTimer.stop();
        reveal();
    }
}

void AgentTextDocument::setStyleColor(QString &slot, const QColor &color)
{
    const QString value = styleColor(color);
    if (value == slot)
        return;
    slot = value;
    emit styleChanged();
    // The style goes into the rendered rows, so a changed colour means rendering the text again.
    if (!m_text.isEmpty() && !m_constructing)
        render();
}

void AgentTextDocument::setImageResolver(AgentImageResolver resolver)
{
    m_imageResolver = std::move(resolver);
    if (!m_text.isEmpty() && !m_constructing)
        render();
}

void AgentTextDocument::classBegin()
{
    m_constructing = true;
}

void AgentTextDocument::componentComplete()
{
    m_constructing = false;
    if (!m_text.isEmpty())
        render();
}

void AgentTextDocument::render()
{
    // Makes the result of a worker still running outdated, also when the new text is short and
    // rendered right here.
    ++m_generation;
    if (m_text.size() <= SynchronousLimit) {
        m_textPending = false;
        apply(agentTextRows(m_text, m_style, m_imageResolver));
        return;
    }
    m_textPending = true;
    updateRendering();
    // A running worker is not joined by a second one: its loop sees the new generation and renders
    // the latest text next.
    if (!m_workerBusy) {
        // Set only for the part of the coroutine that runs inside this call, up to its first real
        // suspension.
        m_inRender = true;
        renderInBackground();
        m_inRender = false;
    }
}

QCoro::Task<> AgentTextDocument::renderInBackground()
{
    // The document may be destroyed during a wait, so self is checked after each one before any
    // member is touched.
    QPointer<AgentTextDocument> self(this);
    m_workerBusy = true;
    for (;;) {
        // Taken together with the text passed to the worker. If this is 4 and a new long text
        // raises m_generation to 5 meanwhile, the rows of 4 are dropped and the loop renders
        // again.
        const quint64 generation = m_generation;
        const QList<AgentTextRow> rows = co_await QtConcurrent::run(&agentTextRows, m_text, m_style, m_imageResolver);
        // A worker that finished before the wait began resumes this at once, still inside the
        // setText() that started it: the rows then come at the next turn of the event loop, as
        // always, not inside that call.
        if (self && m_inRender)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
        if (generation == m_generation) {
            m_textPending = false;
            apply(rows);
            break;
        }
        // A newer text came meanwhile: render it, unless it was short and is shown already.
        if (!m_textPending)
            break;
    }
    m_workerBusy = false;
}

// Rendering lasts while a worker's result is awaited or rows are still unrevealed. The shown text
// follows only after that, so shownTextChanged means that the whole text is in the rows.
void AgentTextDocument::updateRendering()
{
    const bool rendering = m_textPending || m_shown < m_rows.size();
    if (rendering != m_rendering) {
        m_rendering = rendering;
        emit renderingChanged();
    }
    if (!rendering && m_shownText != m_text) {
        m_shownText = m_text;
        emit shownTextChanged();
    }
}

// Replaces the rows while keeping the delegates that still fit. With 5 rows shown and 6 new ones
// whose kind first differs at row 2, rows 0 and 1 are updated in place, rows 2 to 4 are removed,
// and reveal() inserts the new rows 2 to 5.
void AgentTextDocument::apply(const QList<AgentTextRow> &rows)
{
    // A row that changes its kind needs another delegate: from the first such row on, the shown
    // rows go and the new ones come.
    int kept = int(std::min<qsizetype>(m_shown, rows.size()));
    for (int i = 0; i < kept; ++i) {
        if (m_rows[i].kind != rows[i].kind) {
            kept = i;
            break;
        }
    }
    for (int i = 0; i < kept; ++i) {
        // An unchanged row sends no signal, so its delegate is left alone when a text only grows
        // at its end.
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
    if (kept < m_shown) {
        beginRemoveRows({}, kept, m_shown - 1);
        m_rows.resize(kept);
        // Must change between the begin and end calls, as rowCount() reports m_shown.
        m_shown = kept;
        endRemoveRows();
        emit countChanged();
    }
    // Needs no model signal: the first m_shown rows are equal already, and the views do not know
    // of the others yet.
    m_rows = rows;
    m_revealTimer.stop();
    reveal();
}

void AgentTextDocument::reveal()
{
    QElapsedTimer slice;
    slice.start();
    const int oldShown = m_shown;
    while (m_shown < m_rows.size()) {
        // The first ImmediateRows rows are inserted whatever the time taken. After them the clock
        // is checked before each row, so a slice can overrun by the cost of one row.
        if (!m_wholeRows && m_shown >= ImmediateRows && slice.elapsed() >= SliceBudget.count()) {
            m_revealTimer.start();
            break;
        }
        // One row at a time: the views make its delegate while it is inserted, so the slice's
        // clock sees their work.
        beginInsertRows({}, m_shown, m_shown);
        ++m_shown;
        endInsertRows();
    }
    // Sent once per slice, not once per row.
    if (m_shown != oldShown)
        emit countChanged();
    updateRendering();
}

int AgentTextDocument::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant AgentTextDocument::data(const QModelIndex &index, int role) const
{
    // Checked against rowCount(), so a row that is stored but not yet revealed gives no data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AgentTextRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(row.kind);
    case HtmlRole:
        return row.html;
    case CodeRole:
        return row.code;
    case LanguageRole:
        return row.language;
    case ImagesRole: {
        QVariantList images;
        for (const AgentImage &image : row.images)
            images.append(QVariantMap{{QStringLiteral("url"), image.url},
                                      {QStringLiteral("alt"), image.alt},
                                      {QStringLiteral("title"), image.title},
                                      {QStringLiteral("video"), image.video}});
        return images;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> AgentTextDocument::roleNames() const
{
    // Delegates bind to these names, so a change here must be matched in the QML that uses them.
    return {{KindRole, "kind"},
            {HtmlRole, "html"},
            {CodeRole, "code"},
            {LanguageRole, "language"},
            {ImagesRole, "images"}};
}

} // namespace zorv
