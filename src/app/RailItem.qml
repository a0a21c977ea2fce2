import QtQuick
import QtQuick.Controls
import Ombrix.Common

// A square rail tile with a symbol; its label is its tooltip and accessible name.
AbstractButton {
    id: item
    property string label: ""
    property string iconName: ""
    property bool selected: false
    property color activeIconColor: "#1a237e"
    property color inactiveIconColor: "#7a7f8a"
    property color iconColor: selected ? activeIconColor : inactiveIconColor

    width: 56
    height: 56
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: label
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: selected

    // Right of the rail, level with the tile: above it would cover the item above.
    SideToolTip {
        visible: item.hovered && item.label.length > 0
        text: item.label
        delay: 400
    }

    background: Rectangle {
        radius: 14
        color: item.selected ? "white" : (item.hovered ? "#ccd9ef" : "transparent")
        border.width: item.visualFocus ? 2 : 0
        border.color: "#283593"
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    contentItem: Item {
        OmbrixIcon {
            anchors.centerIn: parent
            width: 32
            height: 32
            name: item.iconName
            color: item.iconColor
        }
    }
}
