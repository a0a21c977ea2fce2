import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shown once when the desktop refused a capture: what happened and what to
// do, with the offer to have the desktop ask again.
Dialog {
    id: notice
    objectName: "captureRefusalNotice"
    property var setup: null
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 460
    modal: true
    dim: true
    title: "Screenshots Refused"
    closePolicy: Popup.CloseOnEscape
    onClosed: if (setup) setup.closeRefusalNotice()

    // Follows the state; a popup's own close would break a visible binding.
    Connections {
        target: notice.setup
        function onChanged() {
            if (notice.setup.refusalNoticeOpen !== notice.visible)
                notice.visible = notice.setup.refusalNoticeOpen
        }
    }

    contentItem: Label {
        text: notice.setup ? notice.setup.refusalText : ""
        wrapMode: Text.WordWrap
        font.family: "Roboto"
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: DialogButtonBox {
        Button {
            objectName: "refusalAskAgainButton"
            text: "Ask Again"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Accessible.role: Accessible.Button
            Accessible.name: text
        }
        Button {
            objectName: "refusalCloseButton"
            text: "Close"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.role: Accessible.Button
            Accessible.name: text
        }
        onAccepted: if (notice.setup) notice.setup.askAgain()
        onRejected: if (notice.setup) notice.setup.closeRefusalNotice()
    }
}
