#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class EditorProvider;
class Texts;

// The editor's saved results for the history rail and its detail view, in the order the service
// listed them, with their labels and times in the page language.
class EditorHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the image editor")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, ReasonBaseNameRole, TimeRole, FullDateRole, ThumbnailRole,
                ImageRole, ParametersRole, DetailRole, KindLabelRole };

    EditorHistoryModel(EditorProvider *editor, Texts *texts, QUrl serviceBase, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // One entry's fields by id, for the detail view (empty when it is gone).
    Q_INVOKABLE QVariantMap entry(const QString &id) const;

    // How a saved result's time reads: hour and minute, with day and short month when not today.
    static QString shortTime(const QDateTime &time, const QDate &today, const QLocale &locale);
    static QString fullDate(const QDateTime &time, const QLocale &locale);

signals:
    void countChanged();

private:
    void reload();
    QVariant field(int row, int role) const;

    QPointer<EditorProvider> m_editor;
    Texts *m_texts;
    QUrl m_base;
    int m_rows = 0;
};

} // namespace zorv
