import QtQuick
import Zorv.Core
import Zorv.Customize

// The core stage behind the screens: fills the window, draws what the CoreStage says and hands it
// the pointer. The scene exists only while the stage renders, so an unclaimed stage costs neither
// memory nor frames, and Qt Quick 3D is not even loaded before the first claim.
Item {
    id: view
    required property CoreStage stage

    anchors.fill: parent
    opacity: stage.opacityTarget
    visible: opacity > 0 || stage.rendering
    // The direction is read from where the fade is going: the opacity and the stage's own duration
    // change together, and the animation must not start with the previous one's length.
    Behavior on opacity {
        id: fade
        NumberAnimation {
            objectName: "stageFade"
            duration: fade.targetValue > 0 ? view.stage.fadeInDuration : view.stage.fadeOutDuration
            easing.type: Easing.InOutQuad
        }
    }

    Binding {
        target: view.stage
        property: "window"
        value: view.Window.window
    }

    // The scene shows only in the open part of the window (the stage's clip); it is laid out over
    // the whole window still, so its places stay window places.
    Item {
        id: sceneClip
        objectName: "coreStageClip"
        readonly property rect area: view.stage.clipRect.width > 0 ? view.stage.clipRect
                                                                   : Qt.rect(0, 0, view.width, view.height)
        x: area.x
        y: area.y
        width: area.width
        height: area.height
        clip: true

        Loader {
            id: scene
            objectName: "coreStageScene"
            x: -sceneClip.x
            y: -sceneClip.y
            width: view.width
            height: view.height
            asynchronous: false
            readonly property url sceneUrl: view.stage.threeDimensional ? Qt.resolvedUrl("CoreScene3D.qml")
                                                                         : Qt.resolvedUrl("CoreScene2D.qml")
            function reload() {
                if (view.stage.rendering)
                    setSource(sceneUrl, { stage: view.stage })
                else
                    source = ""
            }
            Component.onCompleted: reload()
            onSceneUrlChanged: reload()
            onStatusChanged: if (status === Loader.Error && view.stage.threeDimensional) view.stage.fallBackTo2D()
            Connections {
                target: view.stage
                function onRenderingChanged() { scene.reload() }
            }
        }
    }

    MouseArea {
        id: pointerArea
        anchors.fill: parent
        enabled: view.stage.claimed
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: view.stage.dragging ? Qt.ClosedHandCursor
                     : view.stage.hoveredPet !== "" && view.stage.selectable ? Qt.PointingHandCursor
                     : Qt.ArrowCursor
        // A cube out of the clip is behind a panel: not there for the pointer either.
        function petAt(x, y) {
            const inside = x >= sceneClip.x && x < sceneClip.x + sceneClip.width
                        && y >= sceneClip.y && y < sceneClip.y + sceneClip.height
            return scene.item && inside ? scene.item.petAt(x, y) : ""
        }
        onPositionChanged: (mouse) => view.stage.pointerMoved(Qt.point(mouse.x, mouse.y),
                                                               view.stage.dragging ? "" : petAt(mouse.x, mouse.y))
        onPressed: (mouse) => view.stage.pointerPressed(Qt.point(mouse.x, mouse.y), petAt(mouse.x, mouse.y))
        onReleased: (mouse) => view.stage.pointerReleased(Qt.point(mouse.x, mouse.y))
        onCanceled: view.stage.pointerReleased(view.stage.pointer)
        onExited: view.stage.pointerLeft()
    }

    Rectangle {
        id: tooltip
        objectName: "coreStageTooltip"
        readonly property point place: view.stage.tooltipPosition(view.stage.pointer, Qt.size(width, height),
                                                                  Qt.size(view.width, view.height))
        visible: view.stage.hoveredPet !== "" && view.stage.claimed
        x: place.x
        y: place.y
        width: tooltipColumn.implicitWidth + 20
        height: tooltipColumn.implicitHeight + 12
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        border.color: Qt.rgba(view.stage.primary.r, view.stage.primary.g, view.stage.primary.b, 0.45)

        Column {
            id: tooltipColumn
            anchors.centerIn: parent
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: view.stage.tooltipLabel
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                visible: view.stage.tooltipOffersOpen
                text: Tr.t("stage.openPackage") + " →"
                color: Qt.lighter(view.stage.primary, 1.3)
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
        }
    }
}
