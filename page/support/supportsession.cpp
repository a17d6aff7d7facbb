#include "supportsession.h"

#include "newsprovider.h"
#include "supportdialog.h"
#include "texts.h"

namespace zorv {

SupportSession::SupportSession(AgentServiceClient *agentService, Preferences *preferences, Texts *texts,
                               HostBridge *host, std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent),
      m_report(new SupportDialog(agentService, texts, host, this)),
      m_news(new NewsProvider(agentService, preferences, this))
{
    m_news->setLinkOpener(std::move(openUrl));
    connect(texts, &Texts::languageChanged, m_news, [this, texts] { m_news->setLanguage(texts->language()); });
    m_news->setLanguage(texts->language());
}

void SupportSession::start()
{
    m_news->start();
}

} // namespace zorv
