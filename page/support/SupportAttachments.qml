import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Support

// What a problem report attaches: the tick box, the summary line, the list of log files (a
// virtualised list of bounded height: an installation may have thousands) and the privacy line.
Column {
    id: block
    required property SupportDialogState support

    spacing: 10

    CheckBox {
        id: attach
        objectName: "attachBox"
        checked: block.support.attachLogs
        enabled: !block.support.busy
        onToggled: block.support.attachLogs = checked
        padding: 0
        spacing: 10
        Keys.onReturnPressed: block.support.attachLogs = !attach.checked
        indicator: Rectangle {
            implicitWidth: 20
            implicitHeight: 20
            y: (attach.height - height) / 2
            radius: 6
            color: attach.checked ? Theme.accent : "transparent"
            border.width: attach.visualFocus ? 2 : 1
            border.color: attach.visualFocus ? Theme.text : attach.checked ? Theme.accent : Theme.hairlineStrong
            Text {
                anchors.centerIn: parent
                text: "\u2713"
                visible: attach.checked
                color: "white"
                font.pixelSize: 13
            }
        }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: attach.indicator.width + attach.spacing
            text: Tr.t("support.attach.label")
            verticalAlignment: Text.AlignVCenter
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "attachmentLine"
        width: block.width
        wrapMode: Text.Wrap
        text: block.support.attachmentText
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 13
        lineHeight: 1.15
    }

    Text {
        textFormat: Text.PlainText
        id: toggle
        objectName: "filesToggle"
        visible: block.support.hasLogFiles
        text: block.support.filesToggleText + (block.support.showFiles ? "  \u25B4" : "  \u25BE")
        color: toggleHover.hovered || toggle.activeFocus ? Theme.text : Theme.accent
        font.family: Theme.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.underline: toggle.activeFocus
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: block.support.filesToggleText
        Keys.onReturnPressed: block.support.showFiles = !block.support.showFiles
        Keys.onEnterPressed: block.support.showFiles = !block.support.showFiles
        Keys.onSpacePressed: block.support.showFiles = !block.support.showFiles
        HoverHandler { id: toggleHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: block.support.showFiles = !block.support.showFiles }
    }

    Rectangle {
        visible: block.support.showFiles && block.support.hasLogFiles
        width: block.width
        height: Math.min(files.contentHeight, 168) + 12
        radius: Theme.radiusSmall
        color: Theme.wash
        border.width: 1
        border.color: Theme.hairline

        ListView {
            id: files
            objectName: "logFileList"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: block.support.logFiles
            ScrollBar.vertical: ScrollBar { policy: files.contentHeight > files.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            delegate: Item {
                required property string path
                required property string detail
                required property bool always
                width: ListView.view.width - 10
                height: 26

                Text {
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.right: detailText.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.path
                    elide: Text.ElideMiddle
                    color: parent.always ? Theme.text : Theme.textMuted
                    font.family: Theme.monoFont
                    font.pixelSize: 12
                }
                Text {
                    textFormat: Text.PlainText
                    id: detailText
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.detail
                    color: parent.always ? Theme.accent : Theme.textFaint
                    font.family: parent.always ? Theme.bodyFont : Theme.monoFont
                    font.pixelSize: 12
                }
            }
        }
    }

    Text {
        objectName: "privacyLine"
        width: block.width
        wrapMode: Text.Wrap
        text: Tr.t("support.attach.privacy")
        color: Theme.textFaint
        font.family: Theme.bodyFont
        font.pixelSize: 12
        lineHeight: 1.15
    }
}
