#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

Q_MOC_INCLUDE("newsprovider.h")
Q_MOC_INCLUDE("supportdialog.h")

namespace zorv {

class AgentServiceClient;
class HostBridge;
class NewsProvider;
class Preferences;
class SupportDialog;
class Texts;

// The support and news domain of a page: problem reports and suggestions, and the product news.
class SupportSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(SupportDialog *report READ report CONSTANT)
    Q_PROPERTY(NewsProvider *news READ news CONSTANT)
public:
    // `openUrl` opens an article's links with the system.
    SupportSession(AgentServiceClient *agentService, Preferences *preferences, Texts *texts, HostBridge *host,
                   std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);

    // Loads what the domain needs at page start (the news feed and what was read of it).
    void start();

    SupportDialog *report() const { return m_report; }
    NewsProvider *news() const { return m_news; }

private:
    SupportDialog *m_report;
    NewsProvider *m_news;
};

} // namespace zorv
