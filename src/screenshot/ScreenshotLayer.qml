import QtQuick

// Stacked above the whole window while a capture is active.
Item {
    id: layer
    property var controller: null
    visible: controller !== null && controller.isCapturing
}
