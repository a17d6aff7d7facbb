import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Core

// An image shown large over the whole window. Any click, or Escape, closes it.
Popup {
    id: lightbox
    property string source
    property string alt

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: focusReturn.remember(parent ? parent.Window.window : null)
    onClosed: focusReturn.restore()

    FocusReturn {
        id: focusReturn
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.duration } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Theme.durationFast } }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.86) }
    background: Item {}

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: Tr.t("image.collapse")

        Image {
            id: picture
            anchors.fill: parent
            anchors.margins: 56
            source: lightbox.source
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: lightbox.alt
        }

        Rectangle {
            objectName: "lightboxCollapse"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            implicitWidth: collapseRow.implicitWidth + 24
            implicitHeight: 34
            radius: height / 2
            color: Theme.surfaceRaised
            border.color: Theme.hairlineStrong

            Row {
                id: collapseRow
                anchors.centerIn: parent
                spacing: 8
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    color: Theme.text
                    path: "M4 14h6v6M20 10h-6V4M14 10l7-7M3 21l7-7"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("image.collapse")
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
            }
        }

        // Closes on a click anywhere, the picture included.
        TapHandler {
            onTapped: lightbox.close()
        }
    }
}
