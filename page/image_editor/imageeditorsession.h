#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("editorprovider.h")

class QNetworkAccessManager;

namespace zorv {

class AgentServiceClient;
class AuthProvider;
class EditorProvider;
class ImageFetcher;

// The image editor's domain of a page: its one state holder, kept for the page's life so the
// editor's image, prompts and history survive leaving the view.
class ImageEditorSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(EditorProvider *editor READ editor CONSTANT)
public:
    ImageEditorSession(AgentServiceClient *agentService, QNetworkAccessManager *network, AuthProvider *auth,
                       QObject *parent = nullptr);

    EditorProvider *editor() const { return m_editor; }

private:
    ImageFetcher *m_fetcher;
    EditorProvider *m_editor;
};

} // namespace zorv
