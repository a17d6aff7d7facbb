#include "modelchooser.h"

#include "apierror.h"
#include "json.h"

#include <exception>

namespace zorv {

namespace {

constexpr QLatin1String recommendedModel("gpt-5.4-mini");

} // namespace

ModelChooser::ModelChooser(Catalogue *models, QObject *parent) : QObject(parent), m_models(models)
{
    if (models) {
        connect(models, &Catalogue::statusChanged, this, &ModelChooser::gridNoticeChanged);
        connect(models, &Catalogue::countChanged, this, &ModelChooser::gridNoticeChanged);
        connect(models, &Catalogue::itemsChanged, this, [this] {
            fillFocus();
            updateDetail();
            // The detail's record may have changed while its id stayed.
            emit detailChanged();
        });
    }
    // The screen sets its inputs right after making the chooser: the first model becomes the
    // starting focus only when no model in use came with them, so that choice waits a turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            fillFocus();
            updateDetail();
        },
        Qt::QueuedConnection);
}

void ModelChooser::setModelInUse(const QString &modelId)
{
    if (modelId == m_modelInUse)
        return;
    m_modelInUse = modelId;
    emit modelInUseChanged();
    fillFocus();
    updateDetail();
    emit detailChanged();
}

void ModelChooser::setHeading(const QString &heading)
{
    if (heading == m_heading)
        return;
    m_heading = heading;
    emit headingChanged();
}

void ModelChooser::setShowRecommended(bool show)
{
    if (show == m_showRecommended)
        return;
    m_showRecommended = show;
    emit showRecommendedChanged();
}

// Only an empty focus takes the starting model: once the user has pointed at a tile, a reload or a
// new model in use does not move the detail away from it.
void ModelChooser::fillFocus()
{
    if (!m_focusId.isEmpty())
        return;
    const QString start = !m_modelInUse.isEmpty() ? m_modelInUse : m_models ? m_models->keyAt(0) : QString();
    if (start.isEmpty())
        return;
    m_focusId = start;
    emit focusIdChanged();
}

void ModelChooser::updateDetail()
{
    QString detail;
    if (m_models) {
        if (!m_focusId.isEmpty() && m_models->find(m_focusId))
            detail = m_focusId;
        else if (!m_modelInUse.isEmpty() && m_models->find(m_modelInUse))
            detail = m_modelInUse;
    }
    if (detail == m_detailId)
        return;
    m_detailId = detail;
    // A failure belongs to the model it was shown beside.
    setError({});
    emit detailIdChanged();
    emit detailChanged();
}

QString ModelChooser::detailDescription() const
{
    const auto *record = m_models && !m_detailId.isEmpty() ? m_models->find(m_detailId) : nullptr;
    return record ? json::textMember(*record, "description") : QString();
}

QString ModelChooser::detailPricing() const
{
    const auto *record = m_models && !m_detailId.isEmpty() ? m_models->find(m_detailId) : nullptr;
    return record ? json::textMember(*record, "pricing") : QString();
}

QString ModelChooser::gridNotice() const
{
    if (!m_models)
        return {};
    if (m_models->status() == Catalogue::Error)
        return m_models->error();
    if (m_models->count() == 0)
        return m_models->loading() ? QStringLiteral("agents.loading") : QStringLiteral("model.noResults");
    return {};
}

bool ModelChooser::gridNoticeIsKey() const
{
    return m_models && m_models->status() != Catalogue::Error && m_models->count() == 0;
}

void ModelChooser::focusModel(const QString &modelId)
{
    if (modelId != m_focusId) {
        m_focusId = modelId;
        emit focusIdChanged();
    }
    fillFocus();
    updateDetail();
}

bool ModelChooser::isRecommended(const QString &modelId) const
{
    return m_showRecommended && modelId.contains(recommendedModel);
}

void ModelChooser::setApplyingId(const QString &modelId)
{
    if (modelId == m_applyingId)
        return;
    m_applyingId = modelId;
    emit applyingIdChanged();
}

void ModelChooser::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

QCoro::Task<> ModelChooser::pickModel(QString modelId)
{
    if (busy() || modelId.isEmpty() || modelId == m_modelInUse || !m_pickAction)
        co_return;
    QPointer<ModelChooser> self(this); // the screen may close while the model is applied
    setApplyingId(modelId);
    setError({});
    // The frame keeps its own copy: the action (and whatever it captured) must outlive the await
    // even if the screen sets another one meanwhile.
    const PickAction action = m_pickAction;
    std::exception_ptr failure;
    try {
        co_await action(modelId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(errorDisplayText(failure));
    setApplyingId({});
}

} // namespace zorv
