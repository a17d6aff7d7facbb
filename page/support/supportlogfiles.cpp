#include "supportlogfiles.h"

#include "texts.h"

#include <cmath>

namespace zorv {

QString reportSizeText(double bytes)
{
    if (!(bytes > 0)) // also NaN
        return QStringLiteral("0 KB");
    constexpr double kilobyte = 1024;
    constexpr double megabyte = 1024 * 1024;
    if (bytes < kilobyte)
        return QString::number(std::round(bytes), 'f', 0) + QStringLiteral(" B");
    if (bytes < megabyte)
        return QString::number(std::round(bytes / kilobyte), 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes / megabyte, 'f', 1) + QStringLiteral(" MB");
}

SupportLogFiles::SupportLogFiles(Texts *texts, QObject *parent) : QAbstractListModel(parent), m_texts(texts)
{
    if (m_texts) {
        // Only the release row's text is in the page's language.
        connect(m_texts, &Texts::languageChanged, this, [this] {
            const QModelIndex release = index(rowCount() - 1);
            emit dataChanged(release, release, {DetailRole});
        });
    }
}

void SupportLogFiles::setLogFiles(QList<SupportLogFile> files)
{
    const qsizetype before = m_files.size();
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    if (before != m_files.size())
        emit countChanged();
}

int SupportLogFiles::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size()) + 1;
}

QVariant SupportLogFiles::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool release = index.row() == m_files.size();
    switch (role) {
    case Qt::DisplayRole:
    case PathRole:
        return release ? releaseFile : m_files.at(index.row()).path;
    case SizeTextRole:
        return release ? QString() : reportSizeText(m_files.at(index.row()).size);
    case DetailRole:
        if (!release)
            return reportSizeText(m_files.at(index.row()).size);
        return m_texts ? m_texts->text(QStringLiteral("support.attach.always")) : QString();
    case AlwaysRole:
        return release;
    default:
        return {};
    }
}

QHash<int, QByteArray> SupportLogFiles::roleNames() const
{
    return {{PathRole, "path"}, {SizeTextRole, "sizeText"}, {DetailRole, "detail"}, {AlwaysRole, "always"}};
}

} // namespace zorv
