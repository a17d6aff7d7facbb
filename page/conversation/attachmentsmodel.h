#pragma once

#include "imageattachment.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// The composer's tray: the images attached to the message being written, in the order added.
class AttachmentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the composer")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, UrlRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_attachments.size()); }
    const ImageAttachments &attachments() const { return m_attachments; }

    void append(const ImageAttachments &attachments);
    // False when no attachment has that id.
    bool remove(const QString &id);
    void clear();

signals:
    void countChanged();

private:
    ImageAttachments m_attachments;
};

} // namespace zorv
