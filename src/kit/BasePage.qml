import QtQuick
import Narvex.Kit

// A screen: the theme's background. Its `title` is what the screen's heading says; the page
// itself is an unnamed pane for screen readers, so that the title is not read twice in a row.
// `stack` and `stackIndex` are set by the PageStack that shows it.
FocusScope {
    id: page
    property string title
    property PageStack stack: null
    property int stackIndex: 0
    // Set by the stack the moment the page is popped or replaced, while it may still slide
    // away: its state then answers nothing more.
    property bool leaving: false

    Accessible.role: Accessible.Pane

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
}
