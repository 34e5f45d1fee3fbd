import QtQuick
import Narvex.Kit

// An image loaded from a URL, scaled to fit; blank while loading and `fallback` (an icon) in its
// place when it cannot be loaded.
Item {
    id: box
    property url source
    property string fallback: Icons.logo
    property int fallbackSize: Theme.logoIconSize
    readonly property bool failed: image.status === Image.Error
    // Where the picture is actually drawn inside the box (it keeps its aspect ratio).
    readonly property real paintedWidth: image.status === Image.Ready ? image.paintedWidth : 0
    readonly property real paintedHeight: image.status === Image.Ready ? image.paintedHeight : 0

    Image {
        id: image
        anchors.fill: parent
        // Decoded at the size it is drawn (the screen's pixel ratio is Qt's to apply), never at
        // the size a server chose: a huge bitmap would take the phone's memory. Nothing is loaded
        // before the box has a size, as a zero source size means the full one.
        source: box.width > 0 && box.height > 0 ? box.source : ""
        sourceSize.width: Math.ceil(box.width)
        sourceSize.height: Math.ceil(box.height)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        visible: !box.failed
    }
    Icon {
        objectName: "imageFallback"
        anchors.centerIn: parent
        visible: box.failed
        icon: box.fallback
        size: box.fallbackSize
        color: Theme.foreground
    }
}
