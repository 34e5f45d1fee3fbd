import QtQuick

// Turns its content one full turn per `period` while `running`; back at rest when stopped. Where
// the user asked for less motion it stands still at rest, `running` or not.
Item {
    id: box
    property bool running: false
    property int period: 1000
    // Whether it turns now: `running`, and the user has not asked for less motion.
    readonly property bool turning: turn.running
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
            running: box.running && !Theme.reduceMotion
            // An animator turns the scene graph's node, not the property, which may still read 0
            // when it stops: setting 0 then changes nothing and the node stays turned (Qt 6.4.2,
            // RotationAnimator with infinite loops stopped by `running`). A full turn first is a
            // real change that puts the node back, and looks the same.
            onStopped: {
                turner.rotation = 360
                turner.rotation = 0
            }
        }
    }
}
