import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// One row of a drop-down's list. The item's text is shown as written: a
// button's text would take "&" as a shortcut mark ("P&I" read "PI"). The
// colours are the row's own, so a list inside a dark menu stays readable
// plain, highlighted and as the current item.
ItemDelegate {
    id: row

    property string label: ""
    property bool current: false
    property color textColor: "#111827"
    property color currentTextColor: "#283593"
    property color rowColor: "transparent"
    property color highlightColor: "#e3e8f6"

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 44
    leftPadding: 14
    rightPadding: 14
    font.family: "Roboto"
    font.pixelSize: 16
    Accessible.role: Accessible.MenuItem
    Accessible.name: label

    contentItem: Text {
        text: row.label
        textFormat: Text.PlainText
        font.family: row.font.family
        font.pixelSize: row.font.pixelSize
        font.bold: row.current
        color: row.current ? row.currentTextColor : row.textColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Rectangle {
        color: row.highlighted || row.down ? row.highlightColor : row.rowColor
    }
}
