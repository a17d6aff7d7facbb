#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace zorv {

// What a model id says about its model: the provider it comes from and its own name. Ids are
// written provider, ":" or "/", name ("openai:gpt-4.1-nano", "google/gemini-3-pro"), but any text
// is accepted.
struct ModelIdentity {
    QString slug;          // "x-ai": lower case, runs of other characters made one "-"
    QString providerLabel; // "X AI"
    QString modelName;     // "grok-4.5"
};

ModelIdentity modelIdentity(QStringView id);

// The two letters drawn when there is no picture: of the slug, or of the id when the slug is empty.
QString modelMonogram(QStringView id);

// The picture shipped for a provider slug, or an empty address when none is shipped.
QString modelPictureSource(const QString &slug);

// Where a pricing text puts a model on the price meter: the tier's dictionary key and the bar's
// fill (0 to 1).
struct PriceMeter {
    QString tierKey; // "price.free", "price.veryLow", ... "price.extreme"
    double fill = 0;
};

// The first number of a pricing text, white space removed and "," read as the decimal point.
std::optional<double> pricingValue(QStringView pricing);
// No meter for a text without a number, or with a negative one.
std::optional<PriceMeter> priceMeter(QStringView pricing);

// The characteristics radar. Its values are not the service's: they are derived from the id, so a
// model always shows the same shape.
inline constexpr std::array<const char *, 5> radarAxes = {"intelligence", "creativity", "code", "pragmatism",
                                                          "efficiency"};
// 32-bit FNV-1a over UTF-16 code units.
quint32 fnv1a(QStringView text);
// One value per axis, each between 0.32 and 1.
QList<double> radarValues(const QString &id);
// The axis with the highest value (the first of equals); -1 for no values.
int radarPeak(const QList<double> &values);
// Whether showing `to` after `from` is a visible move (0.002 or more on some axis).
bool radarMoves(const QList<double> &from, const QList<double> &to);
// Where an axis label hangs from its point: 0 at its start, 0.5 at its middle, 1 at its end.
double radarLabelShift(int axis);
// Axis i's direction in degrees on screen: the first straight up, the others clockwise.
double radarAxisAngle(int axis);

// The same rules for views: `ModelInfo.providerLabel(id)`, `ModelInfo.priceFill(pricing)`, ...
class ModelInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList radarAxes READ axes CONSTANT)
public:
    explicit ModelInfo(QObject *parent = nullptr) : QObject(parent) {}

    static QStringList axes();

    Q_INVOKABLE static QString slug(const QString &id) { return modelIdentity(id).slug; }
    Q_INVOKABLE static QString providerLabel(const QString &id) { return modelIdentity(id).providerLabel; }
    Q_INVOKABLE static QString modelName(const QString &id) { return modelIdentity(id).modelName; }
    Q_INVOKABLE static QString monogram(const QString &id) { return modelMonogram(id); }
    Q_INVOKABLE static QString pictureSource(const QString &slug) { return modelPictureSource(slug); }
    // The tier's dictionary key, or "" when the text shows no meter.
    Q_INVOKABLE static QString priceTier(const QString &pricing);
    Q_INVOKABLE static double priceFill(const QString &pricing);
    // As a variant list: views keep it in `var` properties and hand it back to radarMoves.
    Q_INVOKABLE static QVariantList radarValues(const QString &id);
    // The peak axis of a model's values (taking the id keeps bindings free of half-made lists).
    Q_INVOKABLE static int radarPeakOf(const QString &id) { return zorv::radarPeak(zorv::radarValues(id)); }
    Q_INVOKABLE static bool radarMoves(const QVariantList &from, const QVariantList &to);
    Q_INVOKABLE static double radarLabelShift(int axis) { return zorv::radarLabelShift(axis); }
    Q_INVOKABLE static double radarAxisAngle(int axis) { return zorv::radarAxisAngle(axis); }
};

} // namespace zorv
