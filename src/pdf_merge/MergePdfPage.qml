import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt.labs.platform as Platform
import QtQuick.Layouts
import Ombrix.Common
import Ombrix.PdfMerge

// The merge page: collect PDFs, images and Word documents, order them, and
// press "Finish" for one PDF of A4 pages. Drawn from MergePdfPageState alone.
Rectangle {
    id: page
    width: 1328
    height: 900
    color: "white"

    readonly property color indigo: "#283593"
    readonly property color ink: "#111827"
    readonly property color grey: "#6b7280"
    readonly property color brandRed: "#E60012"
    readonly property color finishPaleFace: "#e3e6f4"
    readonly property color finishPaleInk: "#5f6796"
    property alias pageState: mergeState

    signal calculatorRequested()

    MergePdfPageState {
        id: mergeState
        onChooseFilesRequested: {
            // Never the working directory: where this run last chose, else Documents.
            openDialog.folder = mergeState.chooseFolderUrl()
            openDialog.open()
        }
        onSaveDialogRequested: {
            saveDialog.open()
            // Once shown: the widgets dialog takes a proposed name only then.
            saveDialog.currentFile = mergeState.defaultOutputUrl
        }
        onFailureTextChanged: if (mergeState.failureText.length > 0) failureDialog.open()
        onPendingOverwriteChanged: if (mergeState.pendingOverwrite.length > 0) overwriteDialog.open()
    }

    Material.accent: indigo
    Material.primary: indigo

    ColumnLayout {
        id: column
        width: 1040
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 32
        spacing: 0

        // Header: the title centred, "Finish" at the right end.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 64

            Text {
                anchors.centerIn: parent
                text: "Ombrix Merge"
                font.family: "Roboto"
                font.pixelSize: 32
                font.bold: true
                color: page.indigo
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // Which step a long run is in, beside the busy "Finish".
            Text {
                objectName: "progressText"
                anchors.right: finishButton.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: mergeState.busy && text.length > 0
                text: mergeState.progressText
                font.family: "Roboto"
                font.pixelSize: 15
                color: "#6b7280"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Button {
                id: finishButton
                objectName: "finishButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 52
                enabled: mergeState.canFinish
                highlighted: true
                Material.background: page.indigo
                leftPadding: 22
                rightPadding: 26
                Accessible.name: "Finish"
                onClicked: mergeState._finish()

                // Disabled: a pale indigo face with a readable label, plainly
                // there and plainly not ready (the toolkit's grey vanishes on white).
                Rectangle {
                    objectName: "finishPaleFace"
                    parent: finishButton.background
                    anchors.fill: parent
                    radius: parent ? parent.radius : 0
                    visible: !finishButton.enabled
                    color: page.finishPaleFace
                    border.width: 1
                    border.color: "#c5cae9"
                }

                contentItem: Row {
                    spacing: 10
                    Item {
                        width: 22
                        height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        MergeIcon {
                            anchors.centerIn: parent
                            visible: !mergeState.busy
                            kind: "check"
                            size: 22
                            lineWidth: 2.6
                            color: finishButton.enabled ? "white" : page.finishPaleInk
                        }
                        BusyIndicator {
                            objectName: "finishProgress"
                            anchors.centerIn: parent
                            width: 30
                            height: 30
                            padding: 0
                            visible: mergeState.busy
                            running: mergeState.busy
                            Material.accent: "white"
                            Accessible.name: "Merging"
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Finish"
                        font.family: "Roboto"
                        font.pixelSize: 17
                        font.weight: Font.Medium
                        color: finishButton.enabled ? "white" : page.finishPaleInk
                        Accessible.ignored: true
                    }
                }
            }
        }

        // The drop zone.
        Item {
            id: dropZone
            objectName: "dropZone"
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.preferredHeight: 372
            Accessible.role: Accessible.Grouping
            Accessible.name: "Drop files here"

            RoundedGradient {
                anchors.fill: parent
                radius: 24
                from: "#eef0fb"
                to: "#e7f3fe"
                borderColor: "#c5cae9"
                borderWidth: 1.5
            }
            RoundedGradient {
                objectName: "dropHighlight"
                anchors.fill: parent
                radius: 24
                from: "#c5cbf5"
                to: "#b3dcff"
                borderColor: page.indigo
                borderWidth: 2.5
                dashPattern: [6, 4]
                opacity: mergeState.dragging ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
            }

            DropArea {
                id: dropArea
                objectName: "dropArea"
                anchors.fill: parent
                onEntered: (drag) => {
                    if (!drag.hasUrls) {
                        drag.accepted = false
                        return
                    }
                    drag.accept(Qt.CopyAction)
                    mergeState._setDragging(true)
                }
                onExited: mergeState._setDragging(false)
                onDropped: (drop) => {
                    const urls = drop.urls
                    drop.accept(Qt.CopyAction)
                    mergeState._dropUrls(urls)
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 0

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 104
                    Layout.preferredHeight: 104
                    radius: 26
                    color: "white"
                    border.color: "#e3e6f3"
                    border.width: 1
                    Accessible.ignored: true
                    Image {
                        anchors.centerIn: parent
                        width: 72
                        height: 72
                        source: "qrc:/assets/logo/ombrix_logo.png"
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "Ombrix logo"
                    }
                }

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 26
                    textFormat: Text.StyledText
                    text: "<font color=\"#E60012\">O</font>mbrix converts all types of files into PDF for you"
                    font.family: "Roboto"
                    font.pixelSize: 24
                    font.weight: Font.Medium
                    color: page.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Ombrix converts all types of files into PDF for you"
                }

                Button {
                    id: chooseButton
                    objectName: "chooseFilesButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 26
                    Layout.preferredHeight: 60
                    enabled: !mergeState.busy
                    opacity: enabled ? 1 : 0.5
                    highlighted: true
                    Material.background: page.brandRed
                        leftPadding: 22
                    rightPadding: 18
                    Accessible.name: "CHOOSE FILES"
                    FocusRing { controlRadius: 4 }
                    onClicked: mergeState._chooseFiles()

                    contentItem: Row {
                        spacing: 12
                        MergeIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            kind: "file"
                            size: 22
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "CHOOSE FILES"
                            font.family: "Roboto"
                            font.pixelSize: 17
                            font.bold: true
                            font.letterSpacing: 0.6
                            color: "white"
                            Accessible.ignored: true
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 1
                            height: 26
                            color: "#ffffff"
                            opacity: 0.55
                        }
                        MergeIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            kind: "down"
                            size: 20
                            color: "white"
                        }
                    }
                }

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    text: "or drop files here"
                    font.family: "Roboto"
                    font.pixelSize: 16
                    color: page.grey
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Text {
            id: countLine
            objectName: "countLine"
            visible: mergeState.files.length > 0
            Layout.topMargin: 24
            Layout.leftMargin: 4
            text: mergeState.countLine
            font.family: "Roboto"
            font.pixelSize: 16
            color: page.grey
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: fileList
            objectName: "fileList"
            visible: mergeState.files.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.preferredHeight: 300
            clip: true
            spacing: 8
            model: mergeState.files
            boundsBehavior: Flickable.StopAtBounds
            // Always drawn while the list is longer than its box, and wide
            // enough to see and grab on the smallest window.
            ScrollBar.vertical: ScrollBar {
                objectName: "fileListScrollBar"
                width: 14
                policy: fileList.contentHeight > fileList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Accessible.name: "Scroll the file list"
            }
            Accessible.role: Accessible.List
            Accessible.name: countLine.text

            delegate: Rectangle {
                id: row
                required property int index
                required property string modelData
                readonly property string extension: mergeState._extensionOf(modelData)
                readonly property string name: mergeState._fileNameOf(modelData)
                objectName: "fileRow" + index
                width: fileList.width - (fileList.contentHeight > fileList.height ? 20 : 0)
                height: 60
                radius: 12
                color: "white"
                border.color: "#e5e7eb"
                border.width: 1
                Accessible.role: Accessible.ListItem
                Accessible.name: name

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 10
                    spacing: 14

                    Rectangle {
                        Layout.preferredWidth: 56
                        Layout.preferredHeight: 32
                        radius: 8
                        color: row.extension === "pdf" ? "#fde7e9"
                             : (row.extension === "doc" || row.extension === "docx") ? "#e3ecfa" : "#e6f4ea"
                        Text {
                            anchors.centerIn: parent
                            text: row.extension.toUpperCase()
                            font.family: "Roboto"
                            font.pixelSize: 13
                            font.bold: true
                            font.letterSpacing: 0.5
                            color: row.extension === "pdf" ? "#c4000f"
                                 : (row.extension === "doc" || row.extension === "docx") ? "#1f4e9c" : "#1e7b3a"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    Text {
                        Layout.fillWidth: true
                        text: row.name
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.family: "Roboto"
                        font.pixelSize: 16
                        color: page.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    RowButton {
                        id: moveUpButton
                        objectName: "moveUpButton" + row.index
                        iconKind: "arrowUp"
                        tip: "Move up"
                        enabled: row.index > 0
                        onClicked: mergeState._moveFile(row.index, -1)
                    }
                    RowButton {
                        objectName: "moveDownButton" + row.index
                        iconKind: "arrowDown"
                        tip: "Move down"
                        tipEdge: moveUpButton
                        enabled: row.index < fileList.count - 1
                        onClicked: mergeState._moveFile(row.index, 1)
                    }
                    RowButton {
                        objectName: "removeButton" + row.index
                        iconKind: "cross"
                        tip: "Remove"
                        tipEdge: moveUpButton
                        danger: true
                        onClicked: mergeState._removeFile(row.index)
                    }
                }
            }
        }
    }

    component RowButton: ToolButton {
        id: rowButton
        property string iconKind
        property string tip
        property bool danger: false
        property Item tipEdge: rowButton
        implicitWidth: 44
        implicitHeight: 44
        padding: 0
        Accessible.name: tip
        // Left of the row's buttons, level with the row: above it would cover
        // the row above, beside one button the next button.
        SideToolTip {
            visible: rowButton.hovered
            delay: 400
            text: rowButton.tip
            edge: rowButton.tipEdge
            toRight: false
        }
        contentItem: Item {
            MergeIcon {
                anchors.centerIn: parent
                kind: rowButton.iconKind
                size: 20
                color: !rowButton.enabled ? "#c7cad1" : (rowButton.danger && rowButton.hovered ? "#d32f2f" : "#374151")
            }
        }
    }

    // Message bar: stays until dismissed or "Open" is used.
    Rectangle {
        id: messageBar
        objectName: "messageBar"
        visible: mergeState.savedMessage.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: Math.max(520, messageRow.implicitWidth + 40)
        height: 56
        radius: 8
        color: "#2f3136"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: mergeState.savedMessage

        RowLayout {
            id: messageRow
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 8
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: mergeState.savedMessage
                elide: Text.ElideMiddle
                font.family: "Roboto"
                font.pixelSize: 15
                color: "white"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Button {
                objectName: "openButton"
                text: "Open"
                flat: true
                Material.foreground: "#9fa8ff"
                font.family: "Roboto"
                font.bold: true
                Accessible.name: "Open"
                onClicked: mergeState._openSavedFolder()
            }
            ToolButton {
                objectName: "dismissButton"
                implicitWidth: 40
                implicitHeight: 40
                Accessible.name: "Dismiss"
                onClicked: mergeState._dismissMessage()
                contentItem: Item {
                    MergeIcon { anchors.centerIn: parent; kind: "cross"; size: 16; color: "#d1d5db" }
                }
            }
        }
    }

    // The desktop's own dialogs where it offers them (GTK, KDE, Windows), else
    // the widgets dialog: Qt Quick's in-window fallback picks one file only
    // and labels its save button "Open".
    Platform.FileDialog {
        id: openDialog
        objectName: "openDialog"
        title: "Choose File"
        fileMode: Platform.FileDialog.OpenFiles
        nameFilters: ["PDF, images and Word documents (*.pdf *.png *.jpg *.jpeg *.doc *.docx *.PDF *.PNG *.JPG *.JPEG *.DOC *.DOCX)"]
        onAccepted: mergeState._filesChosen(files)
    }

    Platform.FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "Save merged PDF"
        fileMode: Platform.FileDialog.SaveFile
        acceptLabel: "Save"
        nameFilters: ["PDF (*.pdf)"]
        // The page asks before replacing a file itself, also when ".pdf" was added.
        options: Platform.FileDialog.DontConfirmOverwrite
        onAccepted: mergeState._saveChosen(file)
    }

    RoundedDialog {
        id: failureDialog
        objectName: "failureDialog"
        title: "Merge failed"
        width: Math.min(560, page.width - 80)
        standardButtons: Dialog.Ok
        focus: true
        // Gone at once when closed: while a closing transition ran, the modal
        // dialog still took the next click (lost right after Enter or Escape).
        exit: Transition {}
        onClosed: mergeState._dismissFailure()
        Label {
            width: parent.width
            text: mergeState.failureText
            wrapMode: Text.Wrap
            font.family: "Roboto"
            font.pixelSize: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    RoundedDialog {
        id: overwriteDialog
        objectName: "overwriteDialog"
        title: "Replace file?"
        width: Math.min(560, page.width - 80)
        standardButtons: Dialog.Yes | Dialog.No
        focus: true
        // Gone at once when closed: while a closing transition ran, the modal
        // dialog still took the next click (lost right after Enter or Escape).
        exit: Transition {}
        onAccepted: mergeState._answerOverwrite(true)
        onRejected: mergeState._answerOverwrite(false)
        Label {
            width: parent.width
            text: mergeState._fileNameOf(mergeState.pendingOverwrite) + " already exists. Do you want to replace it?"
            wrapMode: Text.Wrap
            font.family: "Roboto"
            font.pixelSize: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
