#include "prompttab.h"

#include "agenteditor.h"
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "catalogue.h"
#include "customizesession.h"
#include "json.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorv {

namespace {

constexpr auto unit = QLatin1String("  ");

} // namespace

PromptTab::PromptTab(QObject *parent, std::chrono::milliseconds savedFor, std::chrono::milliseconds copiedFor)
    : QObject(parent)
{
    for (QTimer *timer : {&m_savedNotice, &m_copied}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &PromptTab::noticeChanged);
    }
    m_savedNotice.setInterval(savedFor);
    m_copied.setInterval(copiedFor);
}

PromptTab::Counts PromptTab::countsOf(QStringView text)
{
    Counts counts;
    counts.characters = int(text.size());
    if (!text.isEmpty())
        counts.lines = int(text.count(u'\n')) + 1;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++counts.words;
        }
    }
    return counts;
}

PromptTab::Indent PromptTab::indentOf(QStringView text, int selectionStart, int selectionEnd, bool outdent)
{
    const int length = int(text.size());
    int start = std::clamp(std::min(selectionStart, selectionEnd), 0, length);
    int end = std::clamp(std::max(selectionStart, selectionEnd), 0, length);
    const QStringView selected = text.mid(start, end - start);
    if (!outdent && !selected.contains(u'\n'))
        return {start, end, unit, start + 2, start + 2};

    const int firstLine = start == 0 ? 0 : int(text.lastIndexOf(u'\n', start - 1)) + 1;
    qsizetype lastEnd = text.indexOf(u'\n', end);
    if (lastEnd < 0)
        lastEnd = length;
    QString block;
    block.reserve(lastEnd - firstLine + 16);
    int firstChange = 0;
    int totalChange = 0;
    bool first = true;
    qsizetype lineStart = firstLine;
    while (true) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0 || lineEnd > lastEnd)
            lineEnd = lastEnd;
        QStringView line = text.mid(lineStart, lineEnd - lineStart);
        int change = 0;
        if (outdent) {
            const int spaces = line.startsWith(unit) ? 2 : line.startsWith(u' ') ? 1 : 0;
            line = line.mid(spaces);
            change = -spaces;
        } else {
            block += unit;
            change = 2;
        }
        block += line;
        if (first)
            firstChange = change;
        first = false;
        totalChange += change;
        if (lineEnd >= lastEnd)
            break;
        block += u'\n';
        lineStart = lineEnd + 1;
    }
    return {firstLine, int(lastEnd), block, std::max(firstLine, start + firstChange),
            std::max(firstLine, end + totalChange)};
}

void PromptTab::setEditor(AgentEditor *editor)
{
    if (m_editor || !editor)
        return;
    m_editor = editor;
    connect(editor, &AgentEditor::draftsChanged, this, &PromptTab::textChanged);
    connect(editor, &AgentEditor::editedChanged, this, &PromptTab::textChanged);
    emit editorChanged();
    emit textChanged();
}

QString PromptTab::savedPrompt() const
{
    if (!m_editor || !m_editor->session())
        return {};
    const auto *agent = m_editor->session()->agents()->agents()->find(m_editor->editedId());
    const auto *config = agent ? json::member(*agent, "config") : nullptr;
    return config ? json::textMember(*config, "prompt") : QString();
}

QString PromptTab::shownText() const
{
    if (m_editor && m_editor->promptDraft().isValid())
        return m_editor->promptDraft().toString();
    return savedPrompt();
}

bool PromptTab::dirty() const
{
    return m_editor && m_editor->promptDraft().isValid() &&
           m_editor->promptDraft().toString() != savedPrompt();
}

PromptTab::Counts PromptTab::counts() const
{
    const QString text = shownText();
    // Shared data: the same text is not counted twice.
    if (text.isSharedWith(m_countedText) && !text.isEmpty())
        return m_counts;
    m_countedText = text;
    m_counts = countsOf(text);
    return m_counts;
}

void PromptTab::edit(const QString &text)
{
    if (!m_editor || text == shownText())
        return;
    m_editor->setPromptDraft(text);
}

QVariantMap PromptTab::indent(const QString &text, int selectionStart, int selectionEnd, bool outdent) const
{
    const Indent change = indentOf(text, selectionStart, selectionEnd, outdent);
    return {{QStringLiteral("from"), change.from},
            {QStringLiteral("to"), change.to},
            {QStringLiteral("insert"), change.insert},
            {QStringLiteral("selectionStart"), change.selectionStart},
            {QStringLiteral("selectionEnd"), change.selectionEnd}};
}

QCoro::Task<> PromptTab::savePrompt()
{
    if (!m_editor || !dirty() || m_saving)
        co_return;
    QPointer<PromptTab> self(this);
    QPointer<AgentEditor> editor = m_editor;
    const QString agentId = m_editor->editedId();
    const QString text = shownText();
    m_saving = true;
    emit busyChanged();
    setError({});
    std::exception_ptr failure;
    try {
        AgentsProvider::Changes changes;
        changes.emplace_back(QStringLiteral("config.prompt"), json::fromQString(text));
        co_await m_editor->session()->agents()->editAgent(agentId, std::move(changes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    emit busyChanged();
    if (failure) {
        // The draft stays: nothing typed is lost.
        setError(errorDisplayText(failure));
        co_return;
    }
    // What was saved is what the reloaded agent now holds; a draft typed during the save stays.
    if (editor && editor->editedId() == agentId && editor->promptDraft().toString() == text)
        editor->setPromptDraft({});
    m_copied.stop();
    m_savedNotice.start();
    emit noticeChanged();
    emit textChanged();
}

QCoro::Task<> PromptTab::fetchDefault()
{
    if (!m_editor || m_loadingDefault || m_saving)
        co_return;
    QPointer<PromptTab> self(this);
    const QString agentId = m_editor->editedId();
    m_loadingDefault = true;
    emit busyChanged();
    std::exception_ptr failure;
    QString prompt;
    try {
        prompt = co_await m_editor->session()->client()->defaultPrompt();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loadingDefault = false;
    emit busyChanged();
    if (failure) {
        setError(errorDisplayText(failure));
        co_return;
    }
    if (m_editor && m_editor->editedId() == agentId)
        m_editor->setPromptDraft(prompt);
}

void PromptTab::reset()
{
    if (!m_editor || m_saving)
        return;
    m_editor->setPromptDraft({});
    setError({});
}

void PromptTab::copy()
{
    const QString text = shownText();
    if (text.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    m_copied.start();
    emit noticeChanged();
}

void PromptTab::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

} // namespace zorv
