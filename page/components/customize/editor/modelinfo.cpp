/*
 * Turns two plain texts, a model's id and its pricing, into what the views draw: provider label,
 * model name, monogram, picture address, price meter and radar shape. An id is first split at its
 * separator, and the part before it becomes the slug that labels and picture paths build on. A
 * pricing text is reduced to one number, which is then placed in a table of tiers. Radar values
 * come from hashing the id with each axis. The ModelInfo methods at the end hand the same free
 * functions to QML and turn their results into types it can hold.
 */
#include "modelinfo.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace zorv {

namespace {

// The position of the separator between provider and name, or -1. A separator at the very start
// does not count, so ":abc/def" splits at the "/".
qsizetype separatorOf(QStringView id)
{
    // The earliest separator wins, whichever of the two it is: "a/b:c" splits at the "/", leaving
    // "b:c" as the name.
    qsizetype best = -1;
    for (const QChar separator : {QChar(u':'), QChar(u'/')}) {
        const qsizetype at = id.indexOf(separator);
        if (at > 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

// Keeps only ASCII letters and digits, so a provider written wholly in other characters gives an
// empty slug.
QString slugOf(QStringView provider)
{
    const QString lower = provider.toString().toLower();
    QString slug;
    slug.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        const char16_t unit = c.unicode();
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9')) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(u'-');
            inRun = true;
        }
    }
    // Runs are already collapsed, so at most one "-" can stand at either end and removing one
    // character is enough.
    if (slug.startsWith(u'-'))
        slug.remove(0, 1);
    if (slug.endsWith(u'-'))
        slug.chop(1);
    return slug;
}

// A tier starts where the one before it ends, so the table must stay sorted by its upper bound.
// Each fillFrom equals the previous fillTo, which keeps the bar from jumping at a boundary.
struct Tier {
    const char *key;
    double below; // the tier's upper bound; the last one is full there
    double fillFrom;
    double fillTo;
};

constexpr std::array<Tier, 6> tiers = {{
    {"price.veryLow", 250, 0.06, 0.20},
    {"price.low", 500, 0.20, 0.36},
    {"price.standard", 1000, 0.36, 0.54},
    {"price.high", 2000, 0.54, 0.72},
    {"price.veryHigh", 3500, 0.72, 0.88},
    {"price.extreme", 6000, 0.88, 1.00},
}};

constexpr double radarFloor = 0.32;
constexpr double radarSpan = 0.68;
constexpr double visibleMove = 0.002;
// Labels within this cosine of straight up or down are centred on their point.
constexpr double sideCosine = 0.3;

} // namespace

ModelIdentity modelIdentity(QStringView id)
{
    // Without a separator the whole id serves as both provider and name: "gpt" gives slug "gpt",
    // label "GPT" and name "gpt".
    const qsizetype separator = separatorOf(id);
    const QStringView provider = separator < 0 ? id : id.left(separator);
    ModelIdentity identity;
    identity.slug = slugOf(provider);
    identity.providerLabel = QString(identity.slug).replace(u'-', u' ').toUpper();
    identity.modelName = (separator < 0 ? id : id.mid(separator + 1)).toString();
    return identity;
}

QString modelMonogram(QStringView id)
{
    const QString slug = modelIdentity(id).slug;
    return (slug.isEmpty() ? id.left(2).toString() : slug.left(2)).toUpper();
}

QString modelPictureSource(const QString &slug)
{
    // Checked here rather than left to fail in the view: a grid of unknown providers would
    // otherwise log one load failure per tile.
    if (slug.isEmpty() || !QFileInfo::exists(QStringLiteral(":/assets/models/%1.svg").arg(slug)))
        return {};
    // The existence check needs the ":/" file path, while views load the same resource through its
    // "qrc:/" URL.
    return QStringLiteral("qrc:/assets/models/%1.svg").arg(slug);
}

std::optional<double> pricingValue(QStringView pricing)
{
    // White space goes first so that digits grouped by spaces read as one number: "1 250,50"
    // becomes "1250,50" and then 1250.5. The byte order mark is tested separately because isSpace
    // does not cover it.
    QString compact;
    compact.reserve(pricing.size());
    for (const QChar c : pricing) {
        if (!c.isSpace() && c != QChar(0xFEFF))
            compact.append(c);
    }
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(?:[.,][0-9]+)?"));
    const QRegularExpressionMatch match = number.match(compact);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured().replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<PriceMeter> priceMeter(QStringView pricing)
{
    const std::optional<double> value = pricingValue(pricing);
    if (!value || *value < 0)
        return std::nullopt;
    // Free has its own fill, below the 0.06 where the first tier starts, so the bar still shows a
    // sliver.
    if (*value == 0)
        return PriceMeter{QStringLiteral("price.free"), 0.04};
    double lower = 0;
    for (const Tier &tier : tiers) {
        // A value on a bound belongs to the next tier. For 750 the tier is "price.standard" with
        // lower 500, so the fraction is 0.5 and the fill 0.36 + 0.5 * 0.18 = 0.45. The last tier
        // also takes everything above its bound, and the clamp then holds the bar at 1.
        if (*value < tier.below || &tier == &tiers.back()) {
            const double fraction = std::min(1.0, (*value - lower) / (tier.below - lower));
            return PriceMeter{QString::fromLatin1(tier.key), tier.fillFrom + fraction * (tier.fillTo - tier.fillFrom)};
        }
        lower = tier.below;
    }
    return std::nullopt;
}

quint32 fnv1a(QStringView text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u; // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

QList<double> radarValues(const QString &id)
{
    QList<double> values;
    values.reserve(qsizetype(radarAxes.size()));
    for (size_t axis = 0; axis < radarAxes.size(); ++axis) {
        // The axis name and index are part of the seed, as in "id::code::2", so one id gets a
        // separate hash for each axis. Changing the seed's format or the order of the axes changes
        // the shape of the models.
        const QString seed = id + QLatin1String("::") + QLatin1String(radarAxes[axis]) + QLatin1String("::")
                             + QString::number(axis);
        // The remainder runs from 0 to 999, so a remainder of 500 gives 0.32 + 0.5 * 0.68 = 0.66,
        // and the top value stays just under 1.
        values.append(radarFloor + double(fnv1a(seed) % 1000) / 1000.0 * radarSpan);
    }
    return values;
}

int radarPeak(const QList<double> &values)
{
    int peak = -1;
    for (int axis = 0; axis < values.size(); ++axis) {
        if (peak < 0 || values[axis] > values[peak])
            peak = axis;
    }
    return peak;
}

bool radarMoves(const QList<double> &from, const QList<double> &to)
{
    // Lists of different lengths cannot be compared axis by axis, so going from an empty list to a
    // full one counts as a move.
    if (from.size() != to.size())
        return true;
    for (int axis = 0; axis < from.size(); ++axis) {
        if (std::abs(to[axis] - from[axis]) >= visibleMove)
            return true;
    }
    return false;
}

double radarAxisAngle(int axis)
{
    // Screen y grows downward, so -90 degrees points up. Five axes lie 72 degrees apart: -90, -18,
    // 54, 126 and 198.
    return -90.0 + axis * 360.0 / double(radarAxes.size());
}

double radarLabelShift(int axis)
{
    // For the five axes this gives 0.5, 0, 0, 1, 1: labels right of the centre start at their
    // point and those on the left end there.
    const double cosine = std::cos(radarAxisAngle(axis) * M_PI / 180.0);
    if (cosine > sideCosine)
        return 0;
    if (cosine < -sideCosine)
        return 1;
    return 0.5;
}

QStringList ModelInfo::axes()
{
    QStringList names;
    for (const char *axis : radarAxes)
        names.append(QString::fromLatin1(axis));
    return names;
}

QVariantList ModelInfo::radarValues(const QString &id)
{
    QVariantList values;
    // The namespace is needed: inside the class the plain name would find this method instead of
    // the free function.
    for (double value : zorv::radarValues(id))
        values.append(value);
    return values;
}

bool ModelInfo::radarMoves(const QVariantList &from, const QVariantList &to)
{
    const auto numbers = [](const QVariantList &list) {
        QList<double> values;
        for (const QVariant &value : list)
            values.append(value.toDouble());
        return values;
    };
    return zorv::radarMoves(numbers(from), numbers(to));
}

QString ModelInfo::priceTier(const QString &pricing)
{
    const auto meter = priceMeter(pricing);
    return meter ? meter->tierKey : QString();
}

double ModelInfo::priceFill(const QString &pricing)
{
    const auto meter = priceMeter(pricing);
    // 0 marks a text without a meter; a real meter fills at least 0.04.
    return meter ? meter->fill : 0;
}

} // namespace zorv
