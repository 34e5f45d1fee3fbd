import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Narvex"

    BusyIndicator {
        objectName: "progressIndicator"
        anchors.centerIn: parent
        running: true
    }
}
