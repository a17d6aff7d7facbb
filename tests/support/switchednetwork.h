#pragma once

// A network that the test switches on and off, in place of the machine's reachability.
#include "reachability.h"

class SwitchedNetwork final : public zorv::Reachability {
public:
    bool online() const override { return m_online; }
    void set(bool online)
    {
        if (m_online == online)
            return;
        m_online = online;
        emit onlineChanged(online);
    }

private:
    bool m_online = true;
};
