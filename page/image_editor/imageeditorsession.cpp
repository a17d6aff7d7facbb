/*
 * Builds the parts of an editor page and ties them together by signals: a new image resets the
 * zoom, and a change of image or tools trims the picture store to what is still referenced. Each
 * part gets the session as its parent, which ties their lifetimes to it. Beyond this wiring the
 * session routes pastes, releases memory after a screen has closed and decides what a step back
 * undoes first.
 */
#include "imageeditorsession.h"

#include "authprovider.h"
#include "editorimages.h"
#include "editorprovider.h"
#include "historymodel.h"
#include "agentserviceclient.h"
#include "imageactions.h"
#include "imagefetcher.h"
#include "viewerzoom.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv {

ImageEditorSession::ImageEditorSession(AgentServiceClient *agentService, QNetworkAccessManager *network,
                                       AuthProvider *auth, Texts *texts, std::function<void(const QUrl &)> openUrl,
                                       QObject *parent)
    : QObject(parent),
      m_fetcher(new ImageFetcher(network, this)),
      m_editor(new EditorProvider(agentService, m_fetcher, this)),
      m_zoom(new ViewerZoom(this)),
      m_actions(new ImageActions(m_fetcher, std::move(openUrl), this)),
      m_images(new EditorImages(this)),
      m_history(new EditorHistoryModel(m_editor, texts, agentService->baseUrl(), this))
{
    // A picture that cannot be opened yields empty bytes, not an error.
    m_editor->setGuidePictureSource([](const QString &file) {
        QFile picture(QStringLiteral(":/assets/") + file);
        return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    });
    // A new image starts at the fitted view.
    connect(m_editor, &EditorProvider::imageChanged, m_zoom, &ViewerZoom::reset);
    // Pictures the editor no longer shows anywhere are let go, decoded copy and all.
    const auto keepUsed = [this] {
        // The list must name each URL still on show, as whatever is missing from it is dropped by
        // keepOnly().
        QStringList used{m_editor->image()};
        for (const auto *list : {&m_editor->sharedAttachments(), &m_editor->altAttachments()}) {
            for (const auto &attachment : *list)
                used.append(attachment.url);
        }
        m_images->keepOnly(used);
    };
    connect(m_editor, &EditorProvider::imageChanged, this, keepUsed);
    connect(m_editor, &EditorProvider::toolsChanged, this, keepUsed);
    // Set once by hand, since statusChanged reports only later changes.
    m_editor->setAuthenticated(auth->status() == AuthProvider::Authenticated);
    connect(auth, &AuthProvider::statusChanged, m_editor,
            [this, auth] { m_editor->setAuthenticated(auth->status() == AuthProvider::Authenticated); });
}

bool ImageEditorSession::pasteImage(const QString &target)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // Image data is tried before files, so a clipboard that offers both adds one picture, not two.
    if (data->hasImage()) {
        m_editor->addPastedImage(qvariant_cast<QImage>(data->imageData()), target);
        return true;
    }
    // Copied files count only when they are local files (a copied web address is text to paste).
    QList<QUrl> files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    if (!files.isEmpty()) {
        m_editor->addFiles(files, target);
        return true;
    }
    return false;
}

void ImageEditorSession::screenClosing(QObject *screen)
{
    // The engine is looked up now, while the screen still exists, and held weakly because it may
    // be gone when the timer fires.
    QPointer<QQmlEngine> engine(qmlEngine(screen));
    // Later, when the screen's items and textures are gone.
    QTimer::singleShot(releaseDelayMs, this, [engine] {
        if (engine)
            engine->collectGarbage();
#if defined(__GLIBC__)
        // Comes after the collection, so that the memory it freed can be returned too.
        malloc_trim(0);
#endif
    });
}

bool ImageEditorSession::stepBack()
{
    // The || stops at the first success, so one press never both resets the zoom and closes a
    // panel.
    return m_zoom->escape() || m_editor->goUp();
}

} // namespace zorv
