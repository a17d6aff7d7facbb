#pragma once

#include <QUrl>

namespace zorv {

// Where the three local services listen. Users always get the fixed addresses; tests and the
// preview tool point a page at fake servers instead.
struct ServiceAddresses {
    QUrl agent{QStringLiteral("http://127.0.0.1:37548")};
    QUrl tools{QStringLiteral("http://127.0.0.1:53765")};
    QUrl launcher{QStringLiteral("http://127.0.0.1:12181")};

    // The fixed addresses, each moved to another port of 127.0.0.1 by ZORV_AGENT_PORT,
    // ZORV_TOOLS_PORT or ZORV_LAUNCHER_PORT. Only for development and tests: a second Zorv with its
    // own services beside a running one. A variable that is not a port keeps its fixed address.
    static ServiceAddresses fromEnvironment();
};

} // namespace zorv
