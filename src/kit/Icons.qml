pragma Singleton
import QtQuick

// Code points in the bundled Material Design icon font.
QtObject {
    readonly property string settings: "\uF493"
    readonly property string logout: "\uF343"
    readonly property string stopped: "\uF319"
    readonly property string connected: "\uF318"
    readonly property string loading: "\uF4E6"
    readonly property string play: "\uF40A"
    readonly property string stop: "\uF4DB"
    readonly property string email: "\uF1F0"
    readonly property string lock: "\uF341"
    readonly property string account: "\uF013"
    readonly property string code: "\uF3A0"
    readonly property string info: "\uF2FD"
    readonly property string alert: "\uF5D6"
    readonly property string close: "\uF156"
    readonly property string logo: "\uF498"
    readonly property string version: "\uF2FD"
    readonly property string update: "\uF63F"
    readonly property string download: "\uF1DA"
    readonly property string web: "\uF59F"
    readonly property string openExternal: "\uF3CC"
    readonly property string chevronRight: "\uF142"
    readonly property string back: "\uF04D"
    readonly property string server: "\uF48B"
    readonly property string address: "\uF317"
}
