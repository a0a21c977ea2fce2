import QtQuick
import Ombrix.Common

// A text box whose text belongs to the page state. The user's edits go to
// `editor(text, cursor)`, which filters and stores them and returns the caret;
// the box then shows whatever the state holds.
OmbrixTextField {
    id: field

    property string stateText: ""
    property var editor: null

    function syncFromState() {
        if (text !== stateText)
            text = stateText
    }

    Component.onCompleted: syncFromState()
    onStateTextChanged: syncFromState()
    onTextEdited: {
        if (!editor)
            return
        const caret = editor(text, cursorPosition)
        syncFromState()
        cursorPosition = Math.max(0, Math.min(caret, text.length))
    }
}
