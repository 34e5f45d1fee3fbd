import QtQuick
import QtQuick.Templates as T

// The page stack: a pushed page slides in from the trailing edge and a popped one slides back.
T.StackView {
    id: control

    readonly property real direction: mirrored ? -1 : 1

    pushEnter: Transition {
        XAnimator { from: control.direction * control.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -control.direction * control.width; duration: 400; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: -control.direction * control.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: control.direction * control.width; duration: 400; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        XAnimator { from: control.direction * control.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: -control.direction * control.width; duration: 400; easing.type: Easing.OutCubic }
    }
}
