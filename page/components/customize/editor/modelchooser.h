#pragma once

#include "catalogue.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorv {

// The model chooser's state: a grid of the models catalogue, the model shown in the detail, and
// the pick of a model, which runs an action given by the screen (the editor sets the edited
// agent's model; the new-agent wizard keeps the choice). At most one pick runs at a time.
class ModelChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the screen that chooses a model")
    Q_PROPERTY(zorv::Catalogue *models READ models CONSTANT)
    Q_PROPERTY(QString modelInUse READ modelInUse WRITE setModelInUse NOTIFY modelInUseChanged)
    Q_PROPERTY(QString heading READ heading WRITE setHeading NOTIFY headingChanged)
    Q_PROPERTY(bool showRecommended READ showRecommended WRITE setShowRecommended NOTIFY showRecommendedChanged)
    Q_PROPERTY(QString focusId READ focusId NOTIFY focusIdChanged)
    Q_PROPERTY(QString detailId READ detailId NOTIFY detailIdChanged)
    Q_PROPERTY(QString detailDescription READ detailDescription NOTIFY detailChanged)
    Q_PROPERTY(QString detailPricing READ detailPricing NOTIFY detailChanged)
    Q_PROPERTY(bool detailInUse READ detailInUse NOTIFY detailChanged)
    Q_PROPERTY(QString radarId READ radarId NOTIFY detailChanged)
    Q_PROPERTY(QString applyingId READ applyingId NOTIFY applyingIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY applyingIdChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString gridNotice READ gridNotice NOTIFY gridNoticeChanged)
    Q_PROPERTY(bool gridNoticeIsKey READ gridNoticeIsKey NOTIFY gridNoticeChanged)
public:
    // Runs when a model is picked; a failure is shown in the chooser's error line.
    using PickAction = std::function<QCoro::Task<>(QString modelId)>;

    ModelChooser(Catalogue *models, QObject *parent = nullptr);

    Catalogue *models() const { return m_models; }

    // Inputs. An empty model in use means none.
    QString modelInUse() const { return m_modelInUse; }
    void setModelInUse(const QString &modelId);
    QString heading() const { return m_heading; }
    void setHeading(const QString &heading);
    bool showRecommended() const { return m_showRecommended; }
    void setShowRecommended(bool show);
    void setPickAction(PickAction action) { m_pickAction = std::move(action); }

    // The tile last pointed at or focused; it starts as the model in use, else the first model.
    QString focusId() const { return m_focusId; }
    // The model shown in the detail: the focused one when it is listed, else the model in use
    // when it is listed, else none ("").
    QString detailId() const { return m_detailId; }
    QString detailDescription() const;
    QString detailPricing() const;
    bool detailInUse() const { return !m_detailId.isEmpty() && m_detailId == m_modelInUse; }
    // Whose characteristics the radar shows: the detail model, else the model in use (or "").
    QString radarId() const { return m_detailId.isEmpty() ? m_modelInUse : m_detailId; }

    // The model being applied, or "".
    QString applyingId() const { return m_applyingId; }
    bool busy() const { return !m_applyingId.isEmpty(); }
    // The text of the last failed pick, or "".
    QString error() const { return m_error; }

    // What the grid shows instead of its tiles, or "" when it shows tiles: the catalogue's load
    // error as the service gave it (gridNoticeIsKey false), or a dictionary key
    // ("agents.loading" while the first load runs, "model.noResults" for an empty list).
    QString gridNotice() const;
    bool gridNoticeIsKey() const;

    Q_INVOKABLE void focusModel(const QString &modelId);
    Q_INVOKABLE void pick(const QString &modelId) { pickModel(modelId); }
    Q_INVOKABLE void dismissError() { setError({}); }
    Q_INVOKABLE bool isRecommended(const QString &modelId) const;

    // Applies a model unless one is being applied or it is already in use.
    QCoro::Task<> pickModel(QString modelId);

signals:
    void modelInUseChanged();
    void headingChanged();
    void showRecommendedChanged();
    void focusIdChanged();
    void detailIdChanged();
    void detailChanged();
    void applyingIdChanged();
    void errorChanged();
    void gridNoticeChanged();

private:
    void fillFocus();
    void updateDetail();
    void setApplyingId(const QString &modelId);
    void setError(const QString &error);

    QPointer<Catalogue> m_models;
    QString m_modelInUse;
    QString m_heading;
    bool m_showRecommended = false;
    PickAction m_pickAction;
    QString m_focusId;
    QString m_detailId;
    QString m_applyingId;
    QString m_error;
};

} // namespace zorv
