import QtQuick
import QtQuick.Controls.Basic as Basic
import Narvex

// An otherwise empty page with a progress indicator in its centre.
Basic.Page {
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
