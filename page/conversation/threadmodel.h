#pragma once

#include "chatstate.h"
#include "rowmemory.h"
#include "threaditems.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The thread's rows. A new list of items is applied as row changes — rows that kept their place
// and content are left alone, so views and their typewriters survive every update of the chat.
class ThreadModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // What the rows were doing, for a row that is built again.
    Q_PROPERTY(zorv::RowMemory *memory READ memory CONSTANT)
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        KindRole,
        SideRole,
        TextRole,
        StreamingRole,
        RevealRole,
        TypewriterRole,
        TypewriterModeRole,
        IsErrorRole,
        FailedRunRole,
        ImagesRole,
        ToolNameRole,
        ToolStatusRole,
        ToolArgRowsRole,
        ToolResultRowsRole,
        ToolErrorRowsRole,
        ToolExpandableRole,
        ToolMcpRole,
        ToolDetailRole,
        ToolSystemRole,
        ToolSimpleRole,
        ToolProgressRole,
        SourcesRole,
        SourcesMessageRole,
        // The branch navigator: the shown version (from 0), how many there are (0 without a
        // navigator) and their branch ids.
        VersionIndexRole,
        VersionTotalRole,
        VersionsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }
    const QList<ThreadItem> &items() const { return m_items; }
    RowMemory *memory() const { return m_memory; }

    // Applies a new list; returns how many rows were added overall (negative when removed).
    // Within one chat, items that left forget their typing and reveal state.
    int apply(QList<ThreadItem> items, bool sameChat = true);
    // Forgets everything (another chat, or signed out).
    void clear();

    // A typewriter that finished: its row shows the formatted text from now on.
    Q_INVOKABLE void typewriterSettled(const QString &itemId);
    // A revealed message that finished its animation is not revealed again.
    Q_INVOKABLE void revealFinished(const QString &itemId);

signals:
    void countChanged();

private:
    void noteTypewriters(bool prune);
    void changeRow(const QString &itemId);

    QList<ThreadItem> m_items;
    // Items in typewriter mode until their typewriter settles, and reveals already played.
    QSet<QString> m_typing;
    QSet<QString> m_settled;
    QSet<QString> m_revealed;
    RowMemory *m_memory = new RowMemory(this);
};

// The queued items of the active chat, one row each.
class QueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ItemIdRole = Qt::UserRole + 1, TextRole, EditingRole, BusyRole, ImageCountRole, FailedRole, ErrorRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }

    void apply(const QList<QueuedItem> &items);

signals:
    void countChanged();

private:
    QList<QueuedItem> m_items;
};

} // namespace zorv
