import QtQuick
import Narvex.Kit

// One glyph of the bundled icon font.
Text {
    property string icon
    property int size: Theme.iconSize

    text: icon
    textFormat: Text.PlainText
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.foreground
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
