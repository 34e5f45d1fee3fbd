import QtQuick
import Narvex.Kit

// A bordered card with an optional title above its content. The content is a column: give each
// item `width: parent.width` to span the card.
Rectangle {
    id: card
    property string title
    default property alias content: body.data

    implicitWidth: column.implicitWidth + 2 * Theme.spacingXLarge
    implicitHeight: column.implicitHeight + 2 * Theme.spacingXLarge
    radius: Theme.radiusLarge
    color: Theme.card
    border.color: Theme.border
    border.width: Theme.borderWidth

    Column {
        id: column
        x: Theme.spacingXLarge
        y: Theme.spacingXLarge
        width: card.width - 2 * Theme.spacingXLarge
        spacing: Theme.spacingLarge
        // Made only for a card that has a title: laid out empty, it would still open its face.
        Loader {
            active: card.title !== ""
            visible: active
            width: parent.width
            sourceComponent: Label {
                heading: true
                text: card.title
                font.pixelSize: Theme.fontLarge
                font.weight: Theme.weightDemiBold
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: Theme.spacingMedium
        }
    }
}
