import QtQuick
import Ombrix.Forms

// The body of a lender panel: one column of sections, or two columns that
// share the width equally and both start at the top.
Item {
    id: view
    objectName: "lenderPanelSections"

    required property FormsPageState pageState
    readonly property bool twoColumns: pageState.panelColumns > 1
    readonly property int columnGap: 20

    implicitHeight: Math.max(leftColumn.implicitHeight, rightColumn.visible ? rightColumn.implicitHeight : 0)

    Column {
        id: leftColumn
        objectName: "leftColumn"
        width: view.twoColumns ? (view.width - view.columnGap) / 2 : view.width
        spacing: 18
        Repeater {
            model: view.pageState.leftSections
            LenderSectionView {
                required property var modelData
                width: leftColumn.width
                section: modelData
                pageState: view.pageState
            }
        }
    }

    Column {
        id: rightColumn
        objectName: "rightColumn"
        visible: view.twoColumns
        x: leftColumn.width + view.columnGap
        width: leftColumn.width
        spacing: 18
        Repeater {
            model: view.twoColumns ? view.pageState.rightSections : []
            LenderSectionView {
                required property var modelData
                width: rightColumn.width
                section: modelData
                pageState: view.pageState
            }
        }
    }
}
