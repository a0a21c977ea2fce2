import QtQuick

// Stacked above the whole window while a capture is active: the overlay with
// the captured display, or (without an overlay component) the bare picture,
// left with Escape.
Item {
    id: layer
    objectName: "screenshotLayer"
    property var controller: null
    readonly property bool active: controller !== null && controller.isCapturing
    visible: active
    enabled: active

    // Compiled once the window has drawn its first frame, off the key path:
    // the first capture then only creates the overlay (the engine keeps the
    // compiled type for the Loader), and start-up does not wait for it.
    property Component precompiled: null
    function precompile() {
        if (!precompiled)
            precompiled = Qt.createComponent(Qt.resolvedUrl("ScreenshotOverlay.qml"), Component.Asynchronous)
    }
    Connections {
        target: layer.Window.window
        enabled: layer.precompiled === null
        function onFrameSwapped() { layer.precompile() }
    }

    Loader {
        id: overlayLoader
        anchors.fill: parent
        active: layer.active
        focus: true
        // The Loader keeps the properties it was given until it is given
        // others: hand it empty ones when the capture ends, or the captured
        // frame stays alive until the next capture.
        onActiveChanged: active ? load() : unload()
        Component.onCompleted: if (active) load()

        // Not an object literal in place: Qt 6.8's compiled bindings hand
        // `{}` over as no object at all, and the Loader then keeps the old
        // properties ("setSource: value is not an object").
        function unload() {
            const none = new Object()
            setSource("", none)
        }

        function load() {
            const props = {
                imagePath: layer.controller.capturePath,
                capturedImage: layer.controller.capturedImage,
                displaySize: Qt.size(layer.controller.captureDisplaySize.width,
                                     layer.controller.captureDisplaySize.height)
            }
            setSource(Qt.resolvedUrl("ScreenshotOverlay.qml"), props)
        }

        onStatusChanged: {
            if (status === Loader.Error)
                sourceComponent = plainPicture
            else if (status === Loader.Ready)
                item.forceActiveFocus()
        }

        Connections {
            target: overlayLoader.item
            ignoreUnknownSignals: true
            function onCancel() { if (layer.controller) layer.controller.cancelCapture() }
        }
    }

    Component {
        id: plainPicture
        Rectangle {
            objectName: "capturePicture"
            color: "black"
            focus: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Screenshot"
            Image {
                anchors.fill: parent
                source: layer.controller && layer.controller.capturePath !== ""
                        ? "file://" + layer.controller.capturePath : ""
                fillMode: Image.Stretch
                cache: false
                asynchronous: false
                smooth: true
            }
            Keys.onEscapePressed: if (layer.controller) layer.controller.cancelCapture()
            Component.onCompleted: forceActiveFocus()
        }
    }
}
