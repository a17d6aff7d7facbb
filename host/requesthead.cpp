#include "requesthead.h"

namespace zorv {
namespace {

using Outcome = RequestHead::Outcome;

bool isTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenCharacter(c))
            return false;
    }
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Control bytes have no place anywhere in a head; a tab only inside a field's value, which the
// line checks see to.
bool isForbiddenByte(char c)
{
    const auto byte = uchar(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "METHOD SP target SP HTTP/d.d": one space each, the target possibly empty (no route then).
bool readRequestLine(QByteArrayView line, RequestHead &head)
{
    const qsizetype first = line.indexOf(' ');
    if (first < 0)
        return false;
    const qsizetype second = line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0)
        return false;
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, second - first - 1);
    const QByteArrayView version = line.sliced(second + 1);
    if (!isToken(method) || target.contains('\t'))
        return false;
    if (version.size() != 8 || !version.startsWith("HTTP/") || !isDigit(version[5]) || version[6] != '.' ||
        !isDigit(version[7]))
        return false;
    head.method = method.toByteArray();
    head.target = target.toByteArray();
    return true;
}

bool readField(QByteArrayView line, RequestHead &head)
{
    const qsizetype colon = line.indexOf(':');
    // A name with blanks before its colon, or a line starting with a blank (an old-style folded
    // continuation), is not a name.
    if (colon < 0 || !isToken(line.first(colon)))
        return false;
    QByteArrayView value = line.sliced(colon + 1);
    while (!value.isEmpty() && isBlank(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    const QByteArray name = line.first(colon).toByteArray().toLower();
    if (name == "host" && head.field("host"))
        return false; // which one would the host be?
    head.fields.emplace_back(name, value.toByteArray());
    return true;
}

RequestHead verdict(Outcome outcome)
{
    RequestHead head;
    head.outcome = outcome;
    return head;
}

} // namespace

const QByteArray *RequestHead::field(QByteArrayView name) const
{
    for (const auto &[fieldName, value] : fields) {
        if (fieldName == name)
            return &value;
    }
    return nullptr;
}

RequestHead parseRequestHead(QByteArrayView bytes)
{
    // Only the first maxBytes can hold a head; a blank line further on comes too late.
    const QByteArrayView window = bytes.first(std::min(bytes.size(), RequestHead::maxBytes));
    const Outcome unfinished = bytes.size() >= RequestHead::maxBytes ? Outcome::TooLarge : Outcome::Incomplete;
    RequestHead head;
    qsizetype lineStart = 0;
    bool requestLineRead = false;
    for (qsizetype i = 0; i < window.size(); ++i) {
        const char c = window[i];
        if (isForbiddenByte(c) || c == '\n')
            return verdict(Outcome::Malformed); // a control byte, or a line feed without its CR
        if (c != '\r')
            continue;
        if (i + 1 == window.size())
            return verdict(unfinished); // its LF may still come
        if (window[i + 1] != '\n')
            return verdict(Outcome::Malformed); // a bare CR
        const QByteArrayView line = window.sliced(lineStart, i - lineStart);
        lineStart = i + 2;
        ++i;
        if (!requestLineRead) {
            if (!readRequestLine(line, head))
                return verdict(Outcome::Malformed);
            requestLineRead = true;
        } else if (line.isEmpty()) {
            head.outcome = Outcome::Complete;
            head.size = lineStart;
            return head;
        } else {
            if (!readField(line, head))
                return verdict(Outcome::Malformed);
            if (head.fields.size() > RequestHead::maxFields)
                return verdict(Outcome::TooLarge);
        }
    }
    return verdict(unfinished);
}

} // namespace zorv
