import QtQuick
import Narvex.Kit

// A page with a title bar: a back control when it stands on another page, the title, and the
// `actions` at its end.
BasePage {
    id: page
    property alias actions: actionRow.data
    default property alias content: body.data
    property bool showBack: stack ? stackIndex > 0 : false
    // What a screen reader calls the back control; the caller names it.
    property string backName

    // The bar's background runs up under the status bar and the notch; its controls sit below
    // them and inside the side margins.
    Rectangle {
        id: header
        width: parent.width
        height: Theme.toolbarHeight + WindowInsets.top
        color: Theme.background
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Theme.borderWidth
            color: Theme.border
        }
        Row {
            id: bar
            anchors.fill: parent
            anchors.topMargin: WindowInsets.top
            anchors.leftMargin: Theme.spacing + WindowInsets.left
            anchors.rightMargin: Theme.spacing + WindowInsets.right
            spacing: Theme.spacing
            // Made only on a pushed screen: a base screen has no way back.
            Loader {
                id: back
                anchors.verticalCenter: parent.verticalCenter
                active: page.showBack
                visible: active
                sourceComponent: IconButton {
                    objectName: "backButton"
                    glyph: Icons.back
                    name: page.backName
                    onClicked: page.stack.pop()
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: bar.width - actionRow.width - bar.spacing
                       - (back.active ? back.width + bar.spacing : 0)
                leftPadding: page.showBack ? 0 : Theme.spacing
                heading: true
                text: page.title
                font.pixelSize: Theme.fontTitle
                font.weight: Theme.weightDemiBold
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
            Row {
                id: actionRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingSmall
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
