#include "editorprovider.h"

#include "agentserviceclient.h"
#include "editorlogging.h"
#include "editorreasons.h"
#include "imagefetcher.h"
#include "imagepreparation.h"
#include "imagereferences.h"
#include "json.h"
#include "maskbinarisation.h"
#include "presets.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDateTime>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <boost/json.hpp>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zorv {

namespace {

// A check of an operation that failed before anything was sent: shown as a notice, not an error.
struct MissingInput {
    QString noticeKey;
};

// The holder went away while an operation waited off the UI thread.
struct Dropped {};

const QString &matchInput()
{
    static const QString text = QString::fromLatin1(imagemodels::matchInput);
    return text;
}

QString viewerAttachmentId()
{
    static int counter = 0;
    return u"viewer-"_s + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'-' + QString::number(++counter);
}

QVariantList attachmentList(const ImageAttachments &attachments)
{
    QVariantList list;
    for (const auto &attachment : attachments)
        list.append(QVariantMap{{u"id"_s, attachment.id}, {u"name"_s, attachment.name}, {u"url"_s, attachment.url}});
    return list;
}

QList<EditorHistoryEntry> parseHistory(const boost::json::value &reply)
{
    QList<EditorHistoryEntry> entries;
    const auto *list = reply.if_array();
    if (!list)
        throw std::runtime_error("history reply is not a list");
    static const std::array<const char *, 4> shown{"model_name", "prompt", "aspect_ratio", "resolution"};
    for (const auto &item : *list) {
        EditorHistoryEntry entry;
        entry.id = json::textMember(item, "id");
        if (entry.id.isEmpty())
            continue;
        entry.reason = json::textMember(item, "reason");
        entry.createdAt = json::textMember(item, "created_at");
        if (const auto *parameters = json::member(item, "parameters")) {
            for (const char *key : shown) {
                const auto *value = json::member(*parameters, key);
                if (!value || value->is_null())
                    continue;
                const QString text = value->is_string() ? json::toQString(value->get_string()) : json::serialize(*value);
                if (!text.isEmpty())
                    entry.parameters.append({QString::fromLatin1(key), text});
            }
        }
        entries.append(entry);
    }
    return entries;
}

// The mask to send for an image given as encoded bytes: binarised at the image's own size (which
// only its header tells), as PNG; empty when nothing is painted.
QByteArray binarisedMaskPng(const QByteArray &imageBytes, const QImage &mask)
{
    QBuffer buffer;
    buffer.setData(imageBytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size().isValid() ? reader.size() : mask.size();
    const QImage binary = maskbinarisation::binarise(mask, size);
    return binary.isNull() ? QByteArray() : maskbinarisation::encodePng(binary);
}

bool sameEntries(const QList<EditorHistoryEntry> &a, const QList<EditorHistoryEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const EditorHistoryEntry &x, const EditorHistoryEntry &y) {
        return x.id == y.id && x.reason == y.reason && x.createdAt == y.createdAt && x.parameters == y.parameters;
    });
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.status() == 402)
            return EditorProvider::tokensText();
        return error.detail().isEmpty() ? EditorProvider::failedText() : error.detail();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        return message.isEmpty() ? EditorProvider::failedText() : message;
    } catch (...) {
    }
    return EditorProvider::failedText();
}

} // namespace

EditorProvider::EditorProvider(AgentServiceClient *client, ImageFetcher *fetcher, QObject *parent)
    : EditorProvider(client, fetcher, Timings{}, parent)
{
}

EditorProvider::EditorProvider(AgentServiceClient *client, ImageFetcher *fetcher, Timings timings, QObject *parent)
    : QObject(parent), m_client(client), m_fetcher(fetcher), m_timings(timings)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(m_timings.notice);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit messagesChanged();
    });
    m_errorTimer.setSingleShot(true);
    m_errorTimer.setInterval(m_timings.error);
    connect(&m_errorTimer, &QTimer::timeout, this, &EditorProvider::clearError);
    m_catalogueRetry.setSingleShot(true);
    m_catalogueRetry.setInterval(m_timings.catalogueRetry);
    connect(&m_catalogueRetry, &QTimer::timeout, this, [this] { loadModels(m_modelsGeneration); });
    m_operationDeadline.setSingleShot(true);
    m_operationDeadline.setInterval(m_timings.operationDeadline);
    connect(&m_operationDeadline, &QTimer::timeout, this, [this] { abandonOperation(timedOutText()); });
}

EditorProvider::~EditorProvider() = default;

QString EditorProvider::noModelText()
{
    return u"No hay un modelo disponible para esta operación."_s;
}

QString EditorProvider::tokensText()
{
    return u"Tokens insuficientes para completar la operación."_s;
}

QString EditorProvider::failedText()
{
    return u"La operación falló."_s;
}

QString EditorProvider::timedOutText()
{
    return u"El servicio no respondió a tiempo."_s;
}

void EditorProvider::Current::check() const
{
    if (!m_editor || m_editor->m_operation != m_operation)
        throw Dropped{};
}

void EditorProvider::setGuidePictureSource(std::function<QByteArray(const QString &)> source)
{
    m_guidePicture = std::move(source);
}

void EditorProvider::setAuthenticated(bool authenticated)
{
    m_authenticated = authenticated;
    reloadModels();
    // Signed out, there is nothing to ask for; another account's results are not kept.
    if (authenticated) {
        refreshHistory();
    } else if (!m_history.isEmpty()) {
        ++m_historyRequest;
        m_history.clear();
        m_historyLoading = false;
        emit historyChanged();
        emit historyListChanged();
    }
}

// Models.

QString EditorProvider::usageCase() const
{
    return imagemodels::usageCase(m_category, m_submenu);
}

QStringList EditorProvider::modelNames() const
{
    QStringList names;
    for (const auto &model : m_models)
        names.append(model.name);
    return names;
}

ImageModels EditorProvider::availableModels() const
{
    return imagemodels::availableFor(m_models, usageCase());
}

QStringList EditorProvider::availableModelNames() const
{
    QStringList names;
    for (const auto &model : availableModels())
        names.append(model.name);
    return names;
}

void EditorProvider::setModel(const QString &name)
{
    if (m_model == name)
        return;
    m_model = name;
    emit modelsChanged();
    followOptions();
}

void EditorProvider::reloadModels()
{
    ++m_modelsGeneration;
    m_catalogueRetry.stop();
    if (!m_authenticated) {
        if (m_modelsLoading) {
            m_modelsLoading = false;
            emit modelsChanged();
        }
        return;
    }
    // Signed in again (or asked to): the selector shows the catalogue is on its way.
    if (!m_modelsLoading && m_models.isEmpty()) {
        m_modelsLoading = true;
        emit modelsChanged();
    }
    loadModels(m_modelsGeneration);
}

QCoro::Task<> EditorProvider::loadModels(int generation)
{
    QPointer<EditorProvider> self(this);
    ImageModels models;
    QString failure;
    try {
        models = imagemodels::parseCatalogue(co_await m_client->imageModels());
        if (models.isEmpty())
            failure = u"empty catalogue"_s;
    } catch (...) {
        failure = errorDisplayText(std::current_exception(), u"unknown error"_s);
    }
    if (!self || generation != m_modelsGeneration)
        co_return;
    if (!failure.isEmpty()) {
        m_modelsError = failure;
        emit modelsChanged();
        m_catalogueRetry.start();
        co_return;
    }
    m_models = models;
    m_modelsError.clear();
    m_modelsLoading = false;
    if (m_model.isEmpty())
        m_model = imagemodels::defaultChoice(m_models);
    m_lastAvailable.clear();
    emit modelsChanged();
    followOptions();
}

ImageModel EditorProvider::modelFor(const QString &usage) const
{
    auto model = imagemodels::modelForOperation(m_models, m_model, usage);
    if (!model)
        throw std::runtime_error(noModelText().toStdString());
    return *model;
}

// Keeps the derived choices valid: the model among those the view offers, and each aspect ratio
// and resolution among its options.
void EditorProvider::followOptions()
{
    const ImageModels available = availableModels();
    QStringList availableNames;
    for (const auto &model : available)
        availableNames.append(model.name);
    if (availableNames != m_lastAvailable) {
        m_lastAvailable = availableNames;
        if (!available.isEmpty() && !availableNames.contains(m_model)) {
            m_model = imagemodels::defaultChoice(available);
            emit modelsChanged();
        }
    }

    const ImageModel *selected = selectedModelInfo();
    const QStringList genOptions = imagemodels::genAspectOptions(selected, !m_sharedAttachments.isEmpty());
    if (!m_proportionPicked) {
        const bool matching = !m_sharedAttachments.isEmpty() && genOptions.contains(matchInput());
        m_proportion = matching ? matchInput() : imagemodels::preferredEntry(genOptions);
    } else if (!genOptions.contains(m_proportion)) {
        m_proportion = imagemodels::preferredEntry(genOptions);
    }
    const QStringList resizeOptions = imagemodels::resizeAspectOptions(selected);
    if (!resizeOptions.contains(m_resizeProportion))
        m_resizeProportion = imagemodels::resizeProportionFallback(resizeOptions);
    const QStringList resolutions = imagemodels::resolutionOptions(selected);
    if (!resolutions.isEmpty() && !resolutions.contains(m_resizeResolution))
        m_resizeResolution = imagemodels::resolutionFallback(resolutions);
    emit optionsChanged();
}

QStringList EditorProvider::genAspectOptions() const
{
    return imagemodels::genAspectOptions(selectedModelInfo(), !m_sharedAttachments.isEmpty());
}

QStringList EditorProvider::resizeAspectOptions() const
{
    return imagemodels::resizeAspectOptions(selectedModelInfo());
}

QStringList EditorProvider::resolutionOptions() const
{
    return imagemodels::resolutionOptions(selectedModelInfo());
}

// Navigation.

void EditorProvider::setView(const QString &category, const QString &submenu, const QString &historyEntryId)
{
    if (category == m_category && submenu == m_submenu && historyEntryId == m_historyEntryId)
        return;
    const bool leftAlternatives = m_submenu == u"alternatives" && submenu != m_submenu;
    m_category = category;
    m_submenu = submenu;
    m_historyEntryId = historyEntryId;
    emit viewChanged();
    if (leftAlternatives)
        clearAlternatives();
    addViewerAttachment(true);
    followOptions();
}

void EditorProvider::openCategory(const QString &category)
{
    if ((category == u"edit" || category == u"effects") && m_image.isEmpty()) {
        flashNotice(u"editor.needImage"_s);
        return;
    }
    if (category == m_category)
        setView(m_submenu.isEmpty() ? QString() : m_category, {}, {});
    else
        setView(category, {}, {});
}

void EditorProvider::openSubmenu(const QString &submenu)
{
    if (submenu == u"genres" || submenu == u"lighting")
        selectEffect({});
    setView(m_category, submenu, {});
}

void EditorProvider::goHome()
{
    setView({}, {}, {});
}

bool EditorProvider::goUp()
{
    if (!m_historyEntryId.isEmpty())
        setView(m_category, m_submenu, {});
    else if (!m_submenu.isEmpty())
        setView(m_category, {}, {});
    else if (!m_category.isEmpty())
        setView({}, {}, {});
    else
        return false;
    return true;
}

// Image and messages.

void EditorProvider::setImage(const QString &url)
{
    if (m_image == url)
        return;
    m_image = url;
    emit imageChanged();
    // With the image gone its mask means nothing: the canvas starts afresh with the next one.
    if (m_image.isEmpty() && hasAreaMask()) {
        m_areaMask = QImage();
        m_areaMaskOwner = nullptr;
        m_areaMaskSource = {};
        ++m_maskEpoch;
        emit areaMaskChanged();
    }
    addViewerAttachment(true);
}

void EditorProvider::flashNotice(const QString &key)
{
    m_notice = key;
    m_noticeTimer.start();
    emit messagesChanged();
}

void EditorProvider::setError(const QString &text)
{
    m_error = text;
    m_errorTimer.start();
    emit messagesChanged();
}

void EditorProvider::clearError()
{
    m_errorTimer.stop();
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit messagesChanged();
}

void EditorProvider::bumpScale(double delta)
{
    const double scale = std::clamp(m_uiScale + delta, 0.55, 1.6);
    if (qFuzzyCompare(scale, m_uiScale))
        return;
    m_uiScale = scale;
    emit uiScaleChanged();
}

void EditorProvider::resetScale()
{
    if (m_uiScale == 1)
        return;
    m_uiScale = 1;
    emit uiScaleChanged();
}

// Prompts, choices and lists.

void EditorProvider::setSharedPrompt(const QString &text)
{
    if (m_sharedPrompt == text)
        return;
    m_sharedPrompt = text;
    emit toolsChanged();
}

QVariantList EditorProvider::sharedAttachmentList() const
{
    return attachmentList(m_sharedAttachments);
}

QVariantList EditorProvider::altAttachmentList() const
{
    return attachmentList(m_altAttachments);
}

void EditorProvider::setSharedAttachments(ImageAttachments attachments)
{
    // The viewer's image leaving the list by the user's hand is remembered, so it is not put back.
    if (!m_image.isEmpty()) {
        const auto holdsImage = [this](const ImageAttachments &list) {
            return std::any_of(list.begin(), list.end(), [this](const ImageAttachment &a) { return a.url == m_image; });
        };
        if (holdsImage(m_sharedAttachments) && !holdsImage(attachments))
            m_removedViewerUrl = m_image;
    }
    m_sharedAttachments = std::move(attachments);
    emit toolsChanged();
    followOptions();
}

void EditorProvider::setSharedAttachments(const std::function<ImageAttachments(const ImageAttachments &)> &change)
{
    setSharedAttachments(change(m_sharedAttachments));
}

void EditorProvider::removeSharedAttachment(const QString &id)
{
    setSharedAttachments([&id](const ImageAttachments &old) {
        ImageAttachments kept;
        for (const auto &attachment : old) {
            if (attachment.id != id)
                kept.append(attachment);
        }
        return kept;
    });
}

void EditorProvider::addViewerAttachment(bool respectRemoval)
{
    if (m_image.isEmpty())
        return;
    if (respectRemoval && (m_category != u"generation" || m_image == m_removedViewerUrl))
        return;
    for (const auto &attachment : m_sharedAttachments) {
        if (attachment.url == m_image)
            return;
    }
    m_sharedAttachments.append({viewerAttachmentId(), u"viewer.jpg"_s, m_image});
    emit toolsChanged();
    followOptions();
}

void EditorProvider::addViewerToPrompt()
{
    addViewerAttachment(false);
}

void EditorProvider::addFiles(const QList<QUrl> &files, const QString &target)
{
    QList<ImageSource> sources;
    for (const QUrl &file : files) {
        if (file.isLocalFile())
            sources.append(ImageSource::file(file.toLocalFile()));
    }
    if (sources.isEmpty())
        return;
    QPointer<EditorProvider> self(this);
    QtConcurrent::run(&imagepreparation::prepareAll, sources).then(this, [self, target](ImageAttachments prepared) {
        if (self)
            self->addPrepared(prepared, target);
    });
}

void EditorProvider::addPastedImage(const QImage &image, const QString &target)
{
    if (image.isNull())
        return;
    QPointer<EditorProvider> self(this);
    const QList<ImageSource> sources{ImageSource::decoded(image, u"pasted.png"_s)};
    QtConcurrent::run(&imagepreparation::prepareAll, sources).then(this, [self, target](ImageAttachments prepared) {
        if (self)
            self->addPrepared(prepared, target);
    });
}

void EditorProvider::addPrepared(const ImageAttachments &prepared, const QString &target)
{
    if (prepared.isEmpty())
        return;
    if (target == u"viewer") {
        setImage(prepared.first().url);
        return;
    }
    ImageAttachments list = target == u"alt" ? m_altAttachments : m_sharedAttachments;
    for (ImageAttachment attachment : prepared) {
        attachment.id = m_ids.next(u"att-"_s);
        list.append(attachment);
    }
    if (target == u"alt")
        setAltAttachments(list);
    else
        setSharedAttachments(list);
}

void EditorProvider::sendToGenerator(const QString &prompt, bool withImage)
{
    setSharedPrompt(prompt);
    if (withImage)
        addViewerAttachment(false);
    setView(u"generation"_s, {}, {});
}

void EditorProvider::sendToMeta(const QString &prompt)
{
    setSharedPrompt(prompt);
    setView(u"prompting"_s, u"metaprompting"_s, {});
}

void EditorProvider::setProportion(const QString &value)
{
    m_proportionPicked = true;
    if (m_proportion == value)
        return;
    m_proportion = value;
    emit optionsChanged();
}

void EditorProvider::setResizeProportion(const QString &value)
{
    if (m_resizeProportion == value)
        return;
    m_resizeProportion = value;
    emit optionsChanged();
}

void EditorProvider::setResizeResolution(const QString &value)
{
    if (m_resizeResolution == value)
        return;
    m_resizeResolution = value;
    emit optionsChanged();
}

void EditorProvider::setBgPrompt(const QString &text)
{
    if (m_bgPrompt == text)
        return;
    m_bgPrompt = text;
    emit toolsChanged();
}

void EditorProvider::setBrushTool(const QString &tool)
{
    const QString chosen = tool == u"eraser" ? tool : u"brush"_s;
    if (m_brushTool == chosen)
        return;
    m_brushTool = chosen;
    emit brushChanged();
}

void EditorProvider::setBrushSize(int size)
{
    size = std::clamp(size, 4, 200);
    if (m_brushSize == size)
        return;
    m_brushSize = size;
    emit brushChanged();
}

void EditorProvider::setBrushSoftness(double softness)
{
    softness = std::clamp(softness, 0.0, 1.0);
    if (m_brushSoftness == softness)
        return;
    m_brushSoftness = softness;
    emit brushChanged();
}

void EditorProvider::setAreaMaskSource(const QObject *owner, std::function<QImage()> source)
{
    m_areaMask = QImage();
    m_areaMaskOwner = owner;
    m_areaMaskSource = std::move(source);
    emit areaMaskChanged();
}

void EditorProvider::releaseAreaMaskSource(const QObject *owner, const QImage &mask)
{
    if (!m_areaMaskSource || owner != m_areaMaskOwner)
        return;
    m_areaMaskOwner = nullptr;
    m_areaMaskSource = {};
    m_areaMask = mask;
}

void EditorProvider::setAreaMask(const QImage &mask)
{
    m_areaMaskOwner = nullptr;
    m_areaMaskSource = {};
    m_areaMask = mask;
    emit areaMaskChanged();
}

void EditorProvider::setMetaStyle(const QString &style)
{
    if (m_metaStyle == style)
        return;
    m_metaStyle = style;
    emit toolsChanged();
}

void EditorProvider::setIntensity(const QString &intensity)
{
    if (m_intensity == intensity)
        return;
    m_intensity = intensity;
    emit toolsChanged();
}

void EditorProvider::setAltPrompt(const QString &text)
{
    if (m_altPrompt == text)
        return;
    m_altPrompt = text;
    emit toolsChanged();
}

void EditorProvider::setAltAttachments(ImageAttachments attachments)
{
    m_altAttachments = std::move(attachments);
    emit toolsChanged();
}

void EditorProvider::removeAltAttachment(const QString &id)
{
    ImageAttachments kept;
    for (const auto &attachment : m_altAttachments) {
        if (attachment.id != id)
            kept.append(attachment);
    }
    setAltAttachments(kept);
}

void EditorProvider::setAltQuantity(int quantity)
{
    if (m_altQuantity == quantity)
        return;
    m_altQuantity = quantity;
    emit toolsChanged();
}

void EditorProvider::setPerspectivePrompt(const QString &text)
{
    if (m_perspectivePrompt == text)
        return;
    m_perspectivePrompt = text;
    emit toolsChanged();
}

QVariantList EditorProvider::alternativeList() const
{
    QVariantList list;
    if (!m_alternatives)
        return list;
    for (qsizetype i = 0; i < m_alternatives->size(); ++i)
        list.append(QVariantMap{{u"id"_s, u"alt-"_s + QString::number(i)}, {u"prompt"_s, m_alternatives->at(i)}});
    return list;
}

void EditorProvider::clearAlternatives()
{
    if (!m_alternatives)
        return;
    m_alternatives.reset();
    emit alternativesChanged();
}

void EditorProvider::selectPerspective(int index, const QString &prompt)
{
    m_selectedPerspective = index;
    m_perspectivePrompt = prompt;
    emit toolsChanged();
}

void EditorProvider::selectEffect(const QString &key)
{
    if (m_selectedEffect == key)
        return;
    m_selectedEffect = key;
    emit toolsChanged();
}

// Operations.

void EditorProvider::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> EditorProvider::run(Operation operation)
{
    if (m_busy)
        co_return;
    QPointer<EditorProvider> self(this);
    const int serial = ++m_operation;
    setBusy(true);
    clearError();
    m_operationDeadline.start();
    std::exception_ptr failure;
    std::optional<QString> notice;
    try {
        co_await operation();
    } catch (const MissingInput &missing) {
        notice = missing.noticeKey;
    } catch (const Dropped &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Given up meanwhile (or the holder is gone): its end was already told.
    if (!self || m_operation != serial)
        co_return;
    m_operationDeadline.stop();
    if (notice)
        flashNotice(*notice);
    if (failure) {
        const QString text = failureText(failure);
        qCWarning(zorvEditor).noquote() << "[zorv] image operation failed:" << text;
        setError(text);
    }
    setBusy(false);
}

void EditorProvider::abandonOperation(const QString &error)
{
    if (!m_busy)
        return;
    // The request may still be answered; Current::check drops whatever it brings.
    ++m_operation;
    m_operationDeadline.stop();
    setBusy(false);
    if (!error.isEmpty()) {
        qCWarning(zorvEditor).noquote() << "[zorv] image operation failed:" << error;
        setError(error);
    }
}

void EditorProvider::cancelOperation()
{
    abandonOperation({});
}

void EditorProvider::trigger(const QString &operation)
{
    static const QHash<QString, QCoro::Task<> (EditorProvider::*)()> runs{
        {u"generation"_s, &EditorProvider::runGeneration},   {u"reshape"_s, &EditorProvider::runReshape},
        {u"transparency"_s, &EditorProvider::runTransparency}, {u"inpainting"_s, &EditorProvider::runInpainting},
        {u"perspective"_s, &EditorProvider::runPerspective}, {u"effect"_s, &EditorProvider::runEffect},
        {u"improve"_s, &EditorProvider::runImprove},         {u"alternatives"_s, &EditorProvider::generateAlternatives}};
    if (const auto start = runs.value(operation))
        (this->*start)();
}

QCoro::Task<ImageReference> EditorProvider::referenceFor(QString url)
{
    const QString savedId = imagereferences::savedImageId(url);
    if (!savedId.isEmpty())
        co_return ImageReference::persisted(savedId);
    if (url.startsWith(u"data:", Qt::CaseInsensitive)) {
        auto reference = imagereferences::fromDataUrl(url);
        if (!reference)
            throw std::runtime_error("could not read the image's data URL");
        co_return *reference;
    }
    const FetchedImage fetched = co_await m_fetcher->fetch(url);
    co_return ImageReference::bytes(fetched.bytes, imagereferences::normalizeMediaType(fetched.mediaType));
}

QCoro::Task<QList<ImageReference>> EditorProvider::referencesFor(QStringList urls)
{
    // Started together, gathered in order.
    std::vector<QCoro::Task<ImageReference>> pending;
    pending.reserve(size_t(urls.size()));
    for (const QString &url : urls)
        pending.push_back(referenceFor(url));
    QList<ImageReference> references;
    for (auto &task : pending)
        references.append(co_await std::move(task));
    co_return references;
}

QCoro::Task<> EditorProvider::produced(Current current, QCoro::Task<boost::json::value> request)
{
    const boost::json::value reply = co_await std::move(request);
    current.check();
    const QString url = json::textMember(reply, "url");
    if (url.isEmpty())
        throw std::runtime_error(failedText().toStdString());
    setImage(url);
    setView(m_category, m_submenu, {});
    refreshHistory();
}

QCoro::Task<> EditorProvider::runGeneration()
{
    return run([this]() -> QCoro::Task<> {
        const QString prompt = m_sharedPrompt.trimmed();
        if (prompt.isEmpty())
            throw MissingInput{u"editor.needPrompt"_s};
        const ImageModel model = modelFor(u"image_generation"_s);
        const ImageAttachments attachments = m_sharedAttachments;
        QString aspect = m_proportion;
        const bool allowed = model.aspectRatios.isEmpty() || model.aspectRatios.contains(aspect);
        if (!genAspectOptions().contains(aspect) || !allowed)
            aspect = imagemodels::fallbackAspectRatio(model, !attachments.isEmpty());
        QStringList urls;
        for (const auto &attachment : attachments)
            urls.append(attachment.url);
        const Current current(this);
        const QList<ImageReference> references = co_await referencesFor(urls);
        current.check();
        boost::json::array inputs;
        for (const auto &reference : references)
            inputs.push_back(reference.toJson());
        boost::json::object body{{"image_input", std::move(inputs)},
                                 {"model_name", json::fromQString(model.name)},
                                 {"reason", "generation"},
                                 {"prompt", json::fromQString(prompt)},
                                 {"aspect_ratio", json::fromQString(aspect)}};
        co_await produced(current, m_client->generateImage(std::move(body)));
    });
}

QCoro::Task<> EditorProvider::runReshape()
{
    return run([this]() -> QCoro::Task<> {
        if (m_image.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        const ImageModel model = modelFor(u"aspect_ratio"_s);
        const bool withResolution = model.supports(u"resolution"_s) && !m_resizeResolution.isEmpty();
        const QString aspect = m_resizeProportion;
        const QString resolution = withResolution ? m_resizeResolution : QString();
        const Current current(this);
        const ImageReference reference = co_await referenceFor(m_image);
        current.check();
        boost::json::object body{{"model_name", json::fromQString(model.name)},
                                 {"reason", json::fromQString(editorreasons::resize(aspect, resolution))},
                                 {"image_input", reference.toJson()},
                                 {"aspect_ratio", json::fromQString(aspect)},
                                 {"resolution", nullptr}};
        if (withResolution)
            body["resolution"] = json::fromQString(resolution);
        co_await produced(current, m_client->reshapeImage(std::move(body)));
    });
}

QCoro::Task<> EditorProvider::runTransparency()
{
    return run([this]() -> QCoro::Task<> {
        if (m_image.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        const QString prompt = m_bgPrompt.trimmed();
        if (prompt.isEmpty())
            throw MissingInput{u"editor.needPrompt"_s};
        const ImageModel model = modelFor(u"transparency"_s);
        const Current current(this);
        const ImageReference reference = co_await referenceFor(m_image);
        current.check();
        boost::json::object body{{"model_name", json::fromQString(model.name)},
                                 {"reason", "background"},
                                 {"image_input", reference.toJson()},
                                 {"prompt", json::fromQString(prompt)}};
        co_await produced(current, m_client->makeTransparent(std::move(body)));
    });
}

QCoro::Task<> EditorProvider::runInpainting()
{
    return run([this]() -> QCoro::Task<> {
        if (m_image.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        const QString prompt = m_sharedPrompt.trimmed();
        if (prompt.isEmpty())
            throw MissingInput{u"editor.needPrompt"_s};
        if (!hasAreaMask())
            throw MissingInput{u"editor.needMask"_s};
        const QString imageUrl = m_image;
        const QImage mask = areaMask();
        const Current current(this);
        const FetchedImage picture = co_await m_fetcher->fetch(imageUrl);
        current.check();
        QFuture<QByteArray> binarising = QtConcurrent::run(&binarisedMaskPng, picture.bytes, mask);
        const QByteArray maskPng = co_await binarising;
        current.check();
        if (maskPng.isEmpty())
            throw MissingInput{u"editor.needMask"_s};
        const ImageModel model = modelFor(u"inpainting"_s);
        const ImageReference reference = co_await referenceFor(imageUrl);
        current.check();
        boost::json::object body{{"model_name", json::fromQString(model.name)},
                                 {"reason", "area"},
                                 {"prompt", json::fromQString(prompt)},
                                 {"image_input", reference.toJson()},
                                 {"mask", ImageReference::bytes(maskPng, u"image/png"_s).toJson()}};
        co_await produced(current, m_client->inpaintImage(std::move(body)));
        m_areaMask = QImage();
        m_areaMaskOwner = nullptr;
        m_areaMaskSource = {};
        ++m_maskEpoch;
        emit areaMaskChanged();
    });
}

QCoro::Task<> EditorProvider::runPerspective()
{
    return run([this]() -> QCoro::Task<> {
        if (m_image.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        const auto &table = presets::perspectives();
        if (m_selectedPerspective < 0 || m_selectedPerspective >= table.size())
            throw MissingInput{u"editor.needPerspective"_s};
        const PerspectivePreset preset = table.at(m_selectedPerspective);
        const QString written = m_perspectivePrompt.trimmed();
        const QString prompt = written.isEmpty() ? preset.prompt : written;
        const ImageModel model = modelFor(u"perspective"_s);
        const QByteArray guide = m_guidePicture ? m_guidePicture(preset.reference()) : QByteArray();
        if (guide.isEmpty())
            throw std::runtime_error("the perspective's guide picture is missing");
        const Current current(this);
        const ImageReference reference = co_await referenceFor(m_image);
        current.check();
        boost::json::object body{
            {"image_input", boost::json::array{reference.toJson(), ImageReference::bytes(guide, u"image/png"_s).toJson()}},
            {"model_name", json::fromQString(model.name)},
            {"reason", json::fromQString(editorreasons::write(u"perspective"_s, preset.name))},
            {"prompt", json::fromQString(prompt)},
            {"aspect_ratio", json::fromQString(imagemodels::fallbackAspectRatio(model, true))}};
        co_await produced(current, m_client->generateImage(std::move(body)));
    });
}

QCoro::Task<> EditorProvider::runEffect()
{
    return run([this]() -> QCoro::Task<> {
        if (m_image.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        if (m_submenu != u"genres" && m_submenu != u"lighting")
            co_return;
        const auto &table = m_submenu == u"genres" ? presets::genres() : presets::lighting();
        const EffectPreset *found = presets::findEffect(table, m_selectedEffect);
        if (!found)
            throw MissingInput{u"editor.needEffect"_s};
        const EffectPreset preset = *found;
        const ImageModel model = modelFor(u"image_generation"_s);
        const Current current(this);
        const ImageReference reference = co_await referenceFor(m_image);
        current.check();
        boost::json::object body{{"image_input", boost::json::array{reference.toJson()}},
                                 {"model_name", json::fromQString(model.name)},
                                 {"reason", json::fromQString(editorreasons::write(u"effect"_s, preset.name))},
                                 {"prompt", json::fromQString(preset.prompt)},
                                 {"aspect_ratio", json::fromQString(imagemodels::fallbackAspectRatio(model, true))}};
        co_await produced(current, m_client->generateImage(std::move(body)));
    });
}

QCoro::Task<> EditorProvider::runImprove()
{
    return run([this]() -> QCoro::Task<> {
        const QString prompt = m_sharedPrompt.trimmed();
        if (prompt.isEmpty())
            throw MissingInput{u"editor.needPrompt"_s};
        const Current current(this);
        const boost::json::value reply =
            co_await m_client->improvePrompt(prompt, presets::instruction(m_metaStyle, m_intensity));
        current.check();
        const auto *improved = json::member(reply, "improved_prompt");
        if (!improved || !improved->is_string())
            throw std::runtime_error(failedText().toStdString());
        setSharedPrompt(json::toQString(improved->get_string()));
    });
}

QCoro::Task<> EditorProvider::generateAlternatives()
{
    return run([this]() -> QCoro::Task<> {
        const QString imageUrl = !m_altAttachments.isEmpty() ? m_altAttachments.first().url : m_image;
        if (imageUrl.isEmpty())
            throw MissingInput{u"editor.needImage"_s};
        const QString written = m_altPrompt.trimmed();
        const QString prompt = written.isEmpty() ? u"Genera prompts alternativos para esta imagen."_s : written;
        const int count = std::clamp(m_altQuantity, 2, 5);
        const Current current(this);
        const ImageReference reference = co_await referenceFor(imageUrl);
        current.check();
        boost::json::object body{{"prompt", json::fromQString(prompt)},
                                 {"n_alternatives", count},
                                 {"image_input", reference.toJson()}};
        const boost::json::value reply = co_await m_client->promptAlternatives(std::move(body));
        current.check();
        const auto *list = json::member(reply, "improved_prompts");
        if (!list || !list->is_array())
            throw std::runtime_error(failedText().toStdString());
        QStringList prompts;
        for (const auto &item : list->get_array()) {
            if (item.is_string())
                prompts.append(json::toQString(item.get_string()));
        }
        m_alternatives = prompts;
        emit alternativesChanged();
    });
}

// History.

QCoro::Task<> EditorProvider::refreshHistory()
{
    QPointer<EditorProvider> self(this);
    const int request = ++m_historyRequest;
    m_historyLoading = true;
    emit historyChanged();
    std::optional<QList<EditorHistoryEntry>> entries;
    QString failure;
    try {
        entries = parseHistory(co_await m_client->persistedImages());
    } catch (const ApiError &error) {
        failure = error.detail().isEmpty() ? u"No se pudo cargar el historial."_s : error.detail();
    } catch (...) {
        failure = u"No se pudo cargar el historial."_s;
    }
    if (!self || request != m_historyRequest)
        co_return;
    m_historyLoading = false;
    if (entries) {
        m_historyError.clear();
        const bool listChanged = !sameEntries(*entries, m_history);
        m_history = *entries;
        emit historyChanged();
        if (listChanged)
            emit historyListChanged();
        co_return;
    }
    m_historyError = failure;
    emit historyChanged();
}

const EditorHistoryEntry *EditorProvider::historyEntry(const QString &id) const
{
    for (const auto &entry : m_history) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

void EditorProvider::openHistoryEntry(const QString &id)
{
    setView(m_category, m_submenu, id);
}

void EditorProvider::closeHistory()
{
    setView(m_category, m_submenu, {});
}

QCoro::Task<> EditorProvider::deleteHistoryEntry(QString id)
{
    QPointer<EditorProvider> self(this);
    // A list asked for before the deletion may still hold the entry: its reply is dropped.
    ++m_historyRequest;
    m_historyLoading = false;
    const bool removed = m_history.removeIf([&id](const EditorHistoryEntry &entry) { return entry.id == id; }) > 0;
    emit historyChanged();
    if (removed)
        emit historyListChanged();
    if (m_historyEntryId == id)
        closeHistory();
    bool failed = false;
    try {
        co_await m_client->deletePersistedImage(id);
    } catch (...) {
        failed = true;
    }
    if (self && failed)
        refreshHistory();
}

void EditorProvider::continueFromHistory(const QString &id)
{
    setImage(imagereferences::savedImageUrl(m_client->baseUrl(), id).toString());
    closeHistory();
}

} // namespace zorv
