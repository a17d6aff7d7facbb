#pragma once

#include <QString>

namespace zorv {

// Shows a file in the system's file browser, selected where the browser can do that, else opens
// its folder. Returns an error text, empty on success.
QString revealFile(const QString &path);

} // namespace zorv
