import QtQuick
import QtQuick.Layouts
import Narvex

// A bordered card with an optional title above its content.
Rectangle {
    id: card
    property string title
    default property alias content: body.data

    implicitWidth: column.implicitWidth + 2 * Theme.spacingXLarge
    implicitHeight: column.implicitHeight + 2 * Theme.spacingXLarge
    radius: Theme.radiusLarge
    color: Theme.card
    border.color: Theme.border
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacingXLarge
        spacing: Theme.spacingLarge
        Label {
            visible: card.title !== ""
            text: card.title
            font.pixelSize: Theme.fontLarge
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        ColumnLayout {
            id: body
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
        }
    }
}
