import QtQuick
import Narvex
import Narvex.Kit

// The root view: the app frame (theme, toasts, dialogs) around the base screen that the root
// state chooses. Only a change of that choice replaces the screen.
Window {
    id: window
    width: Theme.phoneWidth
    height: Theme.phoneHeight
    visible: true
    // On a phone the window covers the whole screen, status bar and home indicator included;
    // the kit keeps controls inside the safe area (docs/ios.md).
    flags: Qt.platform.os === "ios" ? (Qt.Window | Qt.MaximizeUsingFullscreenGeometryHint) : Qt.Window
    title: "Narvex"
    color: Theme.background

    NarvexAppState {
        id: app
    }

    // Each screen is compiled when it is first shown, so start-up loads only the first one.
    readonly property var screens: ({
        [NarvexAppState.Progress]: "qrc:/Narvex/Kit/ProgressPage.qml",
        [NarvexAppState.Login]: "qrc:/Narvex/pages/LoginPage.qml",
        [NarvexAppState.Home]: "qrc:/Narvex/pages/HomePage.qml"
    })
    property int shownScreen: NarvexAppState.Progress

    function showBaseScreen() {
        if (app.screen === shownScreen)
            return
        shownScreen = app.screen
        let page = null
        if (app.screen === NarvexAppState.Login) {
            page = stack.replace(screens[app.screen], { apiService: app.apiService })
            page.loginSuccess.connect(app.onLoginSuccess)
        } else if (app.screen === NarvexAppState.Home) {
            page = stack.replace(screens[app.screen], { agentService: app.agentService,
                                                        agentLog: app.agentLog })
            page.logout.connect(app.onLogout)
        } else {
            stack.replace(screens[app.screen], {})
        }
    }

    Connections {
        target: app
        function onStateChanged() { window.showBaseScreen() }
    }

    PageStack {
        id: stack
        objectName: "navigation"
        anchors.fill: parent
        focus: true
        initialItem: window.screens[NarvexAppState.Progress]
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
