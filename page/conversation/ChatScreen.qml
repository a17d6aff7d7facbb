import QtQuick
import Zorv.Core
import Zorv.Conversation

// The chat screen: the welcome state or the thread, with the composer below.
Item {
    id: screen
    required property ConversationSession session
    required property var customize
    // The welcome state (heading and word mark), made by the shell.
    property Component welcome
    // How much of the composer shows: the first-run tutorial dims it while it points elsewhere.
    property real composerOpacity: 1
    readonly property bool showThread: session.view.hasThread
    signal escapePassed()

    function focusComposer() { composer.focusField() }

    Loader {
        id: welcomeLoader
        objectName: "welcomeState"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: composer.top
        sourceComponent: screen.welcome
        opacity: screen.showThread ? 0 : 1
        visible: opacity > 0
        transform: Translate {
            y: screen.showThread ? -22 : 0
            Behavior on y {
                SequentialAnimation {
                    PauseAnimation { duration: screen.showThread ? 150 : 0 }
                    NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
                }
            }
        }
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: screen.showThread ? 150 : 0 }
                NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
            }
        }
    }

    ThreadView {
        id: thread
        objectName: "thread"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: composer.top
        anchors.bottomMargin: 8
        chat: screen.session.view
        opacity: screen.showThread ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: screen.showThread ? 350 : 0 }
                NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
            }
        }
    }

    // A new chat could not be made: without one nothing can be sent, so the screen says so.
    Rectangle {
        objectName: "newChatFailed"
        visible: screen.session.view.newChatFailed
        anchors.horizontalCenter: composer.horizontalCenter
        anchors.bottom: composer.top
        anchors.bottomMargin: 12
        width: Math.min(composer.width, noticeRow.implicitWidth + 32)
        height: noticeRow.implicitHeight + 20
        radius: Theme.radius
        // Opaque: it sits over the welcome state's caption.
        color: Theme.surfaceRaised
        border.color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.45)

        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 14
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("chat.newChatFailed")
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
            ZorvButton {
                objectName: "newChatRetry"
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 32
                kind: "outline"
                label: Tr.t("chat.newChatRetry")
                onClicked: screen.session.view.retryNewChat()
            }
        }
    }

    ComposerView {
        id: composer
        objectName: "composer"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 280, 800)
        composer: screen.session.composer
        customize: screen.customize
        opacity: screen.composerOpacity
        Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        onEscapePassed: screen.escapePassed()
    }
}
