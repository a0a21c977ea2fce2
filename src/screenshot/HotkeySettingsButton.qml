import QtQuick
import QtQuick.Controls

// Gear button at the foot of the rail.
ToolButton {
    id: button
    property var controller: null
    width: 56
    height: 56
    text: "⚙"
    font.pixelSize: 26
    Accessible.name: "Settings"
    ToolTip.visible: hovered
    ToolTip.text: "Settings"
}
