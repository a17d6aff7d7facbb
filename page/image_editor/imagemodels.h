#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <optional>

namespace zorv {

// One entry of the image-model catalogue.
struct ImageModel {
    QString name;
    QStringList usageCases;
    QStringList aspectRatios; // allowed_values.aspect_ratio; empty when the model lists none
    QStringList resolutions;  // allowed_values.resolution

    bool supports(const QString &usage) const { return usageCases.contains(usage); }
    // The part after the last "/", which is what the user reads.
    QString shortName() const { return name.section(QLatin1Char('/'), -1); }
    bool operator==(const ImageModel &) const = default;
};

using ImageModels = QList<ImageModel>;

namespace imagemodels {

inline constexpr auto matchInput = "match_input_image";

// Entries without a name are dropped; a missing or malformed list reads as empty.
ImageModels parseCatalogue(const boost::json::value &reply);

// The standard aspect ratios offered when a model lists none.
QStringList standardAspectRatios();

// The first of the preferred Google models present, else the first model, else "".
QString defaultChoice(const ImageModels &models);

// The usage case of a view; empty when the view has none.
QString usageCase(const QString &category, const QString &submenu);

// The catalogue entries that hold `usage` (none when usage is empty).
ImageModels availableFor(const ImageModels &models, const QString &usage);

const ImageModel *find(const ImageModels &models, const QString &name);

// The model an operation of `usage` runs on: the selected one when it supports it, else the
// default choice among those that do; nothing when none does.
std::optional<ImageModel> modelForOperation(const ImageModels &models, const QString &selected, const QString &usage);

QStringList genAspectOptions(const ImageModel *selected, bool hasAttachments);
QStringList resizeAspectOptions(const ImageModel *selected);
QStringList resolutionOptions(const ImageModel *selected);

// Without "match_input_image" (unless nothing else is left), then 16:9, 1:1 or the first entry.
QString preferredEntry(const QStringList &options);

// The aspect ratio an operation falls back to on model `model`.
QString fallbackAspectRatio(const ImageModel &model, bool withInputImage);

// What the resize target becomes once the options no longer hold it.
QString resizeProportionFallback(const QStringList &options);
// What the resize resolution becomes once the non-empty options no longer hold it.
QString resolutionFallback(const QStringList &options);

} // namespace imagemodels

} // namespace zorv
