import QtQuick
import Narvex
import Narvex.Kit

// The root view: the app frame (theme, toasts, dialogs) around the base screen that the root
// state chooses. Only a change of that choice replaces the screen. The root state, with the
// services it owns, is handed in by the composition root (NarvexAppState::load); each screen
// gets here the services it needs.
Window {
    id: window
    required property NarvexAppState app
    width: Theme.phoneWidth
    height: Theme.phoneHeight
    visible: true
    // On a phone the window covers the whole screen, status bar and home indicator included;
    // the kit keeps controls inside the safe area (docs/ios.md).
    flags: Qt.platform.os === "ios" ? (Qt.Window | Qt.MaximizeUsingFullscreenGeometryHint) : Qt.Window
    title: "Narvex"
    color: Theme.background

    Component {
        id: progressScreen
        ProgressPage {
            title: Texts.loading
        }
    }
    Component {
        id: loginScreen
        LoginPage {
            apiService: window.app.apiService
            onLoginSuccess: window.app.completeSignIn()
        }
    }
    Component {
        id: homeScreen
        HomePage {
            agentService: window.app.agentService
            agentLog: window.app.agentLog
            onLogout: window.app.signOut()
        }
    }

    readonly property var screens: ({
        [NarvexAppState.Progress]: progressScreen,
        [NarvexAppState.Login]: loginScreen,
        [NarvexAppState.Home]: homeScreen
    })
    property int shownScreen: NarvexAppState.Progress

    function showBaseScreen() {
        if (app.screen === shownScreen)
            return
        shownScreen = app.screen
        stack.replace(screens[app.screen])
    }

    Connections {
        target: window.app
        function onStateChanged() { window.showBaseScreen() }
        function onToast(text, error) { Toasts.show(text, error) }
    }

    PageStack {
        id: stack
        objectName: "navigation"
        anchors.fill: parent
        focus: true
        initialItem: progressScreen
    }

    ToastView {}

    Component.onCompleted: {
        // The safe area and the keyboard are this window's.
        WindowInsets.window = window
        if (Qt.platform.os === "ios")
            window.showMaximized()
        showBaseScreen()
    }
}
