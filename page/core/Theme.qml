pragma Singleton
import QtQuick
import Zorv.Core

// The dark style's shared values: colours, type and motion.
QtObject {
    readonly property color background: "#050505"
    readonly property color backdrop: Qt.rgba(0.02, 0.02, 0.03, 0.94)
    readonly property color surface: "#0f0f13"
    readonly property color surfaceRaised: "#17171d"
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.08)
    readonly property color hairlineStrong: Qt.rgba(1, 1, 1, 0.16)
    readonly property color text: "#f3f3f6"
    readonly property color textMuted: "#9a9aa8"
    readonly property color textFaint: "#5d5d6a"
    readonly property color accent: "#8b7cff"
    readonly property color accentSoft: Qt.rgba(0.545, 0.486, 1.0, 0.18)
    readonly property color danger: "#ff6b7a"
    readonly property color success: "#3ddc97"
    // The keyboard's place: a light accent ring, thick enough to read on dark and tinted rows.
    readonly property color focusRing: "#c4bbff"
    readonly property int focusRingWidth: 2
    // Cards over the backdrop (sign-in, verification, account) and the sidebar.
    readonly property color card: Qt.rgba(0.06, 0.06, 0.08, 0.92)
    readonly property color sidebar: Qt.rgba(0.05, 0.05, 0.07, 0.9)
    // A light wash behind quiet controls, stronger on hover.
    readonly property color wash: Qt.rgba(1, 1, 1, 0.04)
    readonly property color washHover: Qt.rgba(1, 1, 1, 0.08)
    // Behind the widget's emblem: dark grey at 53 %. Colours with an alpha go through
    // Colors.hex, which reads the alpha last.
    readonly property color widgetBacking: Colors.hex("#0A0A0A88")

    readonly property string displayFont: "Bricolage Grotesque"
    readonly property string bodyFont: "Hanken Grotesk"
    readonly property string monoFont: "Geist"

    readonly property int radiusSmall: 8
    readonly property int radius: 14
    readonly property int radiusLarge: 22

    readonly property int durationFast: 140
    readonly property int duration: 260
}
