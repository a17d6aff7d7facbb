#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// What a thread row was doing, kept by message id while its delegate comes and goes: the rows
// are made only near the view, so scrolling a row out and back builds it again from nothing. A
// message being edited keeps its draft, a tool card whether it is open, a streaming message how
// far it was typed.
class RowMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the thread")
public:
    using QObject::QObject;

    // The editor's text for the message being edited; undefined when it has none, so the editor
    // starts from the message.
    Q_INVOKABLE QVariant draft(const QString &messageId) const;
    Q_INVOKABLE void keepDraft(const QString &messageId, const QString &text);
    // Editing moved to another message, or ended: the drafts of the others are dropped, so that
    // editing a message again starts from its text.
    void editingChanged(const QString &editingId);
    // Whether the editor now made for the message takes the keyboard: only the first one since
    // its editing began, not one made again as its row comes back into the view.
    Q_INVOKABLE bool takeEditorFocus(const QString &messageId);

    Q_INVOKABLE bool toolOpen(const QString &messageId) const { return m_openTools.contains(messageId); }
    Q_INVOKABLE void setToolOpen(const QString &messageId, bool open);

    // How much of `text` the message's typewriter had put on screen; 0 when it typed another text.
    qsizetype typed(const QString &messageId, const QString &text) const;
    void noteTyped(const QString &messageId, const QString &text, qsizetype length);

    // The messages of the chat that are left; the others are forgotten.
    void keepOnly(const QSet<QString> &messageIds);
    void clear();

private:
    struct Typed {
        QString text; // the typewriter's target; its first `length` characters were shown
        qsizetype length = 0;
    };

    QHash<QString, QString> m_drafts;
    QString m_focusedEditor; // the message whose editor has had the keyboard
    QSet<QString> m_openTools;
    QHash<QString, Typed> m_typed;
};

} // namespace zorv
