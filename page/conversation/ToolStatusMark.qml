import QtQuick
import Zorv.Core

// How a tool call stands: a spinner while it runs, a check once done, a cross when it failed.
Item {
    id: mark
    property string status: "running"

    implicitWidth: 16
    implicitHeight: 16

    Spinner {
        anchors.fill: parent
        visible: mark.status === "running"
        running: visible
    }
    Glyph {
        anchors.fill: parent
        visible: mark.status === "completed"
        path: "M5 12.5l4.5 4.5L19 7.5"
        color: Theme.success
        lineWidth: 2.4
    }
    Glyph {
        anchors.fill: parent
        visible: mark.status !== "running" && mark.status !== "completed"
        path: "M7 7l10 10M17 7L7 17"
        color: Theme.danger
        lineWidth: 2.4
    }
}
