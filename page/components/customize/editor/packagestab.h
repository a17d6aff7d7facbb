#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

Q_MOC_INCLUDE("agenteditor.h")

namespace zorv {

class AgentEditor;

// The Packages tab: one tile per package of the catalogue, in its order, then the tile that adds
// more from the workshop; which are enabled on the edited agent, directly or brought along by
// another, the toggling of one, and the detail of the focused one.
class PackagesTab : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AgentEditor *editor READ editor WRITE setEditor NOTIFY editorChanged REQUIRED)
    // What shows instead of the grid: the catalogue's load error (a text), or "agents.loading"
    // while the first load runs (a key); empty otherwise.
    Q_PROPERTY(QString gridNotice READ gridNotice NOTIFY gridChanged)
    Q_PROPERTY(bool gridNoticeIsKey READ gridNoticeIsKey NOTIFY gridChanged)
    Q_PROPERTY(QString busyId READ busyId NOTIFY busyIdChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The focused package's row, for scrolling it into view (-1 without one).
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY detailChanged)
    // The detail: eyebrow (source upper-cased, or "" for the word "Package"), title, body and chips
    // ([{kind, text}] with kind "active", "via", "unavailable" or "bundles").
    Q_PROPERTY(QString detailEyebrow READ detailEyebrow NOTIFY detailChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged)
    Q_PROPERTY(QString detailBody READ detailBody NOTIFY detailChanged)
    Q_PROPERTY(QVariantList detailChips READ detailChips NOTIFY detailChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the package id; "" for the adding tile
        LabelRole,                 // display name, or the id
        AdderRole,
        ActiveRole, // direct or owned
        DirectRole,
        OwnerRole, // the direct package that brings it, or ""
        BusyRole,
        FreshRole,
        IconRole, // icon_url trimmed, or ""
        AvailableRole,
    };
    Q_ENUM(Role)

    explicit PackagesTab(QObject *parent = nullptr);

    AgentEditor *editor() const { return m_editor; }
    void setEditor(AgentEditor *editor);

    QString gridNotice() const;
    bool gridNoticeIsKey() const;
    QString busyId() const { return m_busyId; }
    QString error() const { return m_error; }
    int focusedRow() const;
    QString detailEyebrow() const;
    QString detailTitle() const;
    QString detailBody() const;
    QVariantList detailChips() const;

    // Pointer entry or keyboard focus on a tile.
    Q_INVOKABLE void focus(const QString &packageId);
    // A click on a package's tile.
    Q_INVOKABLE void toggle(const QString &packageId) { togglePackage(packageId); }
    QCoro::Task<> togglePackage(QString packageId);
    Q_INVOKABLE void dismissError() { setError({}); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void editorChanged();
    void gridChanged();
    void busyIdChanged();
    void errorChanged();
    void detailChanged();

private:
    struct Row {
        QString id;
        QString label;
        bool direct = false;
        QString owner;
        QString icon;
        bool available = true;
        bool operator==(const Row &) const = default;
    };
    void rebuild();
    void agentChanged();
    void fillFocus();
    void setError(const QString &error);
    void setBusyId(const QString &packageId);

    QPointer<AgentEditor> m_editor;
    QString m_agentId;
    QList<Row> m_rows; // the packages; the adding tile follows them
    QString m_busyId;
    int m_toggles = 0; // grows with each toggle sent
    QString m_error;
};

} // namespace zorv
