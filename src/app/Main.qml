import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The app's root: title, look and the one screen, the toolbox layout.
ApplicationWindow {
    id: appWindow
    objectName: "mainWindow"
    visible: false // shown by start-up once the window is ready
    width: 900
    height: 580
    title: "Ombrix Toolbox"
    font.family: "Roboto"
    Material.theme: Material.Light
    Material.primary: "#1a237e"
    Material.accent: "#283593"
    color: layout.homeShown ? layout.homeBackground : "white"

    ToolboxLayout {
        id: layout
        anchors.fill: parent
    }
}
