#pragma once

#include <QByteArray>
#include <QString>

namespace zorv {

// Decodes UTF-8 that arrives in pieces: a character split between two pieces is held back until
// it is complete. Invalid bytes become U+FFFD.
class Utf8StreamDecoder {
public:
    QString decode(QByteArrayView piece);
    // What is left at the end of the stream (an incomplete character becomes U+FFFD).
    QString flush();

private:
    QByteArray m_pending;
};

} // namespace zorv
