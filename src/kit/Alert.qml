import QtQuick
import QtQuick.Layouts
import Narvex

// An alert box: "info" or "destructive", with an icon and plain text.
Rectangle {
    id: alert
    property string kind: "info"
    property string text
    property string description
    readonly property color tone: kind === "destructive" ? Theme.destructiveText : Theme.foreground

    implicitHeight: row.implicitHeight + 2 * Theme.spacingMedium
    radius: Theme.radius
    color: kind === "destructive" ? Qt.rgba(Theme.destructive.r, Theme.destructive.g,
                                            Theme.destructive.b, 0.08) : Theme.background
    border.width: 1
    border.color: kind === "destructive" ? Theme.destructiveText : Theme.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        spacing: Theme.spacingMedium
        Icon {
            icon: alert.kind === "destructive" ? Icons.alert : Icons.info
            color: alert.tone
            Layout.alignment: Qt.AlignTop
        }
        Label {
            text: alert.text
            description: alert.description
            color: alert.tone
            Layout.fillWidth: true
        }
    }
}
