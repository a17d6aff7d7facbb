/*
 * Reads the image-model catalogue and settles which model, aspect ratio and resolution an
 * operation gets. A view maps to a usage case, the usage case filters the models, and the chosen
 * model's lists supply the options. The fallback functions then replace a choice those options no
 * longer hold. Results depend on the arguments alone, and "no answer" is an empty string, an empty
 * list, a null pointer or nullopt.
 */
#include "imagemodels.h"

#include "json.h"

#include <boost/json.hpp>

using namespace Qt::StringLiterals;

namespace zorv::imagemodels {

namespace {

// Accepts null, so a looked-up member can be passed on unchecked; entries that are not strings are
// skipped.
QStringList textList(const boost::json::value *list)
{
    QStringList texts;
    if (!list || !list->is_array())
        return texts;
    for (const auto &item : list->get_array()) {
        if (item.is_string())
            texts.append(json::toQString(item.get_string()));
    }
    return texts;
}

const QString &matchInputText()
{
    static const QString text = QString::fromLatin1(matchInput);
    return text;
}

} // namespace

ImageModels parseCatalogue(const boost::json::value &reply)
{
    ImageModels models;
    const auto *list = reply.if_array();
    if (!list)
        return models;
    for (const auto &entry : *list) {
        ImageModel model;
        model.name = json::textMember(entry, "name");
        if (model.name.isEmpty())
            continue;
        model.usageCases = textList(json::member(entry, "usage_cases"));
        // Without allowed_values both lists stay empty, which later means the standard aspect
        // ratios and no resolution to choose.
        if (const auto *allowed = json::member(entry, "allowed_values")) {
            model.aspectRatios = textList(json::member(*allowed, "aspect_ratio"));
            model.resolutions = textList(json::member(*allowed, "resolution"));
        }
        models.append(model);
    }
    return models;
}

QStringList standardAspectRatios()
{
    return {u"1:1"_s, u"16:9"_s, u"9:16"_s, u"4:3"_s, u"3:2"_s, u"2:3"_s, u"3:4"_s};
}

QString defaultChoice(const ImageModels &models)
{
    // The order here is the ranking; catalogue order counts only when none of the three is
    // present.
    for (const QString &preferred : {u"google/nano-banana-2"_s, u"google/nano-banana-pro"_s, u"google/nano-banana"_s}) {
        if (find(models, preferred))
            return preferred;
    }
    return models.isEmpty() ? QString() : models.first().name;
}

QString usageCase(const QString &category, const QString &submenu)
{
    // The submenu matters only for "edit"; an unknown one gives an empty usage, for which
    // availableFor() finds no model.
    if (category == u"generation" || category == u"effects")
        return u"image_generation"_s;
    if (category != u"edit")
        return {};
    if (submenu == u"resize")
        return u"aspect_ratio"_s;
    if (submenu == u"background")
        return u"transparency"_s;
    if (submenu == u"perspective")
        return u"perspective"_s;
    if (submenu == u"area")
        return u"inpainting"_s;
    return {};
}

ImageModels availableFor(const ImageModels &models, const QString &usage)
{
    ImageModels available;
    if (usage.isEmpty())
        return available;
    for (const auto &model : models) {
        if (model.supports(usage))
            available.append(model);
    }
    return available;
}

// The pointer refers into the caller's list and holds only while that list lives unchanged. With
// duplicate names the first entry wins.
const ImageModel *find(const ImageModels &models, const QString &name)
{
    for (const auto &model : models) {
        if (model.name == name)
            return &model;
    }
    return nullptr;
}

std::optional<ImageModel> modelForOperation(const ImageModels &models, const QString &selected, const QString &usage)
{
    if (const ImageModel *chosen = find(models, selected); chosen && chosen->supports(usage))
        return *chosen;
    const ImageModels available = availableFor(models, usage);
    if (available.isEmpty())
        return std::nullopt;
    // defaultChoice() takes its name from this non-empty list, so find() cannot return null here.
    // The model is returned as a copy because the list is local.
    return *find(available, defaultChoice(available));
}

QStringList genAspectOptions(const ImageModel *selected, bool hasAttachments)
{
    if (!selected || selected->aspectRatios.isEmpty())
        return standardAspectRatios();
    QStringList options = selected->aspectRatios;
    // Matching the input needs an input image, so the entry goes when nothing is attached.
    if (!hasAttachments)
        options.removeAll(matchInputText());
    return options;
}

QStringList resizeAspectOptions(const ImageModel *selected)
{
    if (selected && !selected->aspectRatios.isEmpty())
        return selected->aspectRatios;
    // Only the standard list gets the match entry put in front; a model's own list is passed on as
    // it stands.
    return QStringList{matchInputText()} + standardAspectRatios();
}

QStringList resolutionOptions(const ImageModel *selected)
{
    return selected ? selected->resolutions : QStringList();
}

QString preferredEntry(const QStringList &options)
{
    // {"match_input_image", "4:3", "1:1"} gives "1:1", while {"match_input_image"} alone is
    // restored and returned.
    QStringList candidates = options;
    candidates.removeAll(matchInputText());
    if (candidates.isEmpty())
        candidates = options;
    if (candidates.contains(u"16:9"_s))
        return u"16:9"_s;
    if (candidates.contains(u"1:1"_s))
        return u"1:1"_s;
    return candidates.isEmpty() ? QString() : candidates.first();
}

QString fallbackAspectRatio(const ImageModel &model, bool withInputImage)
{
    // For {"match_input_image", "4:3", "1:1"} the result is the match entry with an input image
    // and "1:1" without one. The last line serves models that list no ratios.
    const QStringList &allowed = model.aspectRatios;
    if (withInputImage && allowed.contains(matchInputText()))
        return matchInputText();
    if (!allowed.isEmpty())
        return allowed.contains(u"1:1"_s) ? u"1:1"_s : allowed.first();
    return withInputImage ? matchInputText() : u"1:1"_s;
}

QString resizeProportionFallback(const QStringList &options)
{
    // Unlike preferredEntry(), the match entry comes first here.
    if (options.contains(matchInputText()))
        return matchInputText();
    if (options.contains(u"1:1"_s))
        return u"1:1"_s;
    return options.isEmpty() ? QString() : options.first();
}

QString resolutionFallback(const QStringList &options)
{
    if (options.contains(u"2K"_s))
        return u"2K"_s;
    return options.isEmpty() ? QString() : options.first();
}

} // namespace zorv::imagemodels
