import QtQuick
import Narvex
import Narvex.Kit

// The login screen. Every decision is the state's; this view binds to it and forwards taps.
BasePage {
    id: page
    objectName: "loginPage"
    required property ApiService apiService
    signal loginSuccess

    title: pageState.siteName

    LoginPageState {
        id: pageState
        apiService: page.apiService
        onLoginSuccess: page.loginSuccess()
        onCodeSent: Announcer.announce(Texts.codeSent)
    }
    // After a switch of tab or mode from the keyboard or a screen reader, the focus is on the
    // first field of the form now shown (the e-mail, first in both), never left on a field that
    // has gone. A tap leaves it on what was tapped: the phone's keyboard stays down.
    function focusFirstField() {
        emailField.forceActiveFocus(Qt.TabFocusReason)
    }
    function tellError(box: Item, text: string) {
        scroller.revealWhenLaidOut(box)
        Announcer.announce(text)
    }
    // "First shown" is the first frame with this page on screen: no request runs before it.
    Connections {
        target: page.Window.window
        enabled: page.visible
        function onFrameSwapped() { pageState.shown() }
    }

    // The form stays inside the safe area; the page's background runs to the window's edges.
    // On its side (a phone turned) the branding and the notice stand beside the form, the logo
    // beside the title, so that the first field is in view in the little height there is.
    readonly property bool sideways: width > height
    // The code form's field and send button while its tab is chosen (null otherwise).
    property Item codeField: null
    // The registration's name field while it is shown (null otherwise).
    property Item nameField: null
    property Item sendButton: null
    ScrollPane {
        id: scroller
        objectName: "loginScroller"
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 2 * Theme.spacingXLarge
                                        + WindowInsets.top)

        Grid {
            id: column
            readonly property real across: scroller.width - 2 * Theme.spacingLarge - WindowInsets.left
                                           - WindowInsets.right
            columns: page.sideways ? 2 : 1
            rowSpacing: Theme.spacingLarge
            columnSpacing: Theme.spacingXLarge
            width: page.sideways ? Math.min(across, 2 * Theme.formMaxWidth + columnSpacing)
                                 : Math.min(across, Theme.formMaxWidth)
            readonly property real cellWidth: page.sideways ? (width - columnSpacing) / 2 : width
            x: WindowInsets.left + (scroller.width - WindowInsets.left - WindowInsets.right - width) / 2
            y: Math.max(Theme.spacingXLarge + WindowInsets.top,
                        (scroller.contentHeight - implicitHeight) / 2)

            Column {
                width: column.cellWidth
                spacing: Theme.spacingLarge

                Grid {
                    columns: page.sideways ? 2 : 1
                    spacing: Theme.spacingLarge
                    horizontalItemAlignment: page.sideways ? Grid.AlignLeft : Grid.AlignHCenter
                    verticalItemAlignment: Grid.AlignVCenter
                    width: parent.width

                    // Logo: the state says which of the four forms shows.
                    Item {
                        id: logo
                        width: Theme.logoSize
                        height: Theme.logoSize
                        Icon {
                            objectName: "logoDefault"
                            anchors.centerIn: parent
                            visible: pageState.logo === LoginPageState.DefaultIcon
                            icon: Icons.logo
                            size: Theme.logoIconSize
                            color: Theme.foreground
                        }
                        Item {
                            objectName: "logoBlank"
                            anchors.fill: parent
                            visible: pageState.logo === LoginPageState.Blank
                        }
                        SvgDocument {
                            objectName: "logoSvg"
                            anchors.fill: parent
                            visible: pageState.logo === LoginPageState.Svg
                            svg: visible ? pageState.svgContent : ""
                            radius: Theme.radiusLarge
                        }
                        // Made only for a logo that is a picture.
                        Loader {
                            anchors.fill: parent
                            active: pageState.logo === LoginPageState.NetworkImage
                            visible: active
                            sourceComponent: Item {
                                NetworkImage {
                                    id: logoImage
                                    objectName: "logoImage"
                                    anchors.fill: parent
                                    source: parent.visible ? pageState.logoSource : ""
                                }
                                // The corners are rounded on the picture as drawn, which need not be
                                // square. The mask is drawn with shapes, which load only for a logo
                                // that needs them.
                                Loader {
                                    objectName: "logoMask"
                                    anchors.centerIn: parent
                                    width: logoImage.paintedWidth
                                    height: logoImage.paintedHeight
                                    active: parent.visible && width > 0 && height > 0
                                    source: "qrc:/Narvex/Kit/RoundedCorners.qml"
                                }
                            }
                        }
                    }

                    // The sub-title sits closer to the title than the column's spacing.
                    Column {
                        width: page.sideways ? parent.width - logo.width - parent.spacing : parent.width
                        spacing: Theme.spacing
                        Label {
                            objectName: "siteTitle"
                            width: parent.width
                            text: pageState.siteName
                            heading: true
                            font.pixelSize: Theme.fontHeadline
                            font.weight: Theme.weightBold
                            horizontalAlignment: page.sideways ? Text.AlignLeft : Text.AlignHCenter
                        }
                        Label {
                            objectName: "siteSubtitle"
                            width: parent.width
                            text: pageState.siteDescription !== "" ? pageState.siteDescription
                                : pageState.tab === "otp" ? Texts.codeSignIn
                                : pageState.isRegister ? Texts.createAccount : Texts.signInToContinue
                            muted: true
                            horizontalAlignment: page.sideways ? Text.AlignLeft : Text.AlignHCenter
                        }
                    }
                }

                // Made only while there is a notice (as the error below): the first frame
                // lays out nothing it does not show.
                Loader {
                    active: pageState.notice !== ""
                    visible: active
                    width: parent.width
                    sourceComponent: Alert {
                        objectName: "noticeBox"
                        kind: "info"
                        text: pageState.notice
                    }
                }
            }

            Card {
                width: column.cellWidth

                TwoTabs {
                    objectName: "tabs"
                    tabs: [{ label: Texts.passwordSignIn, value: "password" },
                           { label: Texts.codeSignIn, value: "otp" }]
                    current: pageState.tab
                    onChosen: (value) => {
                        pageState.selectTab(value)
                        if (!chosenByPointer)
                            page.focusFirstField()
                    }
                    width: parent.width
                }

                AppTextField {
                    id: emailField
                    objectName: "emailField"
                    // Kept in view with it: what acts on the address, sign-in or "发送". Return
                    // moves on to the next field of the form; it submits nothing.
                    submitButton: pageState.tab === "password" ? passwordSubmit
                                : page.sendButton
                    nextField: pageState.tab === "password" ? (pageState.isRegister ? page.nameField
                                                                                     : passwordField)
                             : page.codeField
                    placeholderText: Texts.emailAddress
                    leadingIcon: Icons.email
                    keyboard: "email"
                    text: pageState.email
                    onTextChanged: pageState.email = text
                    width: parent.width
                }

                // Password sign-in and registration.
                Column {
                    visible: pageState.tab === "password"
                    spacing: Theme.spacingMedium
                    width: parent.width

                    // Made only for a registration, as the code form is for its tab.
                    Loader {
                        active: pageState.isRegister
                        visible: active
                        width: parent.width
                        sourceComponent: AppTextField {
                            id: nameField
                            objectName: "nameField"
                            Component.onCompleted: page.nameField = nameField
                            submitButton: passwordSubmit
                            nextField: passwordField
                            placeholderText: Texts.name
                            leadingIcon: Icons.account
                            text: pageState.name
                            onTextChanged: pageState.name = text
                        }
                    }
                    AppTextField {
                        id: passwordField
                        objectName: "passwordField"
                        submitButton: passwordSubmit
                        placeholderText: Texts.password
                        leadingIcon: Icons.lock
                        masked: true
                        text: pageState.password
                        onTextChanged: pageState.password = text
                        onSubmitted: pageState.submitPassword()
                        width: parent.width
                    }
                    AppButton {
                        id: passwordSubmit
                        objectName: "submitButton"
                        variant: "primary"
                        text: pageState.isRegister ? Texts.signUp : Texts.signIn
                        busy: pageState.loading
                        busyName: Texts.loading
                        // Busy, it hands the focus to the password, the field a refusal is about.
                        focusHandOff: passwordField
                        onClicked: pageState.submitPassword()
                        width: parent.width
                    }
                    AppButton {
                        objectName: "modeToggle"
                        visible: pageState.allowRegister
                        variant: "link"
                        text: pageState.isRegister ? Texts.toSignIn : Texts.toSignUp
                        enabled: !pageState.loading
                        onClicked: {
                            pageState.toggleMode()
                            if (!focusFromPointer)
                                page.focusFirstField()
                        }
                        anchors.horizontalCenter: parent.horizontalCenter
                        // Large text wraps within the form rather than running past it.
                        width: Math.min(implicitWidth, parent.width)
                    }
                }

                // E-mail code sign-in, built while its tab is chosen (the state keeps its values).
                Loader {
                    active: pageState.tab === "otp"
                    visible: active
                    width: parent.width
                    sourceComponent: Column {
                        // What the e-mail field above moves on to and keeps in view with it.
                        Component.onCompleted: {
                            page.codeField = otpField
                            page.sendButton = sendButton
                        }
                        spacing: Theme.spacingMedium

                        // Side by side while the field keeps room for its text; with large
                        // text the send control goes under the field.
                        Flow {
                            id: codeRow
                            readonly property bool stacked: width - Math.max(Theme.sendButtonWidth,
                                                                             sendButton.implicitWidth)
                                                            - spacing
                                                            < Math.max(Theme.fieldMinWidth,
                                                                       otpField.narrowestWidth)
                            spacing: Theme.spacing
                            width: parent.width
                            AppTextField {
                                id: otpField
                                objectName: "otpField"
                                submitButton: otpSubmit
                                placeholderText: Texts.sixDigitCode
                                leadingIcon: Icons.code
                                keyboard: "number"
                                text: pageState.otp
                                onTextChanged: pageState.otp = text
                                onSubmitted: pageState.submitOtp()
                                width: codeRow.stacked ? codeRow.width
                                                       : codeRow.width - sendButton.width - codeRow.spacing
                            }
                            AppButton {
                                id: sendButton
                                objectName: "sendButton"
                                variant: "outline"
                                text: pageState.countdown > 0 ? Texts.secondsLeft(pageState.countdown) : Texts.send
                                Accessible.name: pageState.countdown > 0
                                                 ? Texts.secondsLeftSpoken(pageState.countdown) : Texts.send
                                enabled: pageState.sendEnabled
                                onClicked: pageState.sendOtp()
                                // Counting down, it hands the focus to the code field.
                                focusHandOff: otpField
                                width: codeRow.stacked ? codeRow.width
                                                       : Math.max(Theme.sendButtonWidth, implicitWidth)
                            }
                        }
                        AppButton {
                            id: otpSubmit
                            objectName: "otpSubmitButton"
                            variant: "primary"
                            text: Texts.signIn
                            busy: pageState.loading
                            busyName: Texts.loading
                            // Busy, it hands the focus to the code, the field a refusal is about.
                            focusHandOff: otpField
                            enabled: pageState.otpSignInEnabled
                            onClicked: pageState.submitOtp()
                            width: parent.width
                        }
                    }
                }

                Loader {
                    active: pageState.hasError
                    visible: active
                    width: parent.width
                    sourceComponent: Alert {
                        id: errorBox
                        objectName: "errorBox"
                        // An error the user cannot see tells them nothing: it scrolls into
                        // view. Nor does one a screen reader does not say: it is spoken as it
                        // appears, and again when another takes its place.
                        property bool shown: false
                        Component.onCompleted: {
                            shown = true
                            page.tellError(errorBox, text)
                        }
                        onTextChanged: if (shown) page.tellError(errorBox, text)
                        kind: "destructive"
                        text: pageState.error
                    }
                }
            }
        }
    }
}
