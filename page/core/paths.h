#pragma once

#include <QString>

namespace zorv {

inline constexpr auto applicationIdentifier = "com.zorv.app";

// The per-user data folder named by the application identifier:
// $XDG_DATA_HOME or ~/.local/share on Linux, %APPDATA% on Windows.
QString dataDirectory();

} // namespace zorv
