#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class AgentServiceClient;
class HostBridge;
class Preferences;
class Texts;

// The support and news domain of a page: problem reports and suggestions, and the product news.
class SupportSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
public:
    SupportSession(AgentServiceClient *agentService, Preferences *preferences, Texts *texts, HostBridge *host,
                   QObject *parent = nullptr);

    // Loads what the domain needs at page start (the news feed).
    void start();
};

} // namespace zorv
