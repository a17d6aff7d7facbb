import QtQuick
import Zorv.Core

// A line glyph drawn from an SVG path in a 24 × 24 box, scaled to the item's size.
PathGlyph {
    color: Theme.textMuted
}
