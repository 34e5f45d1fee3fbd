pragma Singleton
import QtQuick
import Narvex.TextScale

// Every colour, size and spacing of the app comes from here. Light or dark follows the system
// palette, the one light/dark signal Qt 6.4 gives (Qt 6.5 brings Application.styleHints
// .colorScheme, which can replace the lightness comparison once the app requires 6.5).
QtObject {
    id: theme

    readonly property SystemPalette system: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property bool dark: system.window.hslLightness < system.windowText.hslLightness

    // Slate palette.
    readonly property color background: dark ? "#020817" : "#FFFFFF"
    readonly property color foreground: dark ? "#F8FAFC" : "#0F172A"
    readonly property color card: dark ? "#0B1222" : "#FFFFFF"
    readonly property color border: dark ? "#1E293B" : "#E2E8F0"
    readonly property color muted: dark ? "#1E293B" : "#F1F5F9"
    readonly property color mutedForeground: dark ? "#94A3B8" : "#64748B"
    readonly property color accent: dark ? "#1E293B" : "#F1F5F9"
    readonly property color primary: dark ? "#F8FAFC" : "#0F172A"
    readonly property color primaryForeground: dark ? "#0F172A" : "#F8FAFC"
    readonly property color destructive: "#DC2626"
    readonly property color destructiveForeground: "#F8FAFC"
    readonly property color destructiveText: dark ? "#F87171" : "#B91C1C"
    readonly property color ring: dark ? "#CBD5E1" : "#64748B"
    // The edge of anything the user operates (fields, outlined and disabled buttons, the chosen
    // tab, tappable badges): plain borders are too faint to find a control by.
    readonly property color input: dark ? "#64748B" : "#7C8A9E"
    // Quieter text on the muted fill, where the muted grey itself reads too faintly.
    readonly property color secondaryForeground: dark ? "#94A3B8" : "#475569"
    readonly property color selection: dark ? "#334155" : "#CBD5E1"
    readonly property color scrim: dark ? "#B3000000" : "#80000000"
    // A pressed filled button darkens in both themes: lightened, white on red reads too faintly.
    readonly property color pressed: dark ? "#1F000000" : "#0F000000"
    readonly property color transparent: "transparent"
    // Toasts float above everything, dialogs' backdrops included: a raised surface and a shadow
    // set them apart from cards and fields.
    // Each theme's toast is the other theme's colours, and a rim of the page's colour keeps the
    // error toast apart from a dialog's backdrop.
    readonly property color toastSurface: dark ? "#E2E8F0" : "#0F172A"
    readonly property color toastForeground: dark ? "#0F172A" : "#F8FAFC"
    readonly property color toastEdge: background
    readonly property color shadow: dark ? "#66000000" : "#33000000"

    // Agent states: given by the design, as are the status circle's tints of them, and left out
    // of the contrast check (tests/test_contrast.cpp lists them).
    readonly property color connecting: "#F59E0B"
    readonly property color connected: "#22C55E"

    // Type.
    // Named faces, not generic ones: what fontconfig calls "monospace" or "sans-serif" differs
    // from machine to machine, and with it every width and line height. On Linux both come from
    // fonts-noto-cjk (Chinese and Latin in one face); on iOS the system's own, which Qt's iOS
    // theme gives as the application's font (Qt 6.4's type description of Qt.application lacks
    // its font property, hence the silenced lint).
    readonly property string textFamily: Qt.platform.os === "ios"
                                         ? Qt.application.font.family // qmllint disable type
                                         : "Noto Sans CJK SC"
    readonly property string monoFamily: Qt.platform.os === "ios" ? "Menlo" : "Noto Sans Mono CJK SC"
    // The weights of the type (kit/font_weights.h: a weight the face lacks is asked as the one
    // drawn).
    readonly property int weightMedium: FontWeights.drawn(textFamily, Font.Medium)
    readonly property int weightDemiBold: FontWeights.drawn(textFamily, Font.DemiBold)
    readonly property int weightBold: FontWeights.drawn(textFamily, Font.Bold)
    // Type sizes follow the user's text size (kit/text_scale.h).
    readonly property real textScale: TextScale.factor
    readonly property int fontSmall: Math.round(12 * textScale)
    readonly property int fontBody: Math.round(14 * textScale)
    readonly property int fontLarge: Math.round(16 * textScale)
    readonly property int fontTitle: Math.round(20 * textScale)
    readonly property int fontHeadline: Math.round(24 * textScale)

    // Geometry.
    readonly property int radius: 8
    readonly property int radiusLarge: 12
    readonly property int spacingSmall: 4
    readonly property int spacing: 8
    readonly property int spacingMedium: 12
    readonly property int spacingLarge: 16
    readonly property int spacingXLarge: 24
    // Anything tappable is at least this tall and wide (the phones' guidelines ask 44 points).
    readonly property int touchTarget: 44
    // Fields and buttons grow with their text, never below a touch target.
    readonly property int controlHeight: Math.max(touchTarget, Math.round(2 * fontBody))
    // Icons beside text grow with it; the status circle and the logo keep their size.
    readonly property int iconSize: Math.round(18 * textScale)
    readonly property int rowIconSize: Math.round(22 * textScale)
    readonly property int toolbarIconSize: Math.round(22 * textScale)
    readonly property int statusIconSize: 56
    readonly property int logoSize: 64
    readonly property int logoIconSize: 56
    readonly property int borderWidth: 1
    readonly property int focusRingWidth: 2
    readonly property int statusBorderWidth: 2
    // The main control of a screen (start/stop) and the code form's send button.
    readonly property int heroButtonWidth: 200
    readonly property int heroButtonHeight: Math.max(48, controlHeight)
    readonly property int sendButtonWidth: 88
    // Below this a field is too narrow for its text: the control beside it goes under it.
    readonly property int fieldMinWidth: 120
    // How wide content may grow on a large screen: forms, the home column, settings, overlays.
    readonly property int formMaxWidth: 420
    readonly property int homeMaxWidth: 480
    readonly property int settingsMaxWidth: 600
    readonly property int overlayMaxWidth: 420
    // The desktop stand-in opens at a phone's size.
    readonly property int phoneWidth: 390
    readonly property int phoneHeight: 844
    readonly property int toolbarHeight: Math.max(56, controlHeight + spacingMedium)
    // The user may ask for less motion (kit/motion.h): then fades take no time and a page
    // that would slide fades in over `crossFadeMs` instead.
    readonly property bool reduceMotion: Motion.reduced
    readonly property int animationMs: reduceMotion ? 0 : 400
    readonly property int crossFadeMs: 200
    readonly property int spinnerSize: Math.round(16 * textScale)
    readonly property int spinnerSizeLarge: 36
    readonly property real disabledOpacity: 0.5
    // How far a running agent's status circle glows beyond its edge.
    readonly property int glowWidth: 20
    readonly property int statusCircleSize: 144
    // Where the room runs short (large text on a small phone) the circle gives way, down to this;
    // its icon shrinks with it.
    readonly property int statusCircleMinSize: 88
    // The strip along the leading edge where a drag goes back, and how far (as a share of the
    // width) or how fast (pixels a second) it must go to complete.
    readonly property int edgeSwipeWidth: 24
    readonly property real backSwipeShare: 0.35
    readonly property int backSwipeSpeed: 800
    readonly property int toastMs: 5000
}
