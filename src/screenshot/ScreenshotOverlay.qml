import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Ombrix.Screenshot

// The full-window screen of a capture: the captured picture, the painter with
// its pointer area, and the mini toolbar. All logic lives in the state object.
FocusScope {
    id: root
    objectName: "screenshotOverlay"

    property string imagePath: ""
    property var capturedImage: null
    property size displaySize: Qt.size(0, 0)
    readonly property alias overlayState: overlayState

    signal cancel()

    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Screenshot"

    ScreenshotOverlayState {
        id: overlayState
        imagePath: root.imagePath
        capturedImage: root.capturedImage
        displaySize: root.displaySize
        overlaySize: Qt.size(root.width, root.height)
        onCancel: root.cancel()
        onFocusRequested: root.forceActiveFocus()
        onSaveDialogRequested: (suggestedName, folder) => {
            saveDialogLoader.active = true
            const dialog = saveDialogLoader.item
            dialog.folder = folder
            dialog.open()
            // Once shown: the widgets dialog takes a proposed name only then.
            dialog.currentFile = folder + "/" + suggestedName
        }
    }

    Keys.onPressed: (event) => {
        event.accepted = overlayState._handleKeyEvent(event.key, event.modifiers, event.isAutoRepeat)
    }

    // Layer 1: the picture, from the pixels in memory; the file only when no
    // pixels were handed over.
    CapturedImageView {
        id: pictureView
        anchors.fill: parent
        image: root.capturedImage
        displaySize: root.displaySize
    }
    Image {
        id: fileFallback
        visible: !pictureView.hasImage
        anchors.centerIn: parent
        asynchronous: true
        cache: false
        source: !pictureView.hasImage && root.imagePath !== "" ? "file://" + root.imagePath : ""
        fillMode: Image.PreserveAspectFit
        // One picture pixel per device pixel, as the in-memory view.
        width: Math.min(sourceSize.width / Math.max(1, Screen.devicePixelRatio), root.width)
        height: Math.min(sourceSize.height / Math.max(1, Screen.devicePixelRatio), root.height)
    }

    // Layer 2: the painter inside a pointer area that takes every press.
    MouseArea {
        id: pointerArea
        objectName: "overlayPointerArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        hoverEnabled: false
        cursorShape: Qt.CrossCursor

        // A press becomes a drag once the pointer has moved past this slop;
        // the drag then starts where the button went down.
        readonly property real slop: 2
        property point pressPos
        property point rightPressPos
        property bool dragging: false
        property bool rightMoved: false

        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                rightPressPos = Qt.point(mouse.x, mouse.y)
                rightMoved = false
                return
            }
            pressPos = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (mouse.buttons & Qt.RightButton) {
                if (Math.hypot(mouse.x - rightPressPos.x, mouse.y - rightPressPos.y) > slop)
                    rightMoved = true
            }
            if (!(mouse.buttons & Qt.LeftButton))
                return
            if (!dragging) {
                if (Math.hypot(mouse.x - pressPos.x, mouse.y - pressPos.y) <= slop)
                    return
                dragging = true
                overlayState.onDragStart(pressPos)
            }
            overlayState.onDragMove(Qt.point(mouse.x, mouse.y))
        }
        onReleased: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (!rightMoved)
                    overlayState.onSecondaryTap()
                return
            }
            if (dragging) {
                dragging = false
                overlayState.onDragEnd()
            }
        }
        onCanceled: {
            if (dragging) {
                dragging = false
                overlayState.onDragEnd()
            }
        }

        // Until there is a selection the painter would only dim the whole
        // picture: a plain rectangle does that without a full-screen image
        // painted and uploaded for the overlay's first frame.
        Rectangle {
            anchors.fill: parent
            visible: !painter.visible
            color: "#73000000"
        }
        ScreenshotPainter {
            id: painter
            objectName: "screenshotPainter"
            anchors.fill: parent
            visible: overlayState.hasSelection
            overlayState: overlayState
        }
    }

    // Layer 3: the mini toolbar, under or inside the selection.
    Rectangle {
        id: toolbar
        objectName: "overlayToolbar"
        visible: overlayState.toolbarVisible
        x: overlayState.toolbarPosition.x
        y: overlayState.toolbarPosition.y
        width: 330
        height: 40
        radius: 6
        color: "#2B2B2E"
        border.color: "#45454A"
        border.width: 1

        // Presses on the toolbar's gaps start no drag.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Row {
            anchors.centerIn: parent
            spacing: 6

            Repeater {
                model: [
                    { kind: "pen", name: "Pen" },
                    { kind: "arrow", name: "Arrow" },
                    { kind: "rect", name: "Rectangle" },
                    { kind: "mosaic", name: "Mosaic" }
                ]
                delegate: AbstractButton {
                    id: toolButton
                    required property var modelData
                    required property int index
                    readonly property bool current: overlayState.currentTool === index
                    objectName: "toolButton_" + modelData.kind
                    width: 32
                    height: 32
                    focusPolicy: Qt.NoFocus
                    checkable: false
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.checkable: true
                    Accessible.checked: current
                    background: Rectangle {
                        radius: 5
                        // Only the current tool stands out; the others stay
                        // transparent, hovered or not.
                        color: toolButton.current ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                    }
                    contentItem: Item {
                        OverlayIcon {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            kind: toolButton.modelData.kind
                            color: toolButton.current ? "#4FC3F7" : "#FFFFFF"
                        }
                    }
                    onClicked: overlayState.selectTool(index)
                }
            }

            Rectangle { width: 1; height: 22; anchors.verticalCenter: parent.verticalCenter; color: Qt.rgba(1, 1, 1, 0.22) }

            AbstractButton {
                id: colorButton
                objectName: "colorButton"
                width: 32
                height: 32
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.ButtonDropDown
                Accessible.name: "Colour"
                background: Rectangle {
                    radius: 5
                    color: "transparent"
                }
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 9
                        color: overlayState.currentColor
                        border.color: "#FFFFFF"
                        border.width: 2
                    }
                }
                onClicked: colorPopup.open()

                Popup {
                    id: colorPopup
                    objectName: "colorPopup"
                    // Top 130 units above the button's top: the three entries
                    // end just above the toolbar.
                    y: -130
                    x: (colorButton.width - width) / 2
                    width: 44
                    padding: 4
                    focus: true
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Rectangle {
                        radius: 6
                        color: "#2B2B2E"
                        border.color: "#45454A"
                        border.width: 1
                    }
                    contentItem: Column {
                        spacing: 2
                        Repeater {
                            model: overlayState.palette
                            delegate: AbstractButton {
                                id: colorItem
                                required property color modelData
                                required property int index
                                objectName: "colorItem_" + index
                                width: 36
                                height: 36
                                focusPolicy: Qt.NoFocus
                                Accessible.role: Accessible.MenuItem
                                Accessible.name: ["Red", "Yellow", "Green"][index]
                                background: Rectangle {
                                    radius: 5
                                    color: colorItem.hovered ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
                                }
                                contentItem: Item {
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 20
                                        height: 20
                                        radius: 10
                                        color: colorItem.modelData
                                        border.color: Qt.colorEqual(colorItem.modelData, overlayState.currentColor)
                                                      ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0.25)
                                        border.width: Qt.colorEqual(colorItem.modelData, overlayState.currentColor) ? 2 : 1
                                    }
                                }
                                onClicked: {
                                    colorPopup.close()
                                    overlayState.selectColor(modelData)
                                }
                            }
                        }
                    }
                    onClosed: root.forceActiveFocus()
                }
            }

            Rectangle { width: 1; height: 22; anchors.verticalCenter: parent.verticalCenter; color: Qt.rgba(1, 1, 1, 0.22) }

            AbstractButton {
                id: saveButton
                objectName: "saveButton"
                width: 32
                height: 32
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Save"
                background: Rectangle {
                    radius: 5
                    color: "transparent"
                }
                contentItem: Item {
                    OverlayIcon {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        kind: "download"
                        color: "#FFFFFF"
                    }
                }
                onClicked: overlayState._downloadImage()
            }
        }
    }

    // Made on the first save only: building a file dialog takes longer than
    // the rest of the overlay, and the overlay must show at once.
    Loader {
        id: saveDialogLoader
        active: false
        // The desktop's own dialog where it offers one, else the widgets
        // dialog: Qt Quick's in-window fallback labels its button "Open".
        sourceComponent: Platform.FileDialog {
            objectName: "saveDialog"
            title: "Save screenshot"
            fileMode: Platform.FileDialog.SaveFile
            acceptLabel: "Save"
            onAccepted: overlayState.saveChosen(file)
            onRejected: {
                overlayState.saveChosen("")
                root.forceActiveFocus()
            }
        }
    }

    // Focus once the first frame is on screen.
    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            if (root.visible)
                root.forceActiveFocus()
        }
    }

    Component.onCompleted: overlayState._start()
    Component.onDestruction: overlayState._release()
}
