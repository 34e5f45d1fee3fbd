import QtQuick
import QtQuick.Layouts
import Narvex

// Shows the current toast at the bottom of the window, above every page and dialog.
Item {
    id: view
    anchors.fill: parent
    z: 1000

    Rectangle {
        id: toast
        objectName: "toast"
        visible: Toasts.shown
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacingXLarge * 2
        width: Math.min(view.width - 2 * Theme.spacingLarge, 420)
        height: row.implicitHeight + 2 * Theme.spacingMedium
        radius: Theme.radius
        color: Toasts.error ? Theme.destructive : Theme.card
        border.width: 1
        border.color: Toasts.error ? Theme.destructive : Theme.border

        Accessible.role: Accessible.AlertMessage
        Accessible.name: Toasts.text
        Accessible.description: "toast"

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: Theme.spacingMedium
            Label {
                objectName: "toastText"
                text: Toasts.text
                description: "toast"
                color: Toasts.error ? Theme.destructiveForeground : Theme.foreground
                Layout.fillWidth: true
            }
        }
    }
}
