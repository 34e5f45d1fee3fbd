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
    property int shownScreen: NarvexAppState.Progress

    // The screens are given by URL, with the services each requires, so each is compiled when
    // first shown and start-up loads only the first: in Qt 6.4 a typed
    // `Component { LoginPage {} }` here compiles that screen and everything it uses along with
    // this file, before the first frame (all four screens, some 11 million instructions on the
    // road to the home screen). Qt 6.5's Qt.createComponent("Narvex", "LoginPage") loads a type
    // by name on demand and can replace the URLs.
    function showBaseScreen() {
        if (app.screen === shownScreen)
            return
        shownScreen = app.screen
        if (app.screen === NarvexAppState.Login)
            stack.replace(Qt.resolvedUrl("pages/LoginPage.qml"), { apiService: app.apiService })
        else if (app.screen === NarvexAppState.Home)
            stack.replace(Qt.resolvedUrl("pages/HomePage.qml"), { agentService: app.agentService,
                                                                 agentLog: app.agentLog,
                                                                 notifier: app.notifier })
        else
            stack.replace(progressScreen, {})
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
    }

    // Every toast of the app, the screens' and the root's.
    Connections {
        target: window.app.notifier
        function onToast(text: string, error: bool) { Toasts.show(text, error) }
    }

    PageStack {
        id: stack
        objectName: "navigation"
        anchors.fill: parent
        focus: true
        initialItem: progressScreen
    }

    ToastView {}
    Announcement {}

    Component.onCompleted: {
        // The safe area and the keyboard are this window's.
        WindowInsets.window = window
        if (app.fullScreen)
            window.showMaximized()
        showBaseScreen()
    }
}
