import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Narvex

// A page with a title bar: a back control when it stands on another page, the title, and the
// `actions` at its end.
T.Page {
    id: page
    property alias actions: actionRow.data
    property bool showBack: T.StackView.view ? T.StackView.index > 0 : false

    background: Rectangle { color: Theme.background }
    Accessible.name: title

    header: Rectangle {
        implicitHeight: Theme.toolbarHeight
        color: Theme.background
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacing
            anchors.rightMargin: Theme.spacing
            spacing: Theme.spacing
            IconButton {
                objectName: "backButton"
                visible: page.showBack
                glyph: Icons.back
                name: "返回"
                onClicked: page.T.StackView.view.pop()
            }
            Label {
                text: page.title
                font.pixelSize: Theme.fontTitle
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                Layout.leftMargin: page.showBack ? 0 : Theme.spacing
                Layout.fillWidth: true
            }
            RowLayout {
                id: actionRow
                spacing: Theme.spacingSmall
            }
        }
    }
}
