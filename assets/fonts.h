#pragma once

#include <QStringList>

namespace zorv {

// Registers the font families embedded in the binary with the process's font database.
// Returns the families that loaded; missing ones fall back to the system fonts.
QStringList registerEmbeddedFonts();

} // namespace zorv
