#pragma once

namespace zorv {

// Makes the page's QML modules (linked statically) known to every QML engine of the process.
// Call once before the first page loads.
void registerPageModules();

} // namespace zorv
