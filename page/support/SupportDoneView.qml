import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Support

// The receipt: sent or saved, its id, size and place, and what was left out.
Column {
    id: done
    required property SupportDialogState support


    spacing: 16

    Column {
        width: done.width
        spacing: 8
        Text {
            textFormat: Text.PlainText
            objectName: "doneLabel"
            text: done.support.doneLabelText
            color: done.support.uploaded ? Theme.success : Theme.accent
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            font.capitalization: Font.AllUppercase
        }
        Row {
            spacing: 12
            Rectangle {
                objectName: "doneCheck"
                visible: done.support.uploaded
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                radius: 15
                color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.16)
                border.width: 1
                border.color: Theme.success
                Text {
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: Theme.success
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "doneTitle"
                width: done.width - (done.support.uploaded ? 42 : 0)
                wrapMode: Text.Wrap
                text: done.support.doneTitleText
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "doneHint"
            width: done.width
            wrapMode: Text.Wrap
            text: done.support.doneHintText
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
            lineHeight: 1.15
        }
    }

    Rectangle {
        width: done.width
        height: rows.implicitHeight + 24
        radius: Theme.radiusSmall
        color: Theme.wash
        border.width: 1
        border.color: Theme.hairline
        Column {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 14
            spacing: 10
            ReceiptRow { objectName: "idRow"; label: Tr.t("support.done.id"); value: done.support.reportIdText }
            ReceiptRow {
                objectName: "sizeRow"
                visible: done.support.showsSize
                label: Tr.t("support.done.size")
                value: done.support.archiveSizeText
            }
            ReceiptRow {
                objectName: "pathRow"
                visible: done.support.showsPath
                label: Tr.t("support.done.path")
                value: done.support.localPath
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "skippedLine"
        visible: text !== ""
        width: done.width
        wrapMode: Text.Wrap
        text: done.support.skippedText
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 13
    }

    component ReceiptRow: Row {
        id: row
        property string label
        property string value
        width: parent ? parent.width : 0
        spacing: 12
        Text {
            textFormat: Text.PlainText
            width: 130
            text: row.label
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        TextEdit {
            width: row.width - 142
            text: row.value
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: Theme.text
            selectionColor: Theme.accentSoft
            font.family: Theme.monoFont
            font.pixelSize: 13
            activeFocusOnTab: false
        }
    }
}
