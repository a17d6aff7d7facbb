import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Core
import Zorv.Conversation

// Our chooser of images to attach, for where the platform has none of its own: the folders and
// images of one folder over the window, any number of images chosen at once, with the mouse (Ctrl
// and Shift as in a file list) or the keys the folder model takes.
Popup {
    id: popup
    property alias nameFilters: images.nameFilters
    readonly property alias systemChooserAvailable: images.systemChooserAvailable
    readonly property alias folder: images
    // The images to attach (a list of file addresses).
    signal chosen(var files)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(680, parent ? parent.width - 48 : 680)
    height: Math.min(560, parent ? parent.height - 48 : 560)
    modal: true
    focus: true
    padding: 18
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // What was on disk may have changed since the last time.
    onAboutToShow: images.refresh()
    onOpened: list.forceActiveFocus()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.durationFast; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Theme.durationFast; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 90 }
    }

    ImageFolderModel {
        id: images
        onChosen: (files) => {
            popup.chosen(files)
            popup.close()
        }
    }

    background: Rectangle {
        objectName: "imageChooser"
        radius: 18
        color: Theme.surfaceRaised
        border.color: Theme.hairlineStrong
    }

    contentItem: Item {
        Item {
            id: header
            width: parent.width
            height: 40

            Row {
                id: places
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                GlyphButton {
                    objectName: "chooserUp"
                    label: Tr.t("composer.chooser.up")
                    path: "M12 19V5M6 11l6-6 6 6"
                    enabled: images.canGoUp
                    opacity: enabled ? 1 : 0.4
                    onClicked: images.goUp()
                }
                GlyphButton {
                    objectName: "chooserHome"
                    label: Tr.t("composer.chooser.home")
                    path: "M4 11.5l8-7 8 7M6.5 9.5V19h11V9.5"
                    onClicked: images.goHome()
                }
            }
            Column {
                anchors.left: places.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    text: Tr.t("composer.attach")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "chooserFolder"
                    width: parent.width
                    text: images.folder
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    elide: Text.ElideMiddle
                }
            }
        }

        Rectangle {
            id: frame
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.bottom: footer.top
            anchors.bottomMargin: 12
            width: parent.width
            radius: Theme.radius
            color: Theme.surface
            border.color: list.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45) : Theme.hairline

            ListView {
                id: list
                objectName: "chooserList"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: images
                currentIndex: images.currentRow
                keyNavigationEnabled: false // the folder model takes the keys
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: images.folderName
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                Keys.onPressed: (event) => {
                    event.accepted = images.handleKey(event.key, event.modifiers, event.text)
                }
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    visible: list.contentHeight > list.height
                    contentItem: Rectangle {
                        implicitWidth: 4
                        radius: 2
                        color: Theme.hairlineStrong
                    }
                }

                delegate: Rectangle {
                    id: entry
                    required property int index
                    required property string name
                    required property url url
                    required property bool folder
                    required property bool selected
                    readonly property bool current: index === images.currentRow

                    objectName: "chooserEntry"
                    width: ListView.view.width
                    height: 44
                    radius: 10
                    color: selected ? Theme.accentSoft : pointer.containsMouse ? Theme.wash : "transparent"
                    border.width: current && list.activeFocus ? 1 : 0
                    border.color: Theme.accent
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Accessible.selected: selected

                    Item {
                        id: icon
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        Glyph {
                            visible: entry.folder
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            path: "M3.5 7A1.5 1.5 0 0 1 5 5.5h4l2 2h8A1.5 1.5 0 0 1 20.5 9v8.5A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 0 1-1.5-1.5z"
                            color: Theme.textMuted
                        }
                        Rectangle {
                            visible: !entry.folder
                            anchors.fill: parent
                            radius: 6
                            color: Theme.surfaceRaised
                            clip: true
                            Image {
                                anchors.fill: parent
                                // Small and off the UI thread: a folder of large photos scrolls freely.
                                source: entry.folder ? "" : entry.url
                                sourceSize: Qt.size(64, 64)
                                asynchronous: true
                                cache: false // a picture changed on disk shows as it is now
                                fillMode: Image.PreserveAspectCrop
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: icon.right
                        anchors.leftMargin: 12
                        anchors.right: mark.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.name
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        elide: Text.ElideMiddle
                    }
                    Glyph {
                        id: mark
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        visible: entry.selected
                        path: "M5 12.5l4.5 4.5L19 7.5"
                        color: Theme.accent
                    }
                    MouseArea {
                        id: pointer
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: (mouse) => {
                            list.forceActiveFocus()
                            images.press(entry.index, mouse.modifiers)
                        }
                        onDoubleClicked: images.activate(entry.index)
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "chooserEmpty"
                anchors.centerIn: parent
                visible: !images.loading && images.count === 0
                text: Tr.t(images.unreadable ? "composer.chooser.unreadable" : "composer.chooser.empty")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 46

            Column {
                anchors.left: parent.left
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "chooserSelection"
                    width: parent.width
                    visible: images.selectionKey !== ""
                    text: images.selectionKey === "" ? "" : Tr.t(images.selectionKey, {count: images.selectedCount})
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: Tr.t("composer.chooser.hint")
                    color: Theme.textFaint
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ZorvButton {
                    objectName: "chooserCancel"
                    kind: "outline"
                    label: Tr.t("composer.chooser.cancel")
                    onClicked: popup.close()
                }
                ZorvButton {
                    objectName: "chooserAttach"
                    label: Tr.t("composer.chooser.attach")
                    active: images.canChoose
                    onClicked: images.choose()
                }
            }
        }
    }
}
