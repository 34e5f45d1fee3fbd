import QtQuick
import Narvex.Kit

// Turns its content one full turn per `period` while `running`; back at rest when stopped.
Item {
    id: box
    property bool running: false
    property int period: 1000
    default property alias content: turner.data

    implicitWidth: turner.childrenRect.width
    implicitHeight: turner.childrenRect.height

    Item {
        id: turner
        anchors.fill: parent
        RotationAnimator on rotation {
            id: turn
            from: 0
            to: 360
            duration: box.period
            loops: Animation.Infinite
            running: box.running
            onStopped: turner.rotation = 0
        }
    }
}
