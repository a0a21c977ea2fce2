import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ombrix.Forms

// A short notice over the page or a lender panel, with one "OK" button. A
// click outside it closes it too; the panel underneath stays open.
Dialog {
    id: dialog
    objectName: "formsMessage"

    required property FormsPageState pageState

    parent: Overlay.overlay
    anchors.centerIn: parent
    z: 10
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Gone at once when closed: while a closing transition ran, the modal
    // dialog still took the next click (lost right after Enter or Escape).
    exit: Transition {}
    padding: 24
    bottomPadding: 8
    Material.background: "white"

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }

    background: Rectangle {
        radius: 16
        color: "white"
        border.width: 1
        border.color: "#dfe6f3"
    }

    Connections {
        target: dialog.pageState
        function onMessageChanged() {
            if (dialog.pageState.messageOpen)
                dialog.open()
            else
                dialog.close()
        }
    }
    onClosed: pageState.closeMessage()

    contentItem: Text {
        objectName: "formsMessageText"
        text: dialog.pageState.messageMarkup
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.family: "Roboto"
        font.pixelSize: 17
        lineHeight: 1.15
        color: "#1a237e"
        Accessible.role: Accessible.StaticText
        Accessible.name: dialog.pageState.message
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: Item {}
        Button {
            objectName: "formsMessageOk"
            text: "OK"
            flat: true
            font.family: "Roboto"
            font.bold: true
            Material.foreground: "#283593"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Accessible.name: text
        }
    }
}
