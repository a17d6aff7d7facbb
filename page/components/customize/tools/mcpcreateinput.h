#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <boost/json/object.hpp>

namespace zorv {

// What the user wrote in the create dialog, kept for the whole page so closing the dialog loses
// nothing; with the values derived from it. It is reset when the installation it started is done.
class McpCreateInput : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page's tools")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString servers READ servers WRITE setServers NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
    Q_PROPERTY(QString customId READ customId WRITE setCustomId NOTIFY changed)
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY changed)
    Q_PROPERTY(QString packageId READ packageId NOTIFY changed)
    // The id the name alone gives: the identifier field's placeholder.
    Q_PROPERTY(QString nameId READ nameId NOTIFY changed)
    // The servers text's error code, or empty when it holds a server map.
    Q_PROPERTY(QString serversError READ serversError NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
public:
    using QObject::QObject;

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString servers() const { return m_servers; }
    QString icon() const { return m_icon; }
    QStringList categories() const { return m_categories; }
    QString customId() const { return m_customId; }
    bool advancedOpen() const { return m_advancedOpen; }
    void setName(const QString &value) { set(m_name, value); }
    void setDescription(const QString &value) { set(m_description, value); }
    void setServers(const QString &value) { set(m_servers, value); }
    void setIcon(const QString &value) { set(m_icon, value); }
    void setCustomId(const QString &value) { set(m_customId, value); }
    void setAdvancedOpen(bool open);

    // Adds a category typed by the user (trimmed, lower case) unless empty or present.
    Q_INVOKABLE bool addCategory(const QString &typed);
    Q_INVOKABLE void removeCategory(const QString &category);
    Q_INVOKABLE void removeLastCategory();

    QString packageId() const;
    QString nameId() const;
    QString serversError() const;
    bool valid() const;
    // The install document; valid() must hold.
    boost::json::object document() const;

    // The key of the job this input started, kept until that job is done.
    int startedJob() const { return m_startedJob; }
    void setStartedJob(int key) { m_startedJob = key; }
    void reset();

signals:
    void changed();

private:
    void set(QString &field, const QString &value);

    QString m_name;
    QString m_description;
    QString m_servers;
    QString m_icon;
    QStringList m_categories;
    QString m_customId;
    bool m_advancedOpen = false;
    int m_startedJob = 0;
};

} // namespace zorv
