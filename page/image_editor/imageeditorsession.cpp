#include "imageeditorsession.h"

#include "authprovider.h"
#include "editorprovider.h"
#include "imagefetcher.h"

#include <QFile>

namespace zorv {

ImageEditorSession::ImageEditorSession(AgentServiceClient *agentService, QNetworkAccessManager *network,
                                       AuthProvider *auth, QObject *parent)
    : QObject(parent),
      m_fetcher(new ImageFetcher(network, this)),
      m_editor(new EditorProvider(agentService, m_fetcher, this))
{
    m_editor->setGuidePictureSource([](const QString &file) {
        QFile picture(QStringLiteral(":/assets/") + file);
        return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    });
    m_editor->setAuthenticated(auth->status() == AuthProvider::Authenticated);
    connect(auth, &AuthProvider::statusChanged, m_editor,
            [this, auth] { m_editor->setAuthenticated(auth->status() == AuthProvider::Authenticated); });
}

} // namespace zorv
