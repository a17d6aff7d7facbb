#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("editorimages.h")
Q_MOC_INCLUDE("editorprovider.h")
Q_MOC_INCLUDE("historymodel.h")
Q_MOC_INCLUDE("imageactions.h")
Q_MOC_INCLUDE("viewerzoom.h")

class QNetworkAccessManager;

namespace zorv {

class AgentServiceClient;
class AuthProvider;
class EditorImages;
class EditorHistoryModel;
class EditorProvider;
class ImageActions;
class ImageFetcher;
class Texts;
class ViewerZoom;

// The image editor's domain of a page: its one state holder, kept for the page's life so the
// editor's image, prompts and history survive leaving the view, with the viewer's zoom, the image
// actions and the images handed to Qt Quick.
class ImageEditorSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(EditorProvider *editor READ editor CONSTANT)
    Q_PROPERTY(ViewerZoom *zoom READ zoom CONSTANT)
    Q_PROPERTY(ImageActions *actions READ actions CONSTANT)
    Q_PROPERTY(EditorImages *images READ images CONSTANT)
    Q_PROPERTY(EditorHistoryModel *history READ history CONSTANT)
public:
    // `openUrl` opens an address with the system.
    ImageEditorSession(AgentServiceClient *agentService, QNetworkAccessManager *network, AuthProvider *auth,
                       Texts *texts, std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);

    EditorProvider *editor() const { return m_editor; }
    ViewerZoom *zoom() const { return m_zoom; }
    ImageActions *actions() const { return m_actions; }
    EditorImages *images() const { return m_images; }
    EditorHistoryModel *history() const { return m_history; }

    // Adds the clipboard's image to `target` (as EditorProvider::addFiles); false when it holds none.
    Q_INVOKABLE bool pasteImage(const QString &target);

    // The editor's screen is going: once it has, the script engine's garbage (which holds on to
    // the big image texts it read) is collected and the freed memory handed back to the system.
    Q_INVOKABLE void screenClosing(QObject *screen);
    static constexpr int releaseDelayMs = 500;

    // Escape and Back inside the editor: a zoomed view goes back to fitted first, then the editor
    // closes its innermost panel; false when there was nothing left to close.
    bool stepBack();

private:
    ImageFetcher *m_fetcher;
    EditorProvider *m_editor;
    ViewerZoom *m_zoom;
    ImageActions *m_actions;
    EditorImages *m_images;
    EditorHistoryModel *m_history;
};

} // namespace zorv
