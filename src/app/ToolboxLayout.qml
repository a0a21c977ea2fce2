import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.App
import Ombrix.Common
import Ombrix.Screenshot

// The main window's content: the rail and one page on a 1400 × 900 canvas
// scaled uniformly to fit inside the window and centred in it, the calculator
// dialog, and the capture layer.
Item {
    id: root
    objectName: "toolboxLayout"

    readonly property color railColor: "#dde7f6"
    readonly property color homeBackground: "#e8f1fc"
    readonly property alias homeShown: layoutState.homeShown
    readonly property alias toolboxState: layoutState
    // Any window shape (maximised, full screen, a tiling manager's tile): the
    // whole canvas stays in view; the page background fills the rest.
    readonly property rect canvasPlace: layoutState.canvasRectFor(width, height)
    readonly property real canvasScale: canvasPlace.width / 1400
    // By index: 0 Mortgage, 1 YTD, 2 Forms, 3 Home, 4 Merge PDF.
    readonly property var pageSources: [
        "qrc:/Ombrix/Mortgage/MortgageCalculatorPage.qml",
        "qrc:/Ombrix/Ytd/YtdCalculatorPage.qml",
        "qrc:/Ombrix/Forms/FormPlaceholderPage.qml",
        "qrc:/Ombrix/App/HomePage.qml",
        "qrc:/Ombrix/PdfMerge/MergePdfPage.qml"
    ]

    function showCalculatorDialog() {
        calculatorDialog.open()
    }

    ToolboxLayoutState {
        id: layoutState
    }

    // The rail seems to reach the top and bottom edges when the canvas is shorter.
    Rectangle {
        objectName: "railStrip"
        x: root.canvasPlace.x
        width: 72 * root.canvasScale
        height: root.height
        color: root.railColor
    }

    Item {
        id: canvas
        objectName: "designCanvas"
        x: root.canvasPlace.x
        y: root.canvasPlace.y
        width: 1400
        height: 900
        scale: root.canvasScale
        transformOrigin: Item.TopLeft

        Rectangle {
            id: rail
            objectName: "rail"
            width: 72
            height: parent.height
            color: root.railColor

            Column {
                id: railTop
                anchors.top: parent.top
                anchors.topMargin: 12
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                AbstractButton {
                    id: logoTile
                    objectName: "railLogo"
                    width: 56
                    height: 56
                    Accessible.name: "Ombrix"
                    Accessible.role: Accessible.Button
                    onClicked: root.showCalculatorDialog()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    FocusRing { shape: parent; controlRadius: 14; gap: -2 }
                    background: Item {}
                    contentItem: Image {
                        id: railLogo
                        readonly property url picture: "qrc:/assets/logo/ombrix_logo.png"
                        source: picture
                        sourceSize: Qt.size(112, 112)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        // Mipmaps from the second frame on, as on the home page.
                        mipmap: false
                        cache: false
                        Connections {
                            target: railLogo.Window.window
                            enabled: !railLogo.mipmap
                            function onFrameSwapped() {
                                railLogo.source = ""
                                railLogo.mipmap = true
                                railLogo.source = railLogo.picture
                            }
                        }
                    }
                }

                RailItem {
                    objectName: "railQuickCalculator"
                    label: "Quick Calculator"
                    iconName: "calculator-outline"
                    iconColor: "#3f8ee8" // an action, not a page: always its own colour
                    onClicked: root.showCalculatorDialog()
                }
                RailItem {
                    objectName: "railForms"
                    label: "Forms"
                    iconName: "clipboard"
                    selected: layoutState.selectedIndex === 2
                    onClicked: layoutState.onNavigate(2)
                }
                RailItem {
                    objectName: "railYtd"
                    label: "YTD"
                    iconName: "bar-chart"
                    selected: layoutState.selectedIndex === 1
                    onClicked: layoutState.onNavigate(1)
                }
                RailItem {
                    objectName: "railMortgage"
                    label: "Mortgage"
                    iconName: "calculator"
                    selected: layoutState.selectedIndex === 0
                    onClicked: layoutState.onNavigate(0)
                }
            }

            Column {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                RailItem {
                    objectName: "railMergePdf"
                    label: "Merge PDF"
                    iconName: "pdf"
                    activeIconColor: "#b07b88"
                    inactiveIconColor: "#b07b88"
                    selected: layoutState.selectedIndex === 4
                    onClicked: layoutState.onNavigate(4)
                }
                HotkeySettingsButton {
                    objectName: "railSettings"
                    controller: layoutState.screenshot
                    loginSetting: layoutState.startAtLogin
                    desktopSetup: layoutState.desktopSetup
                }
            }
        }

        Loader {
            id: pageLoader
            objectName: "pageLoader"
            x: 72
            width: 1400 - 72
            height: 900
            // Only the selected page exists; leaving it discards what was typed.
            // Pages by address rather than by type: a page is compiled only when
            // first shown, so start-up does not load the four it does not show.
            source: root.pageSources[layoutState.selectedIndex]
        }
        Connections {
            // Any page may ask for the calculator dialog; the home page navigates.
            target: pageLoader.item
            ignoreUnknownSignals: true
            function onCalculatorRequested() { root.showCalculatorDialog() }
            function onNavigate(index) { layoutState.onNavigate(index) }
        }
    }

    Dialog {
        id: calculatorDialog
        objectName: "calculatorDialog"
        parent: Overlay.overlay
        // Centred by hand: the popup's own centring misses a scale that
        // changes with the window.
        x: parent ? Math.round((parent.width - width * scale) / 2) : 0
        y: parent ? Math.round((parent.height - height * scale) / 2) : 0
        width: 900
        height: 550
        // Its own size where it fits; in a smaller window the whole dialog shrinks.
        // The toolkit's opening animation sets the scale: fade instead. The
        // popup's placement takes a scale about the top-left corner.
        scale: WindowFit.scale(width, height, parent ? parent.width : 0, parent ? parent.height : 0)
        transformOrigin: Popup.TopLeft
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
        modal: true
        dim: true
        padding: 0
        topPadding: 0
        bottomPadding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        Overlay.modal: Rectangle { color: "#73000000" }
        background: Rectangle {
            radius: 16
            color: "white"
        }
        contentItem: Loader {
            id: calculatorLoader
            // A fresh calculator on every opening.
            active: calculatorDialog.visible
            source: "qrc:/Ombrix/Calculator/CalculatorPage.qml"
            onLoaded: item.forceActiveFocus()
        }
        Connections {
            target: calculatorLoader.item
            ignoreUnknownSignals: true
            function onCloseRequested() { calculatorDialog.close() }
        }
    }

    CaptureRefusalNotice {
        setup: layoutState.desktopSetup
    }

    // Where covering a display with the main window would lose the main
    // window's place (Wayland), the capture shows in a window of its own.
    Loader {
        id: overlayWindowLoader
        active: layoutState.overlayWindowWanted
        sourceComponent: Window {
            objectName: "overlayWindow"
            transientParent: null
            flags: Qt.Window | Qt.FramelessWindowHint
            color: "black"
            title: "Ombrix Toolbox"
        }
        onLoaded: layoutState.takeOverlayWindow(item)
    }

    ScreenshotLayer {
        id: screenshotLayer
        parent: overlayWindowLoader.item ? overlayWindowLoader.item.contentItem : root
        // At the display's size from the start: the window system reports the
        // window's new size only after the first frame is drawn, which would
        // show the overlay squeezed into the old size.
        readonly property size displaySize: active ? layoutState.screenshot.captureDisplaySize : Qt.size(0, 0)
        width: displaySize.width > 0 ? displaySize.width : parent.width
        height: displaySize.height > 0 ? displaySize.height : parent.height
        z: 1000
        controller: layoutState.screenshot
    }
    // The overlay is compiled after the main window's first frame, wherever it is shown.
    Connections {
        target: root.Window.window
        enabled: overlayWindowLoader.item !== null && screenshotLayer.precompiled === null
        function onFrameSwapped() { screenshotLayer.precompile() }
    }
}
