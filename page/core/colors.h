#pragma once

#include <QColor>
#include <QObject>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

namespace zorv {

// A colour written the way the product's colours are written: "#RRGGBB", or "#RRGGBBAA" with the
// alpha last. QML reads an 8-digit colour text as #AARRGGBB, so every colour with an alpha suffix
// goes through here. Anything else gives an invalid colour.
QColor colorFromHex(QStringView text);

// The same for views: `Colors.hex("#0A0A0A88")`.
class Colors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Colors(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QColor hex(const QString &text) { return colorFromHex(text); }
};

} // namespace zorv
