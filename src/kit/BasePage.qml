import QtQuick
import Narvex.Kit

// A screen: the theme's background, named for screen readers by `title`. `stack` and
// `stackIndex` are set by the PageStack that shows it.
FocusScope {
    id: page
    property string title
    property PageStack stack: null
    property int stackIndex: 0

    Accessible.role: Accessible.Pane
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
}
