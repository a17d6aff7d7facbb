#pragma once

#include <QString>

namespace zorv {

// Cleans a server's output as it streams in: terminal escape sequences (CSI, including private
// "?" modes, OSC titles and links, and the other ESC forms) are dropped, even when a sequence is
// split across pieces (its start is held until it completes); a lone carriage return becomes a
// line feed and "\r\n" one line feed; other control characters but tab are dropped.
class TerminalText {
public:
    QString clean(QStringView piece);
    // Forgets a sequence left unfinished at the end of the output.
    void reset();

private:
    enum class State { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };
    State m_state = State::Text;
    bool m_afterCarriageReturn = false;
};

} // namespace zorv
