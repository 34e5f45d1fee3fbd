import QtQuick
import QtQuick.Controls.Basic as Basic
import Narvex

Basic.ToolTip {
    id: tip
    delay: 500
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontSmall
        color: Theme.primaryForeground
    }
    background: Rectangle {
        radius: Theme.radius - 2
        color: Theme.primary
    }
}
