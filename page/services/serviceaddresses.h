#pragma once

#include <QUrl>

namespace zorv {

// Where the three local services listen. Users always get the fixed addresses; tests and the
// preview tool point a page at fake servers instead.
struct ServiceAddresses {
    QUrl agent{QStringLiteral("http://127.0.0.1:37548")};
    QUrl tools{QStringLiteral("http://127.0.0.1:53765")};
    QUrl launcher{QStringLiteral("http://127.0.0.1:12181")};
};

} // namespace zorv
