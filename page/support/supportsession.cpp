#include "supportsession.h"

namespace zorv {

SupportSession::SupportSession(AgentServiceClient *, Preferences *, Texts *, HostBridge *, QObject *parent)
    : QObject(parent)
{
}

void SupportSession::start() {}

} // namespace zorv
