#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class Texts;

// A size as the support dialog writes it: "0 KB" for nothing (or a nonsense negative size),
// bytes below 1 KB, whole KB below 1 MB, MB with one decimal above.
QString reportSizeText(double bytes);

// One log file of the installation, as the agent service lists it.
struct SupportLogFile {
    QString path;
    double size = 0;
};

// The files a problem report attaches: the installation's log files, then the release file that
// is always part of a report. An installation may have thousands of logs, so the dialog shows
// them through this model in a virtualised list.
class SupportLogFiles : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the support dialog")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        SizeTextRole,   // the log's size text; empty on the release row
        DetailRole,     // what the row shows beside its path: the size text, or that it is always sent
        AlwaysRole,     // the release row
    };
    Q_ENUM(Role)

    static inline const QString releaseFile = QStringLiteral("zorv-release.json");

    explicit SupportLogFiles(Texts *texts, QObject *parent = nullptr);

    void setLogFiles(QList<SupportLogFile> files);
    qsizetype logFileCount() const { return m_files.size(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    Texts *m_texts;
    QList<SupportLogFile> m_files;
};

} // namespace zorv
