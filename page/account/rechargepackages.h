#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// A fixed offer of tokens for euros.
struct RechargePackage {
    QString id;
    int euros = 0;
    double tokens = 0;
    QString tagKey;
};

// The packages on offer, in display order.
const QList<RechargePackage> &rechargePackages();

// An amount of euros as the recharge view writes it: "5 €", "4.99 €"; with a decimal comma, as
// Spanish writes it, "4,99 €".
QString euroText(double euros, QChar decimalPoint = u'.');

// The packages as the recharge view lists them, with which one is hovered and which selected.
class RechargePackages : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the recharge state")
public:
    enum Role {
        PackageIdRole = Qt::UserRole + 1,
        EurosRole,
        TokensRole,
        TokensTextRole, // grouped as token numbers always are
        TagKeyRole,
        MarksRole,      // how many token marks its icon shows: one more per step up the list, up to 5
        PriceTextRole,  // "+5 €"
        HoveredRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit RechargePackages(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // -1 for none.
    void setMarked(int hovered, int selected);

private:
    int m_hovered = -1;
    int m_selected = -1;
};

} // namespace zorv
