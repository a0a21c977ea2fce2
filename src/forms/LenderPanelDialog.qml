import QtQuick
import QtQuick.Controls
import Ombrix.Common
import Ombrix.Forms

// A lender's panel: a modal layer over the window (dimmed 18 %) that leaves a
// 24-pixel strip at the left and right edges; a click on a strip, Escape or
// the cross closes it. The white card sits centred, as high as its content.
Popup {
    id: popup
    objectName: "lenderPanel"

    required property FormsPageState pageState
    readonly property int sideStrip: 24
    readonly property alias card: card

    parent: Overlay.overlay
    x: sideStrip
    y: 0
    width: parent ? parent.width - 2 * sideStrip : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle {
        objectName: "lenderPanelDim"
        color: Qt.rgba(0, 0, 0, 0.18)
    }

    background: Item {}

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }

    Connections {
        target: popup.pageState
        function onPanelChanged() {
            if (popup.pageState.panelOpen)
                popup.open()
            else
                popup.close()
        }
    }
    onClosed: pageState.closePanel()

    contentItem: Item {
        Rectangle {
            id: card
            objectName: "lenderPanelCard"
            anchors.centerIn: parent
            width: popup.pageState.panelMaxWidth
            height: body.implicitHeight
            // Its own size where it fits; in a smaller window the whole card
            // shrinks, so no row hides behind a scroll bar or below the edge.
            scale: WindowFit.scale(width, height, parent.width, parent.height)
            radius: 18
            color: "white"
            border.width: 1
            border.color: "#dfe6f3"

            SoftShadow {
                objectName: "lenderPanelShadow"
                z: -1
                anchors.fill: parent
                radius: parent.radius
            }

            Accessible.role: Accessible.Dialog
            Accessible.name: popup.pageState.panelTitle

            Column {
                id: body
                width: parent.width
                topPadding: 18
                bottomPadding: 22

                // Header: the logo and the lender's name, centred; the cross at the right edge.
                Item {
                    width: parent.width
                    height: 60

                    Row {
                        anchors.centerIn: parent
                        spacing: 12
                        Rectangle {
                            objectName: "lenderPanelLogoSquare"
                            width: 44
                            height: 44
                            radius: 10
                            color: "#e3f2fd"
                            anchors.verticalCenter: parent.verticalCenter
                            Image {
                                objectName: "lenderPanelLogo"
                                anchors.fill: parent
                                anchors.margins: 4
                                source: popup.pageState.panelImage
                                sourceSize: Qt.size(96, 96)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                mipmap: true
                                Accessible.ignored: true
                            }
                        }
                        Text {
                            objectName: "lenderPanelTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: popup.pageState.panelTitle
                            font.family: "Roboto"
                            font.pixelSize: 22
                            font.weight: Font.ExtraBold
                            color: "#1a237e"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }

                    AbstractButton {
                        id: closeButton
                        objectName: "lenderPanelClose"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: "Close"
                        Accessible.onPressAction: popup.close()
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: "Close"
                        background: Rectangle {
                            radius: 18
                            color: closeButton.down ? "#c5cae9" : (closeButton.hovered || closeButton.visualFocus ? "#e8eaf6" : "transparent")
                        }
                        contentItem: Item {
                            FormSymbol {
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                symbol: "close"
                                color: "#3949ab"
                            }
                        }
                        onClicked: popup.close()
                        FocusRing { controlRadius: 18; gap: 1 }
                    }
                }

                Item { width: 1; height: 6 }

                Item {
                    objectName: "lenderPanelBody"
                    x: 24
                    width: parent.width - 48
                    height: sections.implicitHeight

                    LenderPanelSectionsView {
                        id: sections
                        width: parent.width
                        pageState: popup.pageState
                    }
                }
            }
        }
    }
}
