#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace zorv {

// The head of one HTTP/1.1 request as the control server reads it: the request line and the
// header fields up to the blank line. The body is never read.
struct RequestHead {
    enum class Outcome {
        Incomplete, // nothing wrong so far; more bytes are needed
        Complete,   // a whole, well-formed head
        Malformed,  // answered with 400
        TooLarge,   // more than maxBytes without a blank line, or too many fields: answered with 431
    };

    static constexpr qsizetype maxBytes = 16 * 1024; // the whole head, its blank line included
    static constexpr int maxFields = 100;

    Outcome outcome = Outcome::Incomplete;
    QByteArray method;
    QByteArray target;
    // Names in lower case, values without the blanks around them, in the order received.
    QList<std::pair<QByteArray, QByteArray>> fields;
    // Bytes of the input the head takes up, when complete.
    qsizetype size = 0;

    // The first field of that name (lower case), or null.
    const QByteArray *field(QByteArrayView name) const;

    bool operator==(const RequestHead &) const = default;
};

// Reads a request head from the first bytes a client sent. A pure function of its input, so a
// connection can call it again with each new piece, and its verdict on a part of the bytes holds
// for all of them: once a prefix is not Incomplete, every longer input gives the same result.
// Strict where leniency would let two readers see two different requests: a bare CR or LF, a NUL
// or other control byte, blanks before a field's colon, folded lines and a second Host field are
// all Malformed.
RequestHead parseRequestHead(QByteArrayView bytes);

} // namespace zorv
