import QtQuick
import Narvex.Kit

// Text of the app: always plain, never read as markup, and read out by screen readers as it
// reads. A screen's or a section's title is a `heading`, which screen readers list and jump to.
Text {
    property bool muted: false
    property bool heading: false

    textFormat: Text.PlainText
    color: muted ? Theme.mutedForeground : Theme.foreground
    font.family: Theme.textFamily
    font.pixelSize: Theme.fontBody
    wrapMode: Text.Wrap
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
