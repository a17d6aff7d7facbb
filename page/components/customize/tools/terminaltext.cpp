#include "terminaltext.h"

namespace zorv {

QString TerminalText::clean(QStringView piece)
{
    QString out;
    out.reserve(piece.size());
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        switch (m_state) {
        case State::Text:
            if (u == 0x1b) {
                m_state = State::Escape; // a sequence between "\r" and "\n" keeps them one line feed
                continue;
            } else if (u == u'\r') {
                out += u'\n';
                m_afterCarriageReturn = true;
                continue;
            } else if (u == u'\n') {
                if (!m_afterCarriageReturn)
                    out += u'\n';
            } else if (u == 0x9b) {
                m_state = State::Csi; // the single-character CSI
            } else if (u == u'\t' || (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0))) {
                out += c;
            }
            m_afterCarriageReturn = false;
            break;
        case State::Escape:
            if (u == u'[')
                m_state = State::Csi;
            else if (u == u']' || u == u'P' || u == u'X' || u == u'^' || u == u'_')
                m_state = State::String; // OSC, DCS, SOS, PM, APC: text up to the terminator
            else if (u >= 0x20 && u <= 0x2f)
                m_state = State::EscapeIntermediate; // charset choices and the like: ESC ( B
            else if (u == 0x1b)
                m_state = State::Escape;
            else
                m_state = State::Text; // a two-character sequence: ESC 7, ESC =, ESC M ...
            break;
        case State::EscapeIntermediate:
            if (!(u >= 0x20 && u <= 0x2f))
                m_state = State::Text;
            break;
        case State::Csi:
            // Parameters and intermediates (digits, ";", "?", ">", " " ...) up to a final byte.
            if (u >= 0x40 && u <= 0x7e)
                m_state = State::Text;
            else if (u == 0x1b)
                m_state = State::Escape;
            else if (!(u >= 0x20 && u <= 0x3f))
                m_state = State::Text; // a malformed sequence ends at the first foreign character
            break;
        case State::String:
            if (u == 0x07 || u == 0x9c)
                m_state = State::Text;
            else if (u == 0x1b)
                m_state = State::StringEscape;
            break;
        case State::StringEscape:
            m_state = u == u'\\' ? State::Text : State::String;
            break;
        }
    }
    return out;
}

void TerminalText::reset()
{
    m_state = State::Text;
    m_afterCarriageReturn = false;
}

} // namespace zorv
