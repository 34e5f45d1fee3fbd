import QtQuick
import Narvex.Kit

// Text of the app: always plain, never read as markup, and read out by screen readers as it
// reads. A screen's or a section's title is a `heading`, which screen readers list and jump to.
// Wrapped text is `balanced`: its lines are of about equal length, so large Chinese text on a
// narrow phone leaves no character alone on its last line. The text keeps its width and its
// alignment; only where it breaks changes (the padding takes up the rest).
Text {
    id: label
    property bool muted: false
    property bool heading: false
    property bool balanced: true

    readonly property real lineWidth: balanced && wrapMode !== Text.NoWrap && width > 0
                                      ? LineBalance.width(text, font, width) : width
    readonly property real slack: Math.max(0, width - lineWidth)

    textFormat: Text.PlainText
    color: muted ? Theme.mutedForeground : Theme.foreground
    font.family: Theme.textFamily
    font.pixelSize: Theme.fontBody
    wrapMode: Text.Wrap
    leftPadding: effectiveHorizontalAlignment === Text.AlignHCenter ? slack / 2
               : effectiveHorizontalAlignment === Text.AlignRight ? slack : 0
    rightPadding: slack - leftPadding
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
