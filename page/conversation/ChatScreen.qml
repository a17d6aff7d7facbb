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

    ComposerView {
        id: composer
        objectName: "composer"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 280, 800)
        composer: screen.session.composer
        customize: screen.customize
        onEscapePassed: screen.escapePassed()
    }
}
