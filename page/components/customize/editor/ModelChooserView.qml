import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor

// The model chooser: a grid of the models and, beside it, the detail of the one pointed at.
Item {
    id: view
    required property ModelChooser chooser

    implicitWidth: 900
    implicitHeight: 560

    RowLayout {
        anchors.fill: parent
        spacing: 24

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14

            Text {
                textFormat: Text.PlainText
                visible: view.chooser.heading !== ""
                text: view.chooser.heading
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Text {
                    textFormat: Text.PlainText
                    objectName: "gridNotice"
                    visible: view.chooser.gridNotice !== ""
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: view.chooser.gridNoticeIsKey ? Tr.t(view.chooser.gridNotice) : view.chooser.gridNotice
                    color: view.chooser.gridNoticeIsKey ? Theme.textMuted : Theme.danger
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }

                GridView {
                    id: grid
                    objectName: "modelGrid"
                    anchors.fill: parent
                    visible: view.chooser.gridNotice === ""
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    // Whole columns only; the spare width is shared between them.
                    readonly property int columns: Math.max(1, Math.floor(width / 116))
                    cellWidth: width / columns
                    cellHeight: 142
                    topMargin: 10
                    model: view.chooser.models
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                    Component.onCompleted: {
                        const row = view.chooser.models.indexOf(view.chooser.modelInUse)
                        if (row >= 0)
                            positionViewAtIndex(row, GridView.Contain)
                    }

                    delegate: Item {
                        id: cell
                        required property string key
                        required property int index
                        width: grid.cellWidth
                        height: grid.cellHeight

                        Tile {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width - 12, 104)
                            faceSize: 88
                            tileId: cell.key
                            label: cell.key
                            caption: ModelInfo.modelName(cell.key)
                            badge: view.chooser.showRecommended && view.chooser.isRecommended(cell.key)
                                   ? Tr.t("wizard.model.recommended") : ""
                            active: cell.key === view.chooser.modelInUse
                            busy: cell.key === view.chooser.applyingId
                            current: cell.key === view.chooser.detailId
                            enabled: !view.chooser.busy
                            onFocused: view.chooser.focusModel(cell.key)
                            onActivated: view.chooser.pick(cell.key)
                            onActiveFocusChanged: if (activeFocus) grid.positionViewAtIndex(cell.index, GridView.Contain)

                            ModelArt {
                                anchors.fill: parent
                                modelId: cell.key
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            radius: Theme.radiusLarge
            color: Theme.card
            border.color: Theme.hairline

            Flickable {
                anchors.fill: parent
                anchors.margins: 22
                contentHeight: detail.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: detail
                    width: parent.width
                    spacing: 12

                    // Eyebrow, title and description fade in when another model is shown.
                    ColumnLayout {
                        id: heading
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            textFormat: Text.PlainText
                            objectName: "detailEyebrow"
                            text: ModelInfo.providerLabel(view.chooser.detailId) || "—"
                            color: Theme.textMuted
                            font.family: Theme.bodyFont
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            font.letterSpacing: 1.6
                        }

                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                textFormat: Text.PlainText
                                objectName: "detailTitle"
                                width: Math.min(implicitWidth, parent.width)
                                text: ModelInfo.modelName(view.chooser.detailId)
                                wrapMode: Text.WrapAnywhere
                                color: Theme.text
                                font.family: Theme.displayFont
                                font.pixelSize: 24
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                visible: view.chooser.detailPricing !== ""
                                width: Math.min(pricingText.implicitWidth + 16, parent.width)
                                height: pricingText.implicitHeight + 8
                                radius: height / 2
                                color: Theme.wash
                                border.color: Theme.hairlineStrong
                                Text {
                                    textFormat: Text.PlainText
                                    id: pricingText
                                    anchors.centerIn: parent
                                    width: Math.min(implicitWidth, parent.width - 16)
                                    elide: Text.ElideRight
                                    text: view.chooser.detailPricing
                                    color: Theme.textMuted
                                    font.family: Theme.monoFont
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }

                    PriceMeter {
                        Layout.fillWidth: true
                        pricing: view.chooser.detailPricing
                    }

                    Text {
                        textFormat: Text.PlainText
                        id: description
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: view.chooser.detailDescription
                        wrapMode: Text.Wrap
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        lineHeight: 1.25
                    }

                    Rectangle {
                        visible: view.chooser.detailInUse
                        implicitWidth: inUseText.implicitWidth + 20
                        implicitHeight: inUseText.implicitHeight + 8
                        radius: height / 2
                        color: Theme.accentSoft
                        border.color: Theme.accent
                        Text {
                            id: inUseText
                            anchors.centerIn: parent
                            text: Tr.t("model.inUse")
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }

                    ErrorLine {
                        Layout.fillWidth: true
                        text: view.chooser.error
                        onDismissed: view.chooser.dismissError()
                    }

                    Text {
                        Layout.topMargin: 6
                        text: Tr.t("stat.title")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.6
                    }

                    CharacteristicsRadar {
                        Layout.alignment: Qt.AlignHCenter
                        modelId: view.chooser.radarId
                    }
                }
            }
        }
    }

    Connections {
        target: view.chooser
        function onDetailIdChanged() {
            if (view.Window.visibility === Window.Hidden)
                return
            fadeIn.restart()
        }
    }

    ParallelAnimation {
        id: fadeIn
        NumberAnimation { target: heading; property: "opacity"; from: 0; to: 1; duration: 260; easing.type: Easing.OutCubic }
        NumberAnimation { target: description; property: "opacity"; from: 0; to: 1; duration: 260; easing.type: Easing.OutCubic }
    }
}
