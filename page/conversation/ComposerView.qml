import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize
import Zorv.Conversation

// The input under the thread: the tray of attached images over a bar with the attach button,
// the growing field, the agent select and the send/stop button. One row while the text fits,
// the text on its own row above the buttons otherwise. Files dragged over it are offered by
// an overlay.
Item {
    id: root
    required property Composer composer
    // The CustomizeSession the agent select reads.
    required property var customize
    // Escape pressed in the agent select's menu, for the window's own Escape action.
    signal escapePassed()

    // The field takes the keys at the next frame (the window has them by then); never while
    // the first-run tutorial leads.
    function focusField() {
        if (!composer.tutorialActive)
            focusAtNextFrame.start()
    }

    readonly property alias field: field
    readonly property int padding: 8
    readonly property int gap: 8
    readonly property int rowHeight: 36
    readonly property int fieldMaxHeight: 220

    implicitWidth: 720
    implicitHeight: frame.height

    onVisibleChanged: if (visible) focusField()
    Component.onCompleted: if (visible) focusField()

    // A menu of the composer opened before that frame (a click right as it shows) keeps the
    // keys: taken from it, Escape would no longer reach it.
    readonly property bool menuOpen: agentSelect.menuOpen || (chooser.item !== null && chooser.item.menuOpen)

    FrameAnimation {
        id: focusAtNextFrame
        onTriggered: {
            stop()
            if (root.visible && !root.menuOpen)
                field.forceActiveFocus()
        }
    }

    Rectangle {
        id: frame
        width: parent.width
        height: content.height + 2 * root.padding
        radius: Theme.radiusLarge
        color: Theme.surface
        border.width: 1
        border.color: field.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.55) : Theme.hairlineStrong
        Behavior on border.color { ColorAnimation { duration: Theme.duration } }
        clip: true

        Column {
            id: content
            x: root.padding
            y: root.padding
            width: parent.width - 2 * root.padding
            spacing: 4

            AttachmentTray {
                id: tray
                width: parent.width
                composer: root.composer
                visible: root.composer.attachments.count > 0 || root.composer.preparing
            }

            Item {
                id: bar
                width: parent.width
                height: root.composer.multiLine
                    ? fieldView.height + root.gap + root.rowHeight
                    : Math.max(fieldView.height, root.rowHeight)

                AbstractButton {
                    id: attach
                    objectName: "composerAttach"
                    width: root.rowHeight
                    height: root.rowHeight
                    x: 0
                    y: bar.height - height
                    enabled: root.composer.online
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Accessible.name: Tr.t("composer.attach")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: Accessible.name
                    onClicked: chooser.show()
                    background: Rectangle {
                        radius: width / 2
                        color: attach.hovered ? Theme.washHover : Theme.wash
                        border.color: attach.visualFocus ? Theme.accent : Theme.hairline
                        opacity: attach.enabled ? 1 : 0.45
                        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
                    }
                    // A plus, drawn so it stays crisp at any scale.
                    contentItem: Item {
                        opacity: attach.enabled ? 1 : 0.45
                        Rectangle {
                            anchors.centerIn: parent
                            width: 14; height: 2; radius: 1
                            color: attach.hovered ? Theme.text : Theme.textMuted
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 2; height: 14; radius: 1
                            color: attach.hovered ? Theme.text : Theme.textMuted
                        }
                    }
                }

                ScrollView {
                    id: fieldView
                    x: root.composer.multiLine ? 0 : attach.width + root.gap
                    y: root.composer.multiLine ? 0 : (bar.height - height) / 2
                    width: root.composer.multiLine
                        ? bar.width
                        : bar.width - attach.width - controls.width - 2 * root.gap
                    height: Math.min(field.implicitHeight, root.fieldMaxHeight)
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    TextArea {
                        id: field
                        objectName: "composerField"
                        text: root.composer.text
                        onTextChanged: root.composer.text = text
                        enabled: root.composer.online
                        placeholderText: Tr.t(root.composer.placeholderKey)
                        placeholderTextColor: Theme.textFaint
                        color: enabled ? Theme.text : Theme.textMuted
                        selectionColor: Theme.accentSoft
                        selectedTextColor: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 15
                        wrapMode: TextArea.Wrap
                        // With the gaps around the field these make the 36 px the layout rule leaves.
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 8
                        bottomPadding: 8
                        background: null
                        Accessible.name: placeholderText
                        Keys.onPressed: (event) => {
                            event.accepted = root.composer.handleKey(event.key, event.modifiers)
                        }
                        // Tab moves on through the window's controls instead of typing a tab.
                        Keys.onTabPressed: (event) => {
                            const next = field.nextItemInFocusChain(true)
                            if (next)
                                next.forceActiveFocus(Qt.TabFocusReason)
                        }
                        Keys.onBacktabPressed: (event) => {
                            const previous = field.nextItemInFocusChain(false)
                            if (previous)
                                previous.forceActiveFocus(Qt.BacktabFocusReason)
                        }
                    }
                }

                Row {
                    id: controls
                    x: bar.width - width
                    y: bar.height - height
                    spacing: root.gap

                    AgentSelectView {
                        id: agentSelect
                        objectName: "agentSelect"
                        session: root.customize
                        height: root.rowHeight
                        onEscapePassed: root.escapePassed()
                    }
                    ComposerSendButton {
                        objectName: "composerSend"
                        composer: root.composer
                        width: root.rowHeight
                        height: root.rowHeight
                    }
                }
            }
        }

        // The text measured on one line, for the choice of layout.
        TextMetrics {
            id: oneLine
            font: field.font
            text: root.composer.measuredText
            onAdvanceWidthChanged: root.relayout()
        }
    }

    function relayout() {
        composer.updateLayout(oneLine.advanceWidth, bar.width, controls.width, attach.width)
    }
    Connections {
        target: bar
        function onWidthChanged() { root.relayout() }
    }
    Connections {
        target: controls
        function onWidthChanged() { root.relayout() }
    }

    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { drag.accepted = root.composer.dragEnter(drag.urls) }
        onExited: root.composer.dragLeave()
        onDropped: (drop) => {
            if (root.composer.drop(drop.urls))
                drop.acceptProposedAction()
        }
    }

    // Offers the drop while files are dragged over the composer.
    Rectangle {
        anchors.fill: frame
        radius: frame.radius
        color: Theme.surface
        border.width: 1.5
        border.color: Theme.accent
        opacity: root.composer.dragging ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 5
            radius: parent.radius - 5
            color: Theme.accentSoft
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: Tr.t(root.composer.dropTextKey, {count: root.composer.dragCount})
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }

    // The attach chooser (the platform's, or ours where it has none), made the first time it is
    // asked for: the dialogs module and the list of image types are read only by those who attach
    // something.
    Loader {
        id: chooser
        active: false
        function show() {
            if (!active)
                setSource(Qt.resolvedUrl("AttachmentChooser.qml"), { composer: root.composer })
            active = true
            item.open()
        }
    }
}
