/*
 * Walks the text once, one complete line at a time, and moves the returned offset past each line
 * that settles what stands before it. The helpers each judge a single line without its line break,
 * and the fence that is still open is the only thing remembered between lines. A last line without
 * a line break is never judged, since more characters may still change what it is.
 */
#include "closedprefix.h"

#include <algorithm>
#include <optional>

namespace zorv {

namespace {

bool isBlankLine(QStringView line)
{
    // An empty line counts as blank too, because all_of is true for an empty range.
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Up to three blanks of indentation; -1 when there are more (an indented code line).
qsizetype indentation(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at] == u' ')
        ++at;
    return at <= 3 ? at : -1;
}

struct Fence {
    QChar mark;
    qsizetype length = 0;
};

// Three or more backticks or tildes after the indentation.
std::optional<Fence> fenceOf(QStringView line)
{
    const qsizetype at = indentation(line);
    if (at < 0 || at >= line.size() || (line[at] != u'`' && line[at] != u'~'))
        return std::nullopt;
    const QChar mark = line[at];
    qsizetype end = at;
    while (end < line.size() && line[end] == mark)
        ++end;
    if (end - at < 3)
        return std::nullopt;
    return Fence{mark, end - at};
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A heading, a block quote or a list item starts here.
bool beginsBlock(QStringView line)
{
    qsizetype at = indentation(line);
    if (at < 0 || at >= line.size())
        return false;
    const auto blankAfter = [&](qsizetype end) { return end < line.size() && isBlank(line[end]); };
    const QChar first = line[at];
    if (first == u'>')
        return true;
    if (first == u'#') {
        qsizetype end = at;
        while (end < line.size() && line[end] == u'#')
            ++end;
        return end - at <= 6 && blankAfter(end);
    }
    if (first == u'-' || first == u'*' || first == u'+')
        return blankAfter(at + 1);
    qsizetype end = at;
    // The scan takes up to ten digits, one more than a list number may have, so that a longer
    // number fails the check below.
    while (end < line.size() && end - at < 10 && line[end].isDigit() && line[end].unicode() < 128)
        ++end;
    const qsizetype digits = end - at;
    // For "12. x" there are two digits, then the full stop, then the blank the marker needs;
    // "12.5" has no blank there and stays paragraph text.
    return digits >= 1 && digits <= 9 && end < line.size() && (line[end] == u'.' || line[end] == u')')
           && blankAfter(end + 1);
}

} // namespace

qsizetype closedPrefixEnd(QStringView text)
{
    qsizetype end = 0;
    std::optional<Fence> open;
    for (qsizetype start = 0;;) {
        const qsizetype lineBreak = text.indexOf(u'\n', start);
        if (lineBreak < 0)
            break;
        QStringView line = text.mid(start, lineBreak - start);
        // With CRLF line ends the carriage return would otherwise keep an empty line from counting
        // as blank.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype past = lineBreak + 1;
        const std::optional<Fence> fence = fenceOf(line);
        if (open) {
            end = past;
            // A shorter run or the other mark is content: three backticks inside a fence opened
            // with four leave it open.
            if (fence && fence->mark == open->mark && fence->length >= open->length)
                open.reset();
        } else if (fence) {
            open = fence;
            end = past;
        } else if (isBlankLine(line) || beginsBlock(line)) {
            // For "a\n\nb\n" the blank line moves the end to 3, and "b" leaves it there because
            // its paragraph may go on.
            end = past;
        }
        start = past;
    }
    return end;
}

} // namespace zorv
