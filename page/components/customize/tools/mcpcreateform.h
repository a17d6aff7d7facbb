#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("mcpcreateinput.h")

namespace zorv {

class McpCreateInput;

// The create dialog while it is open, over the page's saved input: the category being typed, the
// submit attempt and the marks it brings, the icon box (its drop verdict, the image conversion,
// its error and copy), and whether the icon generator is open.
class McpCreateForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(McpCreateInput *input READ input WRITE setInput NOTIFY inputChanged REQUIRED)
    Q_PROPERTY(QString categoryText READ categoryText WRITE setCategoryText NOTIFY categoryTextChanged)
    Q_PROPERTY(bool submitAttempted READ submitAttempted NOTIFY marksChanged)
    Q_PROPERTY(QString serversErrorKey READ serversErrorKey NOTIFY marksChanged)
    Q_PROPERTY(bool nameInvalid READ nameInvalid NOTIFY marksChanged)
    Q_PROPERTY(bool descriptionInvalid READ descriptionInvalid NOTIFY marksChanged)
    Q_PROPERTY(int iconVerdict READ iconVerdict NOTIFY iconChanged)
    Q_PROPERTY(bool iconError READ iconError NOTIFY iconChanged)
    Q_PROPERTY(bool converting READ converting NOTIFY iconChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY iconChanged)
    Q_PROPERTY(bool generatorOpen READ generatorOpen WRITE setGeneratorOpen NOTIFY generatorOpenChanged)
public:
    static constexpr int CopiedMs = 1400;

    explicit McpCreateForm(QObject *parent = nullptr);

    McpCreateInput *input() const { return m_input; }
    void setInput(McpCreateInput *input);

    QString categoryText() const { return m_categoryText; }
    // Typing a "," adds what came before it as a category and clears the field; a pasted list
    // adds every piece before its last comma.
    void setCategoryText(const QString &text);
    // Enter, or leaving the field: the typed text becomes a category; the field is cleared.
    Q_INVOKABLE void commitCategory();
    // Backspace in the field: in an empty field it removes the last category. True when consumed.
    Q_INVOKABLE bool backspace();

    bool submitAttempted() const { return m_submitAttempted; }
    QString serversErrorKey() const;
    bool nameInvalid() const;
    bool descriptionInvalid() const;
    // Marks the attempt; true when the input may be installed.
    Q_INVOKABLE bool submit();

    // The icon box: 0 none, 1 accept, 2 reject (as the MCP view's verdicts).
    int iconVerdict() const { return m_iconVerdict; }
    Q_INVOKABLE void iconDragEntered(const QList<QUrl> &urls);
    Q_INVOKABLE void iconDragLeft();
    Q_INVOKABLE void iconDropped(const QList<QUrl> &urls);
    Q_INVOKABLE void takeIconFile(const QUrl &url) { takeIcon(url); }
    QCoro::Task<> takeIcon(QUrl url);
    // A picture from elsewhere (the generator): converted like a file.
    QCoro::Task<bool> takeIconBytes(QByteArray bytes);
    Q_INVOKABLE void removeIcon();
    Q_INVOKABLE void copyIcon();
    bool iconError() const { return m_iconError; }
    bool converting() const { return m_converting; }
    bool copied() const { return m_copied; }

    bool generatorOpen() const { return m_generatorOpen; }
    void setGeneratorOpen(bool open);

signals:
    void inputChanged();
    void categoryTextChanged();
    void marksChanged();
    void iconChanged();
    void generatorOpenChanged();

private:
    void setIconError(bool error);

    McpCreateInput *m_input = nullptr;
    QString m_categoryText;
    bool m_submitAttempted = false;
    int m_iconVerdict = 0;
    bool m_iconError = false;
    bool m_converting = false;
    bool m_copied = false;
    bool m_generatorOpen = false;
    QTimer m_copiedTimer;
};

} // namespace zorv
