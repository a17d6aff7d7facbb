#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <chrono>

Q_MOC_INCLUDE("agenteditor.h")

namespace zorv {

class AgentEditor;

// The Prompt tab: the agent's system prompt as a small document. The draft is the editor's;
// this holds the save, the default prompt, the copy and their notices, the counts, and the
// indenting rules of Tab and Shift+Tab.
class PromptTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AgentEditor *editor READ editor WRITE setEditor NOTIFY editorChanged REQUIRED)
    Q_PROPERTY(QString shownText READ shownText NOTIFY textChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY textChanged)
    Q_PROPERTY(int words READ words NOTIFY textChanged)
    Q_PROPERTY(int lines READ lines NOTIFY textChanged)
    Q_PROPERTY(int characters READ characters NOTIFY textChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool loadingDefault READ loadingDefault NOTIFY busyChanged)
    Q_PROPERTY(bool savedNotice READ savedNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY noticeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    struct Counts {
        int words = 0;
        int lines = 0;
        int characters = 0;
        bool operator==(const Counts &) const = default;
    };
    // A change to the text for one Tab or Shift+Tab: [from, to) becomes `insert`, then the
    // selection runs from selectionStart to selectionEnd.
    struct Indent {
        int from = 0;
        int to = 0;
        QString insert;
        int selectionStart = 0;
        int selectionEnd = 0;
        bool operator==(const Indent &) const = default;
    };

    explicit PromptTab(QObject *parent = nullptr,
                       std::chrono::milliseconds savedFor = std::chrono::milliseconds(2200),
                       std::chrono::milliseconds copiedFor = std::chrono::milliseconds(1400));

    static Counts countsOf(QStringView text);
    static Indent indentOf(QStringView text, int selectionStart, int selectionEnd, bool outdent);

    AgentEditor *editor() const { return m_editor; }
    void setEditor(AgentEditor *editor);

    QString savedPrompt() const;
    QString shownText() const;
    bool dirty() const;
    int words() const { return counts().words; }
    int lines() const { return counts().lines; }
    int characters() const { return counts().characters; }
    bool saving() const { return m_saving; }
    bool loadingDefault() const { return m_loadingDefault; }
    bool savedNotice() const { return m_savedNotice.isActive(); }
    bool copied() const { return m_copied.isActive(); }
    QString error() const { return m_error; }

    // Every change of the text area sets the draft.
    Q_INVOKABLE void edit(const QString &text);
    // As QML applies it: {from, to, insert, selectionStart, selectionEnd}.
    Q_INVOKABLE QVariantMap indent(const QString &text, int selectionStart, int selectionEnd,
                                   bool outdent) const;
    Q_INVOKABLE void save() { savePrompt(); }
    QCoro::Task<> savePrompt();
    Q_INVOKABLE void loadDefault() { fetchDefault(); }
    QCoro::Task<> fetchDefault();
    // Drops the draft.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void dismissError() { setError({}); }

signals:
    void editorChanged();
    void textChanged();
    void busyChanged();
    void noticeChanged();
    void errorChanged();

private:
    Counts counts() const;
    void setError(const QString &error);

    QPointer<AgentEditor> m_editor;
    bool m_saving = false;
    bool m_loadingDefault = false;
    QTimer m_savedNotice;
    QTimer m_copied;
    QString m_error;
    // The counts of the text last counted: a long prompt is counted once per change, not per read.
    mutable QString m_countedText;
    mutable Counts m_counts;
};

} // namespace zorv
