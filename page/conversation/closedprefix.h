#pragma once

#include <QStringView>

namespace zorv {

// Where the closed prefix of a growing markdown text ends: past the last complete line after which
// nothing that may still come can change how the text before it renders. A fence that is still
// open counts as closed up to its last complete line, so code shows formatted while it grows; a
// paragraph line stays open until a blank line or the start of another block follows it.
qsizetype closedPrefixEnd(QStringView text);

} // namespace zorv
