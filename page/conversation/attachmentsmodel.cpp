#include "attachmentsmodel.h"

#include <algorithm>

namespace zorv {

int AttachmentsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AttachmentsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ImageAttachment &attachment = m_attachments.at(index.row());
    switch (role) {
    case IdRole:
        return attachment.id;
    case NameRole:
    case Qt::DisplayRole:
        return attachment.name;
    case UrlRole:
        return attachment.url;
    default:
        return {};
    }
}

QHash<int, QByteArray> AttachmentsModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {UrlRole, "url"}};
}

void AttachmentsModel::append(const ImageAttachments &attachments)
{
    if (attachments.isEmpty())
        return;
    beginInsertRows({}, count(), count() + int(attachments.size()) - 1);
    m_attachments.append(attachments);
    endInsertRows();
    emit countChanged();
}

bool AttachmentsModel::remove(const QString &id)
{
    const auto found = std::find_if(m_attachments.cbegin(), m_attachments.cend(),
                                    [&id](const ImageAttachment &attachment) { return attachment.id == id; });
    if (found == m_attachments.cend())
        return false;
    const int row = int(found - m_attachments.cbegin());
    beginRemoveRows({}, row, row);
    m_attachments.removeAt(row);
    endRemoveRows();
    emit countChanged();
    return true;
}

void AttachmentsModel::clear()
{
    if (m_attachments.isEmpty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    m_attachments.clear();
    endRemoveRows();
    emit countChanged();
}

} // namespace zorv
