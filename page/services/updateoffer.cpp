#include "updateoffer.h"

namespace zorv {

namespace {

QString text(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString orDash(const QString &version)
{
    return version.isEmpty() ? QStringLiteral("—") : version;
}

} // namespace

UpdateOffer::UpdateOffer(QObject *parent) : QObject(parent) {}

void UpdateOffer::setUpdates(UpdatesProvider *updates)
{
    if (m_updates == updates)
        return;
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = updates;
    if (updates) {
        connect(updates, &UpdatesProvider::statusChanged, this, &UpdateOffer::changed);
        connect(updates, &UpdatesProvider::dialogOpenChanged, this, &UpdateOffer::changed);
        connect(updates, &UpdatesProvider::failureChanged, this, &UpdateOffer::changed);
    }
    emit changed();
}

UpdateOffer::Mode UpdateOffer::mode() const
{
    if (!m_updates)
        return Hidden;
    if (m_updates->offerShown())
        return Offer;
    if (!m_updates->failure().isEmpty())
        return Failure;
    return Hidden;
}

QString UpdateOffer::latestVersion() const
{
    return m_updates ? text(m_updates->status(), "latest_version") : QString();
}

QString UpdateOffer::currentVersion() const
{
    return m_updates ? text(m_updates->status(), "current_version") : QString();
}

QString UpdateOffer::channelBadge() const
{
    if (!m_updates)
        return {};
    const QVariantMap status = m_updates->status();
    const QVariant developer = status.value(QStringLiteral("developer_mode"));
    const QString channel = text(status, "channel");
    if (developer.typeId() != QMetaType::Bool || !developer.toBool() || channel.isEmpty() || channel == u"prod")
        return {};
    return channel.toUpper();
}

QVariantList UpdateOffer::components() const
{
    QVariantList rows;
    if (!m_updates)
        return rows;
    for (const QVariant &entry : m_updates->status().value(QStringLiteral("components")).toList()) {
        const QVariantMap component = entry.toMap();
        if (component.isEmpty())
            continue;
        rows.append(QVariantMap{{QStringLiteral("name"), text(component, "name")},
                                {QStringLiteral("current"), orDash(text(component, "current"))},
                                {QStringLiteral("target"), orDash(text(component, "target"))}});
    }
    return rows;
}

bool UpdateOffer::failedDownload() const
{
    return m_updates && text(m_updates->failure(), "phase") == u"download";
}

QString UpdateOffer::failureVersion() const
{
    return m_updates ? text(m_updates->failure(), "version") : QString();
}

QString UpdateOffer::failureError() const
{
    return m_updates ? text(m_updates->failure(), "error") : QString();
}

void UpdateOffer::dismiss()
{
    switch (mode()) {
    case Offer:
        m_updates->closeDialog();
        break;
    case Failure:
        m_updates->dismissFailure();
        break;
    case Hidden:
        break;
    }
}

} // namespace zorv
