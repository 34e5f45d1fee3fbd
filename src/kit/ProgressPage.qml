import QtQuick
import QtQuick.Templates as T
import Narvex

// An otherwise empty page with a progress indicator in its centre.
T.Page {
    objectName: "progressPage"
    Accessible.name: "加载中"
    background: Rectangle { color: Theme.background }
    Spinner {
        objectName: "progressIndicator"
        anchors.centerIn: parent
        size: 36
        stroke: 3
    }
}
