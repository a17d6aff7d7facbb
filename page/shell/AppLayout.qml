import QtQuick
import Zorv.Core
import Zorv.Shell
import Zorv.Account

// The logged-in layout: the sidebar beside the current view.
Item {
    id: layout
    required property Page page
    readonly property Navigation navigation: page.navigation

    Rectangle {
        id: sidebar
        width: 268
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: 14
        radius: Theme.radiusLarge
        color: Theme.sidebar
        border.color: Theme.hairline

        Text {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 22
            text: Tr.t("app.welcome.brand")
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
            font.letterSpacing: -0.5
        }

        UserChip {
            objectName: "userChip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            auth: layout.page.account.auth
            showSettings: layout.navigation.view !== Navigation.ImageEditor
            onOpenAccount: layout.navigation.navigate(Navigation.Account)
            onOpenSettings: layout.navigation.navigate(Navigation.Settings)
        }
    }

    Item {
        id: content
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        WelcomeScreen {
            anchors.fill: parent
            visible: layout.navigation.view === Navigation.Main
            objectName: "welcome"
            lead: Tr.t("app.welcome.lead")
            brand: Tr.t("app.welcome.brand")
            version: Tr.t("app.version")
        }

        Loader {
            anchors.centerIn: parent
            active: layout.navigation.view === Navigation.Account
            sourceComponent: AccountCard {
                objectName: "accountCard"
                auth: layout.page.account.auth
                tokens: layout.page.account.tokens
                canRecharge: layout.navigation.screens.includes(Navigation.Recharge)
                onOpenRecharge: layout.navigation.navigate(Navigation.Recharge)
                onSignOut: layout.page.account.signOut()
            }
        }
    }
}
