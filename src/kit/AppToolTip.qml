import QtQuick
import QtQuick.Templates as T
import Narvex.Kit

// The kit's tooltip, centred above its parent, or below it where there is no room above.
T.ToolTip {
    id: tip
    delay: 500
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: 6
    padding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    contentItem: Text {
        objectName: "toolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font.family: Theme.textFamily
        font.pixelSize: Theme.fontSmall
        color: Theme.primaryForeground
    }
    background: Rectangle {
        radius: Theme.radius - 2
        color: Theme.primary
    }
}
