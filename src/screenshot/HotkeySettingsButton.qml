import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ombrix.Common

// Gear button at the foot of the rail, with the hotkey menu above it.
Item {
    id: root
    property var controller: null
    // The "Start at login" setting (switchedOn, setSwitchedOn); the switch hides without it.
    property var loginSetting: null
    // What the desktop keeps for us (DesktopSetup): its own keybinding where
    // no shortcuts portal takes the hotkey, and a refusal of screenshots.
    property var desktopSetup: null
    width: 56
    height: 56
    // The focus ring inside the dark menu: the rail's dark ring would not show there.
    readonly property color menuFocusColor: "#90CAF9"

    ToolButton {
        id: gear
        objectName: "hotkeySettingsButton"
        anchors.fill: parent
        text: "\u2699"
        font.family: "Roboto"
        font.pixelSize: 28
        // Dimmed: it is a setting, not a page.
        Material.foreground: "#8A94A6"
        opacity: hovered || menu.visible || visualFocus ? 1.0 : 0.75
        Accessible.role: Accessible.Button
        Accessible.name: "Settings"
        SideToolTip {
            visible: gear.hovered && !menu.visible
            delay: 400
            text: "Settings"
        }
        onClicked: menu.open()
        FocusRing { shape: parent; controlRadius: 14; gap: -2 }
    }

    Popup {
        id: menu
        objectName: "hotkeyMenu"
        // Right of the rail, above the button.
        x: 48
        y: -138
        // Moved up just enough to stay inside a small window.
        bottomMargin: 8
        width: 260
        padding: 18
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Material.theme: Material.Dark
        Material.accent: "#64B5F6"
        Material.background: "#1B2A4E"

        onOpened: if (root.controller) root.controller.hotkeyMenuOpen = true
        onClosed: if (root.controller) root.controller.hotkeyMenuOpen = false

        background: Rectangle {
            color: "#1B2A4E"
            radius: 10
            border.color: "#2C3E66"
            border.width: 1
        }

        onAboutToShow: {
            content.active = true
            if (root.desktopSetup) root.desktopSetup.refresh()
        }

        // Made on the first opening, so none of it is built before the
        // window's first frame; kept afterwards.
        contentItem: Loader {
            id: content
            active: false
            sourceComponent: Component {
                ColumnLayout {
                    spacing: 10

                    Label {
                        text: "Screenshot Hotkey"
                        font.family: "Roboto"
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: "#FFFFFF"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    ComboBox {
                        id: choice
                        objectName: "hotkeyComboBox"
                        Layout.fillWidth: true
                        font.family: "Roboto"
                        model: root.controller ? root.controller.hotkeyLabels : []
                        currentIndex: root.controller ? root.controller.hotkeyIndex : -1
                        Accessible.role: Accessible.ComboBox
                        Accessible.name: "Screenshot Hotkey"
                        Accessible.description: displayText
                        // The box inside only repeats the current item, which the description gives.
                        Component.onCompleted: contentItem.Accessible.ignored = true
                        // The list is light inside the dark menu, with colours of its
                        // own: the dark theme left it white on white.
                        delegate: ListChoice {
                            required property int index
                            required property var modelData
                            label: modelData
                            current: choice.currentIndex === index
                            highlighted: choice.highlightedIndex === index
                            textColor: "#1B2A4E"
                            currentTextColor: "#1565C0"
                            highlightColor: "#D6E6FA"
                        }
                        // Material marks the focus here by a lighter fill only.
                        FocusRing { border.color: root.menuFocusColor }
                        popup: Popup {
                            objectName: "hotkeyList"
                            y: choice.height
                            width: choice.width
                            implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
                            padding: 4
                            Material.theme: Material.Light
                            contentItem: ListView {
                                clip: true
                                implicitHeight: contentHeight
                                model: choice.delegateModel
                                currentIndex: choice.highlightedIndex
                                highlightMoveDuration: 0
                            }
                            background: Rectangle {
                                color: "#FFFFFF"
                                radius: 6
                                border.color: "#2C3E66"
                            }
                        }
                        onActivated: function(index) {
                            if (index < 0 || !root.controller)
                                return
                            root.controller.hotkeyMenuOpen = false
                            menu.close()
                            root.controller.chooseHotkey(index)
                        }
                        Connections {
                            target: root.controller
                            // A refused registration keeps showing the previous choice.
                            function onHotkeyTypeChanged() { choice.currentIndex = root.controller.hotkeyIndex }
                        }
                    }

                    Label {
                        objectName: "desktopKeybindingText"
                        Layout.fillWidth: true
                        visible: root.desktopSetup !== null && root.desktopSetup.keybindingOffered
                        text: root.desktopSetup ? root.desktopSetup.keybindingText : ""
                        wrapMode: Text.WordWrap
                        font.family: "Roboto"
                        font.pixelSize: 12
                        color: "#C5CEE0"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Button {
                        objectName: "desktopKeybindingButton"
                        Layout.fillWidth: true
                        visible: root.desktopSetup !== null && root.desktopSetup.keybindingOffered
                        text: root.desktopSetup ? root.desktopSetup.keybindingAction : ""
                        font.family: "Roboto"
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        onClicked: root.desktopSetup.toggleKeybinding()
                        FocusRing { border.color: root.menuFocusColor }
                    }

                    Label {
                        objectName: "screenshotRefusedText"
                        Layout.fillWidth: true
                        visible: root.desktopSetup !== null && root.desktopSetup.refused
                        text: "The desktop refuses screenshots to this program."
                        wrapMode: Text.WordWrap
                        font.family: "Roboto"
                        font.pixelSize: 12
                        color: "#FFB4A9"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Button {
                        objectName: "screenshotAskAgainButton"
                        Layout.fillWidth: true
                        visible: root.desktopSetup !== null && root.desktopSetup.refused
                        text: "Ask Again"
                        font.family: "Roboto"
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        onClicked: root.desktopSetup.askAgain()
                        FocusRing { border.color: root.menuFocusColor }
                    }

                    Switch {
                        id: loginSwitch
                        objectName: "startAtLoginSwitch"
                        Layout.fillWidth: true
                        visible: root.loginSetting !== null
                        text: "Start at login"
                        font.family: "Roboto"
                        font.pixelSize: 14
                        Material.foreground: "#FFFFFF"
                        checked: root.loginSetting ? root.loginSetting.switchedOn : false
                        Accessible.name: text
                        onToggled: if (root.loginSetting) root.loginSetting.setSwitchedOn(checked)
                        FocusRing { border.color: root.menuFocusColor; controlRadius: 4 }
                        Connections {
                            target: root.loginSetting
                            // A refused write shows what the desktop really has.
                            function onSwitchedOnChanged() { loginSwitch.checked = root.loginSetting.switchedOn }
                        }
                    }

                    Label {
                        text: root.controller ? root.controller.versionText : "Version 5.00.5"
                        font.family: "Roboto"
                        font.pixelSize: 11
                        color: "#8F9BB3"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
