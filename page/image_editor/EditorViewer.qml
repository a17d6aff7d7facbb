import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Zorv.Core
import Zorv.ImageEditor
import Zorv.Conversation

// The centre of the editor: the current image at its own aspect ratio, zoomed about the pointer
// and panned, with a minimap while zoomed; an add button when there is no image; and, in the
// area tool, the mask canvas laid over the image.
Item {
    id: viewer
    required property ImageEditorSession session
    readonly property EditorProvider editor: session.editor
    readonly property ViewerZoom zoom: session.zoom
    property bool paintMode: false
    property bool showActions: true
    property alias leftExtra: leftBar.data
    property alias rightExtra: rightBar.data
    readonly property alias maskCanvas: maskLoader.item
    readonly property size naturalSize: picture.status === Image.Ready ? Qt.size(picture.implicitWidth, picture.implicitHeight)
                                                                       : Qt.size(0, 0)
    readonly property real aspect: naturalSize.width > 0 ? naturalSize.width / naturalSize.height : 16 / 9

    Clipboard {
        id: clipboard
    }

    // Without an image: one large add button that also takes dropped files.
    Rectangle {
        id: addButton
        objectName: "viewerAdd"
        anchors.fill: parent
        anchors.bottomMargin: bar.height + 8
        visible: viewer.editor.image === "" && !viewer.editor.busy
        radius: Theme.radiusLarge
        color: addDrop.containsDrag ? Theme.accentSoft : Theme.wash
        border.color: addDrop.containsDrag ? Theme.accent : Theme.hairline
        border.width: 1
        Column {
            anchors.centerIn: parent
            spacing: 10
            Glyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                path: "M12 5v14M5 12h14"
            }
            Text {
                text: Tr.t("editor.viewer.add")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 15
            }
        }
        TapHandler { onTapped: chooser.open() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        DropArea {
            id: addDrop
            anchors.fill: parent
            onDropped: (event) => {
                viewer.editor.addFiles(event.urls, "viewer")
                event.accept()
            }
        }
    }

    // The frame takes the image's aspect ratio within the space it has.
    Item {
        id: frameArea
        anchors.fill: parent
        anchors.bottomMargin: bar.height + 8
        visible: viewer.editor.image !== ""

        Rectangle {
            id: frame
            objectName: "viewerFrame"
            readonly property real fitWidth: Math.min(frameArea.width, frameArea.height * viewer.aspect)
            width: fitWidth
            height: fitWidth / viewer.aspect
            anchors.centerIn: parent
            color: Theme.surface
            radius: Theme.radius
            clip: true

            Item {
                id: layer
                objectName: "zoomLayer"
                width: frame.width
                height: frame.height
                x: viewer.zoom.nx * frame.width
                y: viewer.zoom.ny * frame.height
                scale: viewer.zoom.scale
                transformOrigin: Item.TopLeft

                Image {
                    id: picture
                    objectName: "viewerImage"
                    anchors.fill: parent
                    source: viewer.session.images.source(viewer.editor.image)
                    asynchronous: true
                    cache: true
                    smooth: true
                    mipmap: true
                    fillMode: Image.Stretch
                }

                Loader {
                    id: maskLoader
                    anchors.fill: parent
                    // A new epoch makes a new canvas: empty, with no history.
                    property int epoch: viewer.editor.maskEpoch
                    onEpochChanged: if (active) { active = false; active = viewer.paintMode }
                    active: viewer.paintMode && viewer.naturalSize.width > 0
                    sourceComponent: MaskCanvas {
                        objectName: "maskCanvas"
                        opacity: 0.55
                        editor: viewer.editor
                        imageSize: viewer.naturalSize
                        screenScale: viewer.zoom.scale * viewer.editor.uiScale
                    }
                }
            }

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (event) => {
                    viewer.zoom.wheel(point.position.x / frame.width, point.position.y / frame.height,
                                      -event.angleDelta.y)
                    event.accepted = true
                }
            }

            // Panning: the primary button normally, the middle or right one while painting.
            DragHandler {
                id: panner
                target: null
                acceptedButtons: viewer.paintMode ? (Qt.MiddleButton | Qt.RightButton) : Qt.LeftButton
                enabled: viewer.zoom.zoomed
                property point last
                onActiveChanged: last = centroid.position
                onCentroidChanged: {
                    if (!active)
                        return
                    viewer.zoom.pan((centroid.position.x - last.x) / frame.width,
                                    (centroid.position.y - last.y) / frame.height)
                    last = centroid.position
                }
            }

            // The whole image with the visible part, while zoomed.
            Rectangle {
                objectName: "minimap"
                visible: viewer.zoom.zoomed
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                width: 120
                height: width / viewer.aspect
                color: Theme.backdrop
                border.color: Theme.hairlineStrong
                // The viewer's own picture and texture, not a second decoding.
                Image {
                    anchors.fill: parent
                    anchors.margins: 1
                    source: picture.source
                    asynchronous: true
                    smooth: true
                    mipmap: true
                }
                Rectangle {
                    readonly property rect part: viewer.zoom.visiblePart
                    x: part.x * parent.width
                    y: part.y * parent.height
                    width: part.width * parent.width
                    height: part.height * parent.height
                    color: "transparent"
                    border.color: Theme.accent
                    border.width: 1.5
                }
            }

            DropArea {
                anchors.fill: parent
                enabled: !viewer.paintMode
                onDropped: (event) => {
                    viewer.editor.addFiles(event.urls, "viewer")
                    event.accept()
                }
            }
        }

        EditorButton {
            objectName: "viewerRemove"
            anchors.top: frame.top
            anchors.right: frame.right
            anchors.margins: 10
            compact: true
            path: "M6 6l12 12M18 6L6 18"
            hint: Tr.t("editor.viewer.remove")
            visible: !viewer.editor.busy
            onClicked: viewer.editor.setImage("")
        }
    }

    // The bar under the image.
    Item {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40
        Row {
            id: leftBar
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            visible: viewer.showActions && viewer.editor.image !== ""
            EditorButton {
                objectName: "viewerOpen"
                compact: true
                label: Tr.t("editor.viewer.open")
                onClicked: viewer.session.actions.open(viewer.editor.image)
            }
            EditorButton {
                objectName: "viewerSave"
                compact: true
                label: Tr.t("editor.viewer.save")
                onClicked: saver.save(viewer.editor.image, "zorv-image")
            }
            EditorButton {
                objectName: "viewerCopy"
                compact: true
                label: clipboard.copied ? "✓ " + Tr.t("msg.copied") : Tr.t("editor.viewer.copy")
                onClicked: clipboard.copyImage(viewer.editor.image)
            }
        }
        Row {
            id: rightBar
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
    }

    ImageSaver {
        id: saver
        objectName: "viewerSaver"
        actions: viewer.session.actions
    }

    FileDialog {
        id: chooser
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.tif *.tiff)"]
        onAccepted: viewer.editor.addFiles(selectedFiles, "viewer")
    }
}
