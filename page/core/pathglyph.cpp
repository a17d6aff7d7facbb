/*
 * Turns SVG path data into a painter path once, when the path property changes, and strokes and
 * fills that stored shape on each paint. The reader walks the text from left to right and hands
 * out letters, numbers and arc flags, while parsePathData tracks the current point, the start of
 * the subpath and the last control point to place each segment. The setters share one helper that
 * stores the value, asks for a repaint and emits the signal. Painting scales box units to the
 * item, so a resize needs no new parse.
 */
#include "pathglyph.h"

#include "corelogging.h"
#include "paintedchange.h"

#include <QPainter>
#include <QtQuick/private/qquicksvgparser_p.h>

#include <cmath>
#include <optional>

namespace zorv {

namespace {

// Reads the numbers and flags of SVG path data, skipping the blanks and commas between them.
class PathReader {
public:
    explicit PathReader(QStringView data) : m_data(data) {}

    void skipSeparators()
    {
        while (m_at < m_data.size() && (m_data[m_at].isSpace() || m_data[m_at] == u','))
            ++m_at;
    }

    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_data.size();
    }

    // The command letter at the reading position, if there is one.
    std::optional<QChar> command()
    {
        skipSeparators();
        if (m_at < m_data.size() && m_data[m_at].isLetter())
            return m_data[m_at++];
        return std::nullopt;
    }

    // Only peeks. A lone sign or point also counts as a start, so the caller goes on to number(),
    // which then fails and marks the segment malformed.
    bool atNumber()
    {
        skipSeparators();
        if (m_at >= m_data.size())
            return false;
        const QChar c = m_data[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }

    // Scans ahead with its own index and moves m_at only on success, so a failed read consumes
    // nothing but separators. A number ends at the first character that cannot continue it: "10-5"
    // reads as 10 and -5, and "1.5.5" as 1.5 and .5.
    std::optional<qreal> number()
    {
        skipSeparators();
        const qsizetype start = m_at;
        qsizetype at = m_at;
        auto digits = [&] {
            const qsizetype from = at;
            while (at < m_data.size() && m_data[at].isDigit())
                ++at;
            return at > from;
        };
        if (at < m_data.size() && (m_data[at] == u'-' || m_data[at] == u'+'))
            ++at;
        bool any = digits();
        if (at < m_data.size() && m_data[at] == u'.') {
            ++at;
            // digits() stands first so that it runs even when digits came before the point. Both
            // "5." and ".5" are accepted, a lone "." is not.
            any = digits() || any;
        }
        if (!any)
            return std::nullopt;
        if (at < m_data.size() && (m_data[at] == u'e' || m_data[at] == u'E')) {
            qsizetype exponent = at + 1;
            if (exponent < m_data.size() && (m_data[exponent] == u'-' || m_data[exponent] == u'+'))
                ++exponent;
            // An "e" with no digits after it is left unread, and the number ends before it.
            if (exponent < m_data.size() && m_data[exponent].isDigit()) {
                at = exponent;
                digits();
            }
        }
        bool ok = false;
        const qreal value = m_data.sliced(start, at - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        m_at = at;
        return value;
    }

    // An arc's flag: one "0" or "1", which needs no separator after it ("a1 1 0 011 1").
    std::optional<bool> flag()
    {
        skipSeparators();
        if (m_at < m_data.size() && (m_data[m_at] == u'0' || m_data[m_at] == u'1'))
            return m_data[m_at++] == u'1';
        return std::nullopt;
    }

private:
    QStringView m_data;
    // Index of the next unread character. It only moves forward and never passes the end of the
    // data.
    qsizetype m_at = 0;
};

// The number of values one segment of each command takes.
int valuesPerSegment(QChar command)
{
    switch (command.toUpper().unicode()) {
    case 'M':
    case 'L':
    case 'T':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    case 'S':
    case 'Q':
        return 4;
    case 'A':
        return 7;
    case 'Z':
        return 0;
    // Marks a letter that is no path command. It must differ from the 0 of a close, which is valid
    // and takes no values.
    default:
        return -1;
    }
}

} // namespace

QPainterPath PathGlyph::parsePathData(QStringView data, bool *complete)
{
    QPainterPath path;
    PathReader reader(data);
    // Covers the early return below, where data opening with another command counts as incomplete.
    // Blank data counts as complete and gives an empty path.
    if (complete)
        *complete = reader.atEnd();
    QPointF current;
    QPointF subpathStart;
    // The last control point of a curve, reflected by a smooth curve that follows it.
    QPointF lastControl;
    QChar previous;
    std::optional<QChar> command = reader.command();
    if (command && command->toUpper() != u'M')
        return path;
    while (command) {
        const QChar name = command->toUpper();
        const bool relative = command->isLower();
        const int count = valuesPerSegment(*command);
        if (count < 0)
            break;
        // A close takes no values, so it skips the segment loop. The current point goes back to
        // the start of the subpath: after "M2 3 L5 5 z", "l1 0" ends at (3, 3).
        if (count == 0) {
            path.closeSubpath();
            current = subpathStart;
            lastControl = current;
            previous = name;
            command = reader.command();
            continue;
        }
        bool first = true;
        bool malformed = false;
        // A command repeats for as many segments as follow it.
        do {
            qreal v[7] = {};
            for (int i = 0; i < count; ++i) {
                std::optional<qreal> value;
                // Values 3 and 4 of an arc are its flags. For "a1 1 0 011 1" the array becomes 1,
                // 1, 0, 0, 1, 1, 1; read as a number, "011" would swallow both flags and the end's
                // x.
                if (name == u'A' && (i == 3 || i == 4)) {
                    if (const std::optional<bool> flag = reader.flag())
                        value = *flag ? 1 : 0;
                } else {
                    value = reader.number();
                }
                if (!value) {
                    malformed = true;
                    break;
                }
                v[i] = *value;
            }
            if (malformed)
                break;
            // Fixed once for the segment, so all points of a relative curve count from where it
            // began, even after current has been updated below.
            const QPointF origin = relative ? current : QPointF();
            auto point = [&](int i) { return origin + QPointF(v[i], v[i + 1]); };
            switch (name.unicode()) {
            case 'M':
                // Only the first pair opens a subpath: "m1 1 2 0" moves to (1, 1) and draws a line
                // to (3, 1), and a close still returns to (1, 1).
                if (first) {
                    current = point(0);
                    path.moveTo(current);
                    subpathStart = current;
                } else {
                    // Pairs after a move are lines.
                    current = point(0);
                    path.lineTo(current);
                }
                lastControl = current;
                break;
            case 'L':
                current = point(0);
                path.lineTo(current);
                lastControl = current;
                break;
            case 'H':
                // One value gives one coordinate, so point() does not fit here; the other
                // coordinate stays as it was.
                current.setX(relative ? current.x() + v[0] : v[0]);
                path.lineTo(current);
                lastControl = current;
                break;
            case 'V':
                current.setY(relative ? current.y() + v[0] : v[0]);
                path.lineTo(current);
                lastControl = current;
                break;
            case 'C':
                path.cubicTo(point(0), point(2), point(4));
                lastControl = point(2);
                current = point(4);
                break;
            case 'S': {
                // Mirrors the last control point through the current one, only if the segment
                // before was a cubic. With the current point at (10, 0) and the control at (8, 4),
                // the new control is (12, -4).
                const QPointF reflected = previous == u'C' || previous == u'S' ? 2 * current - lastControl : current;
                path.cubicTo(reflected, point(0), point(2));
                lastControl = point(0);
                current = point(2);
                break;
            }
            case 'Q':
                path.quadTo(point(0), point(2));
                lastControl = point(0);
                current = point(2);
                break;
            case 'T': {
                const QPointF control = previous == u'Q' || previous == u'T' ? 2 * current - lastControl : current;
                path.quadTo(control, point(0));
                // The computed control is kept so that a run of smooth curves goes on mirroring.
                // In "M0 0 Q5 10 10 0 T20 0 T30 0" the controls are (5, 10), (15, -10) and (25,
                // 10).
                lastControl = control;
                current = point(0);
                break;
            }
            case 'A': {
                const QPointF end = point(5);
                // An arc with a zero radius is a straight line, and a negative radius counts by
                // its size. pathArc comes from Qt's private headers and takes both end points as
                // absolute coordinates.
                if (v[0] == 0 || v[1] == 0)
                    path.lineTo(end);
                else
                    QQuickSvgParser::pathArc(path, std::abs(v[0]), std::abs(v[1]), v[2], int(v[3]), int(v[4]),
                                             end.x(), end.y(), current.x(), current.y());
                current = end;
                lastControl = current;
                break;
            }
            default:
                break;
            }
            // Set after each segment, not each command, so repeated segments of one smooth command
            // mirror each other.
            previous = name;
            first = false;
        } while (reader.atNumber());
        if (malformed)
            break;
        command = reader.command();
    }
    // command is empty only when the loop ran out of letters. Stopping on an unknown letter or a
    // missing value leaves it set, so "M0 0 L5" is incomplete although no text is left.
    if (complete)
        *complete = !command && reader.atEnd();
    return path;
}

PathGlyph::PathGlyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // With no size given, the default 24-unit box is drawn at two thirds, and the default stroke
    // of 1.8 comes out 1.2 wide.
    setImplicitSize(16, 16);
    repaintOnResize(this);
}

void PathGlyph::setPath(const QString &path)
{
    // The shape has to be ready before changePainted stores the text, repaints and emits
    // pathChanged. Data read only in part is logged, and the part that was read is still drawn.
    if (path != m_path) {
        bool complete = false;
        m_shape = parsePathData(path, &complete);
        if (!complete)
            qCWarning(lcCore) << "glyph path data could not be read whole:" << path;
    }
    changePainted(this, m_path, path, &PathGlyph::pathChanged);
}

void PathGlyph::setColor(const QColor &color)
{
    changePainted(this, m_color, color, &PathGlyph::colorChanged);
}

void PathGlyph::setFill(const QColor &fill)
{
    changePainted(this, m_fill, fill, &PathGlyph::fillChanged);
}

void PathGlyph::setLineWidth(qreal lineWidth)
{
    changePainted(this, m_lineWidth, lineWidth, &PathGlyph::lineWidthChanged);
}

void PathGlyph::setBox(qreal box)
{
    changePainted(this, m_box, box, &PathGlyph::boxChanged);
}

void PathGlyph::paint(QPainter *painter)
{
    // The shorter side sets one scale for both axes, so the glyph keeps its proportions in an item
    // that is not square.
    const qreal side = std::min(width(), height());
    if (side <= 0 || m_box <= 0 || m_shape.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->scale(side / m_box, side / m_box);
    QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // QPainter draws a pen of width 0 as a one-pixel line, so a stroke that should not show needs
    // NoPen.
    if (m_lineWidth <= 0 || m_color.alpha() == 0)
        pen = Qt::NoPen;
    painter->setPen(pen);
    painter->setBrush(m_fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(m_fill));
    painter->drawPath(m_shape);
}

} // namespace zorv
