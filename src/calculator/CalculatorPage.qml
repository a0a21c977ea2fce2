import QtQuick
import QtQuick.Controls
import Ombrix.Calculator
import Ombrix.Common

// The quick calculator inside its dialog: history and input line on the left, keys on
// the right. Everything shown is drawn from the state object; keys only call into it.
Item {
    id: page
    objectName: "calculatorPage"
    signal closeRequested()

    implicitWidth: 900
    implicitHeight: 550
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Quick Calculator"

    readonly property color nearBlack: "#1c1c1e"
    readonly property color navy: "#14213d"
    readonly property color indigo: "#283593"
    readonly property color errorRed: "#d32f2f"
    readonly property color panelColor: "#f3f5f9"

    CalculatorPageState {
        id: calc
        objectName: "calculatorState"
        onCloseRequested: page.closeRequested()
    }

    // Every action hands the keyboard back to the page, except to a control
    // the person reached with Tab: that one keeps it.
    function run(action) {
        action()
        const focused = page.Window.activeFocusItem
        if (!focused || !focused.visualFocus)
            page.forceActiveFocus()
    }
    function press(key) { run(() => calc._onPress(key)) }

    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Copy)) {
            event.accepted = calc.copyResult()
            return
        }
        event.accepted = calc._handleKeyEvent(event.key, event.text, event.isAutoRepeat)
    }
    Component.onCompleted: {
        page.forceActiveFocus()
        Qt.callLater(() => { if (page.visible) page.forceActiveFocus() })
    }
    onVisibleChanged: if (visible) forceActiveFocus()

    // ---- Left panel: history, divider, input line, logo ----
    Item {
        id: left
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: page.width * 55 / 100

        AbstractButton {
            id: closeButton
            objectName: "closeButton"
            x: 14
            y: 14
            width: 38
            height: 38
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            text: "Close"
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: page.closeRequested()
            background: Rectangle {
                radius: width / 2
                color: closeButton.down ? "#e3e6ec" : closeButton.hovered ? "#eef0f4" : "transparent"
            }
            contentItem: Item {
                CalcIcon { anchors.centerIn: parent; name: "close"; width: 22; height: 22; color: "#4b5563" }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Close"
            FocusRing { controlRadius: 19; gap: 1 }
        }

        Item {
            id: historyArea
            anchors { left: parent.left; right: parent.right; top: closeButton.bottom; bottom: divider.top }
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 8
            anchors.bottomMargin: 10
            clip: true

            Column {
                objectName: "historyList"
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                spacing: 4
                Repeater {
                    model: calc.historyRows
                    delegate: AbstractButton {
                        id: row
                        objectName: "historyRow" + index
                        width: parent.width
                        height: 46
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        text: modelData.spoken
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        onClicked: page.run(() => calc.recallHistory(index))
                        FocusRing { controlRadius: 10; gap: 1 }
                        background: Rectangle {
                            radius: 10
                            color: row.down ? "#e6e9f2" : row.hovered ? "#f2f4f8" : "transparent"
                            Behavior on color { ColorAnimation { duration: 90 } }
                        }
                        contentItem: Item {
                            MathLine {
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                maxWidth: row.width - 16
                                pieces: modelData.pieces
                                textColor: "#757b86"
                                weight: Font.Normal
                                size: 20
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: divider
            anchors { left: parent.left; right: parent.right; bottom: inputArea.top }
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            height: 1
            color: "#e3e6ec"
        }

        // The input line. A tap leaves result mode so the next key adds to the shown text.
        MouseArea {
            id: inputArea
            objectName: "inputArea"
            anchors { left: parent.left; right: parent.right; bottom: logo.top }
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 8
            height: 118
            onClicked: page.run(() => calc.tapInputArea())
            Accessible.role: Accessible.StaticText
            Accessible.name: calc.inputSpoken

            Item {
                id: lineBox
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 14
                width: 460
                height: inputLine.height
                // Shrunk only when the line itself is wider than the panel, never enlarged.
                scale: inputLine.width > inputArea.width ? inputArea.width / inputLine.width : 1
                transformOrigin: Item.TopRight

                MathLine {
                    id: inputLine
                    objectName: "inputLine"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    maxWidth: 460
                    pieces: calc.inputPieces
                    textColor: calc.showingResult ? page.navy : page.nearBlack
                    weight: calc.showingResult ? Font.Bold : Font.Medium
                    size: calc.showingResult ? 28 : 32
                }
            }
        }

        // Puts the shown result on the clipboard, as Ctrl+C does. Below the
        // input line, level with the logo: a stacked fraction reaches the
        // bottom of the line's area.
        AbstractButton {
            id: copyButton
            objectName: "copyButton"
            anchors { right: inputArea.right; verticalCenter: logo.verticalCenter }
            width: 32
            height: 32
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            enabled: calc.canCopy
            visible: calc.canCopy
            text: "Copy"
            opacity: hovered || visualFocus ? 0.85 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: page.run(() => calc.copyResult())
            background: Rectangle { radius: 16; color: copyButton.down ? "#e3e6ec" : "transparent" }
            contentItem: Item {
                CalcIcon { anchors.centerIn: parent; name: "copy"; width: 18; height: 18; color: "#374151" }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Copy"
            // Inside its box: the key panel beside it would cover a ring outside.
            FocusRing { controlRadius: 16; gap: -2 }
        }

        // The transient "Copied …" bar, as on the mortgage page.
        Rectangle {
            id: noticeBar
            objectName: "copiedNotice"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: logo.verticalCenter
            width: Math.min(noticeText.implicitWidth + 40, parent.width - 2 * 150)
            height: 36
            radius: 8
            color: "#323232"
            visible: calc.notice.length > 0
            Accessible.role: Accessible.AlertMessage
            Accessible.name: calc.notice

            Text {
                id: noticeText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                text: calc.notice
                elide: Text.ElideMiddle
                font.family: "Roboto"
                font.pixelSize: 15
                color: "white"
            }
        }

        Image {
            id: logo
            objectName: "companyLogo"
            anchors { left: parent.left; bottom: parent.bottom; leftMargin: 24; bottomMargin: 16 }
            height: 26
            fillMode: Image.PreserveAspectFit
            source: "qrc:/assets/logo/Lumaqi_logo.png"
            sourceSize.height: 52
            visible: status === Image.Ready
            Accessible.role: Accessible.Graphic
            Accessible.name: "Lumaqi"
        }
    }

    // ---- Right panel: the keys ----
    Rectangle {
        id: right
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: page.width - left.width
        color: page.panelColor
        radius: 16
        // Square off the corners that meet the left panel.
        Rectangle {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: parent.radius
            color: parent.color
        }

        Column {
            id: keyColumn
            readonly property real gap: 10
            readonly property real keyWidth: (width - 3 * gap) / 4
            readonly property real keyHeight: keyWidth / 1.4
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 12

            Item {
                width: parent.width
                height: 36

                AbstractButton {
                    id: undoButton
                    objectName: "undoButton"
                    width: 36
                    height: 36
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    text: "Undo"
                    opacity: hovered || visualFocus ? 0.85 : 0.45
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: page.run(() => calc._backspace())
                    background: Rectangle { radius: 18; color: undoButton.down ? "#e3e6ec" : "transparent" }
                    contentItem: Item {
                        CalcIcon { anchors.centerIn: parent; name: "undo"; width: 22; height: 22; color: "#374151" }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Undo"
                    FocusRing { controlRadius: 18; gap: 1 }
                }

                AbstractButton {
                    id: clearButton
                    objectName: "clearButton"
                    anchors.right: parent.right
                    width: 36
                    height: 36
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    text: "AC (Clear Current)"
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: page.run(() => calc.clearCurrent())
                    background: Rectangle {
                        radius: 18
                        color: clearButton.down ? "#e3e6ec" : clearButton.hovered ? "#eaedf3" : "transparent"
                    }
                    contentItem: Item {
                        CalcIcon { anchors.centerIn: parent; name: "sweep"; width: 22; height: 22; color: page.indigo }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 300
                    ToolTip.text: "AC (Clear Current)"
                    FocusRing { controlRadius: 18; gap: 1 }
                }
            }

            Grid {
                id: keyGrid
                objectName: "keyGrid"
                columns: 4
                columnSpacing: keyColumn.gap
                rowSpacing: keyColumn.gap

                Repeater {
                    model: ["%", "(", ")", "⌫",
                            "7", "8", "9", "÷",
                            "4", "5", "6", "×",
                            "1", "2", "3", "-",
                            "0", ".", "a/b", "+"]
                    delegate: CalcKey {
                        readonly property bool digit: /^[0-9]$/.test(modelData) || modelData === "."
                        readonly property bool operator: "÷×-+".indexOf(modelData) >= 0
                        readonly property bool fractionKey: modelData === "a/b"
                        readonly property bool backspaceKey: modelData === "⌫"
                        objectName: "key_" + modelData
                        width: keyColumn.keyWidth
                        height: keyColumn.keyHeight
                        text: fractionKey ? "Fraction" : backspaceKey ? "Backspace" : modelData
                        iconName: backspaceKey ? "backspace" : ""
                        showContent: !fractionKey
                        face: digit ? "#f7f8fa" : backspaceKey ? "#e6e8ee" : "white"
                        ink: operator ? page.indigo : page.nearBlack
                        weight: digit ? Font.Medium : Font.Bold
                        fontSize: operator ? 28 : 24
                        onClicked: {
                            if (backspaceKey)
                                page.run(() => calc._backspace())
                            else if (fractionKey)
                                page.press("/")
                            else
                                page.press(modelData)
                        }

                        // The fraction key shows a small "a" over a bar over a "b".
                        Column {
                            visible: fractionKey
                            anchors.centerIn: parent
                            spacing: 2
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "a"
                                font.family: "Roboto"; font.pixelSize: 16; font.weight: Font.Bold
                                color: page.nearBlack
                            }
                            Rectangle { width: 18; height: 2; radius: 1; color: page.nearBlack }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "b"
                                font.family: "Roboto"; font.pixelSize: 16; font.weight: Font.Bold
                                color: page.nearBlack
                            }
                        }
                    }
                }
            }

            CalcKey {
                id: equalsKey
                objectName: "key_="
                width: parent.width
                height: 62
                text: "="
                face: page.navy
                ink: "white"
                fontSize: 30
                onClicked: page.run(() => calc._submit())
            }
        }
    }
}
