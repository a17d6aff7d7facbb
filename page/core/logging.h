#pragma once

#include <QLoggingCategory>

namespace zorv {

// Lines a user may read start with "[zorv] "; categories of our own are printed without their
// name so those lines stay exactly as written. Other categories keep Qt's usual form.
void installMessageFormat();

} // namespace zorv
