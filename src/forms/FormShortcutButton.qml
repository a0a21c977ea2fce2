import QtQuick
import QtQuick.Controls
import Ombrix.Forms

// One tile: a flat light-blue button with a white square holding the logo (or,
// without one, the symbol) and the bold label below, at most three lines.
AbstractButton {
    id: tile

    property string label: ""
    property string symbol: ""
    property string imageAsset: ""

    implicitWidth: 156
    implicitHeight: 132
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tile.clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 14
        color: tile.down ? "#bbdefb" : (tile.hovered ? "#d4e9fc" : "#e3f2fd")
        border.width: tile.visualFocus ? 2 : 0
        border.color: "#283593"
        Behavior on color { ColorAnimation { duration: 90 } }
    }

    contentItem: Item {
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 10

            Rectangle {
                objectName: "tileSquare"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 12
                color: "white"
                border.width: 1
                border.color: "#d6e4f5"

                Image {
                    id: logo
                    objectName: "tileImage"
                    anchors.fill: parent
                    anchors.margins: 5
                    visible: tile.imageAsset.length > 0
                    source: tile.imageAsset
                    sourceSize: Qt.size(128, 128)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    asynchronous: false
                    Accessible.ignored: true
                }
                FormSymbol {
                    objectName: "tileSymbol"
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    visible: tile.imageAsset.length === 0
                    symbol: tile.symbol
                    color: "#1a237e"
                }
            }

            Text {
                objectName: "tileLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 20
                text: tile.label
                font.family: "Roboto"
                font.pixelSize: 14
                font.bold: true
                color: "#1a237e"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                lineHeight: 1.05
                Accessible.ignored: true
            }
        }
    }
}
