import QtQuick
import QtQuick.Layouts
import Narvex

AppPage {
    id: page
    objectName: "loginPage"
    required property ApiService apiService
    signal loginSuccess

    header: null
    Label {
        anchors.centerIn: parent
        text: "登录以继续"
    }
}
