#pragma once

#include "conversationsprovider.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The sidebar's conversations: one row per chat of the displayed history, with whether it runs
// and whether it is the open one, plus the temporary chat apart. Rows that did not change are left
// alone when the history reloads, and a run or a change of the open chat touches only its rows.
class HistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation session")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString temporaryChatId READ temporaryChatId NOTIFY temporaryChanged)
    Q_PROPERTY(bool temporaryRunning READ temporaryRunning NOTIFY temporaryChanged)
    Q_PROPERTY(bool temporaryActive READ temporaryActive NOTIFY temporaryChanged)
public:
    enum Role { ChatIdRole = Qt::UserRole + 1, TitleRole, FullTitleRole, UntitledRole, RunningRole, ActiveRole };
    Q_ENUM(Role)

    explicit HistoryModel(ConversationsProvider *chats, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    QString temporaryChatId() const { return m_temporaryId; }
    bool temporaryRunning() const { return m_temporaryRunning; }
    bool temporaryActive() const { return m_temporaryActive; }
    Q_INVOKABLE bool contains(const QString &chatId) const;

    // A title as one line fit for a row: control characters become spaces, runs of blanks one,
    // and at most `limit` characters are kept (an ellipsis marks the cut).
    static QString shownTitle(const QString &title, qsizetype limit);

signals:
    void countChanged();
    void temporaryChanged();

private:
    struct Row {
        HistoryEntry entry;
        bool running = false;
        bool active = false;
    };

    void applyHistory();
    void updateFlags();
    void updateTemporary();

    QPointer<ConversationsProvider> m_chats;
    QList<Row> m_rows;
    QString m_temporaryId;
    bool m_temporaryRunning = false;
    bool m_temporaryActive = false;
};

} // namespace zorv
