import QtQuick
import QtQuick.Controls
import Ombrix.Common

// The start screen: four big buttons and the two logos. No state of its own.
Item {
    id: page
    objectName: "homePage"
    signal navigate(int index)
    signal calculatorRequested()

    component BigButton: AbstractButton {
        id: big
        property string iconName: ""
        width: 200
        height: 220
        hoverEnabled: true
        Accessible.name: text
        Accessible.role: Accessible.Button
        HoverHandler { cursorShape: Qt.PointingHandCursor }

        background: Rectangle {
            radius: 22
            color: big.down ? "#eef3fb" : "white"
            border.width: big.visualFocus ? 2 : 1
            border.color: big.visualFocus ? "#283593" : (big.hovered ? "#b9c9e6" : "#dde5f2")
            Rectangle { // soft drop shadow
                z: -1
                anchors.fill: parent
                anchors.topMargin: big.hovered ? 8 : 5
                anchors.leftMargin: 2
                anchors.rightMargin: -2
                anchors.bottomMargin: big.hovered ? -8 : -5
                radius: parent.radius
                color: "#1a237e"
                opacity: big.hovered ? 0.10 : 0.06
            }
        }
        contentItem: Column {
            spacing: 22
            topPadding: 34
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92
                height: 92
                radius: 24
                color: big.hovered ? "#dbe7fb" : "#e9f0fc"
                OmbrixIcon {
                    anchors.centerIn: parent
                    width: 50
                    height: 50
                    name: big.iconName
                    color: "#1a237e"
                }
            }
            Text {
                width: big.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: big.text
                font.family: "Roboto"
                font.pixelSize: 20
                font.bold: true
                color: "#1a237e"
                Accessible.ignored: true
            }
        }
    }

    component Logo: Item {
        id: logo
        property url source
        property string accessibleName: ""
        property real logoHeight: 64
        signal clicked()
        height: logoHeight
        width: image.status === Image.Ready ? image.paintedWidth : logoHeight * 3
        Accessible.name: accessibleName
        Accessible.role: Accessible.Button
        Accessible.onPressAction: logo.clicked()

        Image {
            id: image
            source: logo.source
            height: logo.logoHeight
            fillMode: Image.PreserveAspectFit
            sourceSize.height: logo.logoHeight * 2
            smooth: true
            visible: status === Image.Ready
            // Mipmaps from the second frame on: making the first ones costs more
            // than the whole first frame on a software renderer. A texture gets
            // them only when made, so the picture is read again for a new one.
            mipmap: false
            cache: false
            Connections {
                target: image.Window.window
                enabled: !image.mipmap
                function onFrameSwapped() {
                    image.source = ""
                    image.mipmap = true
                    image.source = Qt.binding(() => logo.source)
                }
            }
        }
        Rectangle { // shown when the picture cannot be loaded
            anchors.fill: parent
            visible: image.status === Image.Error
            color: "#0f000000"
            radius: 6
            Text {
                anchors.centerIn: parent
                text: "Logo Error"
                font.family: "Roboto"
                font.bold: true
                color: "#6b7280"
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: logo.clicked()
        }
    }

    Flickable {
        id: buttonScroller
        anchors.centerIn: parent
        width: Math.min(parent.width, buttonRow.width)
        height: buttonRow.height + 16
        contentWidth: buttonRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: buttonScroller.contentWidth > buttonScroller.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Row {
            id: buttonRow
            spacing: 40
            BigButton {
                objectName: "homeQuickCalculator"
                text: "Quick Calculator"
                iconName: "calculator-outline"
                onClicked: page.calculatorRequested()
            }
            BigButton {
                objectName: "homeForms"
                text: "Forms"
                iconName: "clipboard"
                onClicked: page.navigate(2)
            }
            BigButton {
                objectName: "homeYtd"
                text: "YTD Calculator"
                iconName: "bar-chart"
                onClicked: page.navigate(1)
            }
            BigButton {
                objectName: "homeMortgage"
                text: "Mortgage Repayer"
                iconName: "calculator"
                onClicked: page.navigate(0)
            }
        }
    }

    Logo {
        objectName: "fullLogo"
        x: 36
        y: 30
        logoHeight: 78
        source: "qrc:/assets/logo/Full_Logo.png"
        accessibleName: "Ombrix"
        onClicked: page.calculatorRequested()
    }

    Logo {
        objectName: "companyLogo"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 40
        anchors.bottomMargin: 34
        logoHeight: 56
        source: "qrc:/assets/logo/Lumaqi_logo.png"
        accessibleName: "Lumaqi"
        onClicked: page.calculatorRequested()
    }
}
