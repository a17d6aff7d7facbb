#include "rechargepackages.h"

#include "tokensprovider.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace zorv {

const QList<RechargePackage> &rechargePackages()
{
    static const QList<RechargePackage> packages{
        {QStringLiteral("pkg-5"), 5, 5000, QStringLiteral("recharge.pkg.reserve")},
        {QStringLiteral("pkg-10"), 10, 10000, QStringLiteral("recharge.pkg.fast")},
        {QStringLiteral("pkg-20"), 20, 20000, QStringLiteral("recharge.pkg.full")},
        {QStringLiteral("pkg-50"), 50, 50000, QStringLiteral("recharge.pkg.performance")},
        {QStringLiteral("pkg-100"), 100, 100000, QStringLiteral("recharge.pkg.core")},
    };
    return packages;
}

QString euroText(double euros, QChar decimalPoint)
{
    // The shortest form that reads back as the same number: 5, 4.99, 12.5.
    QString number = QString::number(euros, 'f', QLocale::FloatingPointShortest);
    number.replace(u'.', decimalPoint);
    return number + QStringLiteral(" €");
}

RechargePackages::RechargePackages(QObject *parent) : QAbstractListModel(parent) {}

int RechargePackages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rechargePackages().size());
}

QVariant RechargePackages::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const RechargePackage &package = rechargePackages().at(row);
    switch (role) {
    case Qt::DisplayRole:
    case PackageIdRole:
        return package.id;
    case EurosRole:
        return package.euros;
    case TokensRole:
        return package.tokens;
    case TokensTextRole:
        return TokensProvider::format(package.tokens);
    case TagKeyRole:
        return package.tagKey;
    case MarksRole:
        return std::min(5, row + 1);
    case PriceTextRole:
        return QStringLiteral("+") + euroText(package.euros);
    case HoveredRole:
        return row == m_hovered;
    case SelectedRole:
        return row == m_selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> RechargePackages::roleNames() const
{
    return {
        {PackageIdRole, "packageId"},
        {EurosRole, "euros"},
        {TokensRole, "tokens"},
        {TokensTextRole, "tokensText"},
        {TagKeyRole, "tagKey"},
        {MarksRole, "marks"},
        {PriceTextRole, "priceText"},
        {HoveredRole, "hovered"},
        {SelectedRole, "selected"},
    };
}

void RechargePackages::setMarked(int hovered, int selected)
{
    const int wasHovered = std::exchange(m_hovered, hovered);
    const int wasSelected = std::exchange(m_selected, selected);
    // Only the rows whose marks changed are told, with the roles that changed.
    for (int row = 0; row < rowCount(); ++row) {
        QList<int> roles;
        if ((row == wasHovered) != (row == hovered))
            roles << HoveredRole;
        if ((row == wasSelected) != (row == selected))
            roles << SelectedRole;
        if (!roles.isEmpty())
            emit dataChanged(index(row), index(row), roles);
    }
}

} // namespace zorv
