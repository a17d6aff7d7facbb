#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorv {

class ImageFetcher;

// Open, save and copy for the viewer and the history detail. Images from elsewhere never reach
// the disk as the bytes and type another party chose: what is opened is the decoded picture,
// written again as PNG in a private folder, and what is saved must decode as an image.
class ImageActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the image editor")
    // Where the save dialog opens.
    Q_PROPERTY(QUrl picturesFolder READ picturesFolder CONSTANT)
public:
    static constexpr int temporaryLifetimeMs = 60000;

    ImageActions(ImageFetcher *fetcher, std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);
    ~ImageActions() override;

    // The save dialog's suggested file name for an image of `mediaType`.
    static QString suggestedName(const QString &baseName, const QString &mediaType);

    // The pictures folder, made when it does not exist yet (a dialog opened on a missing folder
    // saves nowhere); the home folder when it cannot be made.
    QUrl picturesFolder() const;

    // Web addresses go to the system's opener; anything else is decoded and opened as a PNG copy.
    Q_INVOKABLE void open(const QString &url);
    // Saving, in two steps: the image is fetched and checked first, so the dialog can suggest the
    // extension of what it really holds; saveReady(ticket, name) then asks the requester's dialog.
    // Returns the ticket the answer carries.
    Q_INVOKABLE int prepareSave(const QString &url, const QString &baseName);
    // The dialog's answer for `ticket`: a chosen file, or cancelled (nothing written).
    Q_INVOKABLE void saveChosen(int ticket, const QUrl &target);
    Q_INVOKABLE void saveCancelled(int ticket);
    // The dialog could not be used: the image goes into the download folder instead.
    Q_INVOKABLE void saveWithoutPicker(int ticket, const QString &reason);
    // Without a dialog: into the download folder under the suggested name, never over a file.
    Q_INVOKABLE void saveToDownloads(const QString &url, const QString &baseName);

    QCoro::Task<QString> saveIntoFolder(QString url, QString baseName, QString folder);
    QCoro::Task<QString> openCopy(QString url);

    // Where downloads go; tests point it elsewhere.
    void setDownloadFolder(const QString &folder) { m_downloads = folder; }
    void setPicturesFolder(const QString &folder) { m_pictures = folder; }

signals:
    void saveReady(int ticket, const QString &fileName);
    void saveFinished(bool saved);

private:
    ImageFetcher *m_fetcher;
    std::function<void(const QUrl &)> m_openUrl;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_downloads;
    QString m_pictures;
    // The fetched image waiting for the dialog's answer; a newer save replaces it.
    struct PendingSave {
        int ticket = 0;
        QByteArray bytes;
        QString fileName;
    };
    PendingSave m_pending;
    int m_tickets = 0;
};

} // namespace zorv
