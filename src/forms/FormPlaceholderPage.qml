import QtQuick
import QtQuick.Controls
import Ombrix.Forms

// The Forms page: the office's own forms in the first row, the lenders in the
// second. A form tile opens its document; a lender tile opens its panel.
Rectangle {
    id: page
    objectName: "formsPage"
    color: "white"
    width: 1328
    height: 900

    readonly property color navy: "#1a237e"
    readonly property int tileGap: 20

    FormsPageState { id: formsState }
    // Exposed for the view's own parts and for tests.
    property alias pageState: formsState

    function _showLenderPanel(index) { formsState.pressLender(index) }
    function _openForm(index) { formsState.pressGeneralForm(index) }

    Column {
        x: 56
        y: 44
        spacing: 0

        Text {
            objectName: "formsHeading"
            text: "Forms"
            font.family: "Roboto"
            font.pixelSize: 34
            font.bold: true
            color: page.navy
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            topPadding: 6
            text: "Office forms and lender calculators, one click away"
            font.family: "Roboto"
            font.pixelSize: 16
            color: "#6b7280"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: 36 }

        FormsRowCaption { text: "OFFICE FORMS" }
        Row {
            objectName: "generalFormsRow"
            spacing: page.tileGap
            Repeater {
                model: formsState.generalForms
                FormShortcutButton {
                    required property var modelData
                    required property int index
                    objectName: "tile_" + modelData.label
                    label: modelData.label
                    symbol: modelData.symbol
                    imageAsset: modelData.image
                    onClicked: page._openForm(index)
                }
            }
        }

        Item { width: 1; height: 36 }

        FormsRowCaption { text: "LENDERS" }
        Row {
            objectName: "lenderRow"
            spacing: page.tileGap
            Repeater {
                model: formsState.lenderShortcuts
                FormShortcutButton {
                    required property var modelData
                    required property int index
                    objectName: "tile_" + modelData.label
                    label: modelData.label
                    symbol: modelData.symbol
                    imageAsset: modelData.image
                    onClicked: page._showLenderPanel(index)
                }
            }
        }
    }

    LenderPanelDialog {
        id: lenderPanel
        pageState: formsState
    }

    FormsMessageDialog {
        id: messageDialog
        pageState: formsState
    }
}
