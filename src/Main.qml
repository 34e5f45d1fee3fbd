import QtQuick
import QtQuick.Controls.Basic
import Narvex

// The root view: the app frame (theme, toasts, dialogs) around the base screen that the root
// state chooses. Only a change of that choice replaces the screen.
ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Narvex"
    color: Theme.background

    NarvexAppState {
        id: app
    }

    Component {
        id: progressScreen
        ProgressPage {}
    }
    Component {
        id: loginScreen
        LoginPage {
            apiService: app.apiService
            onLoginSuccess: app.onLoginSuccess()
        }
    }
    Component {
        id: homeScreen
        HomePage {
            agentService: app.agentService
            onLogout: app.onLogout()
        }
    }

    property int shownScreen: NarvexAppState.Progress

    function showBaseScreen() {
        if (app.screen === shownScreen)
            return
        shownScreen = app.screen
        const screen = app.screen === NarvexAppState.Home ? homeScreen
                     : app.screen === NarvexAppState.Login ? loginScreen : progressScreen
        stack.replace(null, screen, {}, StackView.Immediate)
    }

    Connections {
        target: app
        function onStateChanged() { window.showBaseScreen() }
    }

    StackView {
        id: stack
        objectName: "navigation"
        anchors.fill: parent
        initialItem: progressScreen
    }

    ToastView {}

    Component.onCompleted: showBaseScreen()
}
