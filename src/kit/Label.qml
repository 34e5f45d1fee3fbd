import QtQuick
import Narvex.Kit

// Text of the app: always plain, never read as markup. A label that shows state is exposed to
// screen readers by its text, with `description` as its stable handle.
Text {
    property bool muted: false
    property string description

    textFormat: Text.PlainText
    color: muted ? Theme.mutedForeground : Theme.foreground
    font.family: Theme.textFamily
    font.pixelSize: Theme.fontBody
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: description
}
