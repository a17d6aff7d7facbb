#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "updatesprovider.h"

namespace zorv {

// What the update dialog shows, read from the update state: the offer of a new version, the
// report of a failed attempt, or nothing.
class UpdateOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UpdatesProvider *updates READ updates WRITE setUpdates NOTIFY changed)
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString channelBadge READ channelBadge NOTIFY changed)
    Q_PROPERTY(QVariantList components READ components NOTIFY changed)
    Q_PROPERTY(bool failedDownload READ failedDownload NOTIFY changed)
    Q_PROPERTY(QString failureVersion READ failureVersion NOTIFY changed)
    Q_PROPERTY(QString failureError READ failureError NOTIFY changed)
public:
    enum Mode { Hidden, Offer, Failure };
    Q_ENUM(Mode)

    explicit UpdateOffer(QObject *parent = nullptr);

    UpdatesProvider *updates() const { return m_updates; }
    void setUpdates(UpdatesProvider *updates);

    Mode mode() const;
    QString latestVersion() const;
    QString currentVersion() const;
    // The channel in capitals beside the label: only in developer mode, never for "prod".
    QString channelBadge() const;
    // {name, current, target} per component, an empty version shown as "—".
    QVariantList components() const;
    bool failedDownload() const;
    QString failureVersion() const;
    QString failureError() const;

    // A click outside the box: closes the offer, or dismisses the failure report.
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    QPointer<UpdatesProvider> m_updates;
};

} // namespace zorv
