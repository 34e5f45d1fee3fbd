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
    flags: app.windowFlags
    title: "Narvex"
    color: Theme.background

    Component {
        id: progressScreen
        ProgressPage {
            title: Texts.loading
        }
    }
    // The screens are given by URL, so each is compiled when first shown and start-up loads only
    // the first: in Qt 6.4 a typed `Component { LoginPage {} }` here compiles that screen and
    // everything it uses along with this file, before the first frame (all four screens, some
    // 10 ms of start-up on the road to the home screen). Qt 6.5's Qt.createComponent("Narvex",
    // "LoginPage") loads a type by name on demand and can replace the URLs.
    readonly property var screens: ({
        [NarvexAppState.Progress]: progressScreen,
        [NarvexAppState.Login]: Qt.resolvedUrl("pages/LoginPage.qml"),
        [NarvexAppState.Home]: Qt.resolvedUrl("pages/HomePage.qml")
    })
    property int shownScreen: NarvexAppState.Progress

    function showBaseScreen() {
        if (app.screen === shownScreen)
            return
        shownScreen = app.screen
        // Each screen's required properties: the services it needs.
        const services = app.screen === NarvexAppState.Login ? { apiService: app.apiService }
                       : app.screen === NarvexAppState.Home ? { agentService: app.agentService,
                                                                 agentLog: app.agentLog }
                       : {}
        stack.replace(screens[app.screen], services)
    }

    // What a base screen asks of the root.
    Connections {
        target: stack.pages.length > 0 ? stack.pages[0] : null
        ignoreUnknownSignals: true
        function onLoginSuccess() { window.app.completeSignIn() }
        function onLogout() { window.app.signOut() }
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
        if (app.fullScreen)
            window.showMaximized()
        showBaseScreen()
    }
}
