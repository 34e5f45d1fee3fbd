import QtQuick
import Narvex

AppPage {
    id: page
    objectName: "homePage"
    required property AgentService agentService
    signal logout

    title: "Narvex"
    actions: [
        IconButton {
            objectName: "logoutButton"
            glyph: Icons.logout
            name: "退出登录"
            onClicked: page.logout()
        }
    ]
}
