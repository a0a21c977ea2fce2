import QtQuick
import QtQuick.Controls

// A titled page for a tool that is not in this build yet.
Rectangle {
    id: page
    property string title: ""
    color: "white"

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            font.family: "Roboto"
            font.pixelSize: 34
            font.bold: true
            color: "#1a237e"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Coming soon"
            font.family: "Roboto"
            font.pixelSize: 18
            color: "#6b7280"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
