import QtQuick
import QtQuick.Controls
import Ombrix.Common

// A rounded header button: thin border, optional symbol and a bold label.
AbstractButton {
    id: pill

    property color background_: "white"
    property color borderColor: "#d9dce1"
    property color foreground: "#1a237e"
    property string iconName: ""

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: pill.background_
        border.width: pill.visualFocus ? 2 : 1
        border.color: pill.visualFocus ? "#90caf9" : pill.borderColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: pill.foreground
            opacity: pill.down ? 0.16 : (pill.hovered ? 0.08 : 0)
        }
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            OmbrixIcon {
                visible: pill.iconName.length > 0
                name: pill.iconName
                color: pill.foreground
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: pill.text
                font.family: "Roboto"
                font.pixelSize: 16
                font.bold: true
                color: pill.foreground
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }
}
