#pragma once
// The settings menu's part for what the desktop keeps on the program's
// behalf: the key it binds to the capture command where no shortcuts portal
// takes the hotkey (GNOME 43), and the user's refusal of screenshots, which
// otherwise makes every later press fail without a word.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ombrix::platform {
class DesktopSetupService;
}

namespace ombrix::screenshot {

class DesktopSetup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the toolbox layout")
    Q_PROPERTY(QString hotkeyType READ hotkeyType WRITE setHotkeyType NOTIFY changed)
    Q_PROPERTY(bool keybindingOffered READ keybindingOffered NOTIFY changed)
    Q_PROPERTY(bool keybindingSet READ keybindingSet NOTIFY changed)
    Q_PROPERTY(QString keybindingText READ keybindingText NOTIFY changed)
    Q_PROPERTY(QString keybindingAction READ keybindingAction NOTIFY changed)
    Q_PROPERTY(bool refused READ refused NOTIFY changed)
    Q_PROPERTY(bool refusalNoticeOpen READ refusalNoticeOpen NOTIFY changed)
    Q_PROPERTY(QString refusalText READ refusalText CONSTANT)
public:
    explicit DesktopSetup(QObject *parent = nullptr);
    ~DesktopSetup() override;

    // Tests hand in a stand-in; without one the platform's is made on first use.
    void setService(platform::DesktopSetupService *service);
    // What the desktop runs: the running executable with --capture by default.
    void setCommand(const QStringList &command) { m_command = command; }
    QStringList command() const { return m_command; }

    QString hotkeyType() const { return m_hotkeyType; }
    void setHotkeyType(const QString &value);
    bool keybindingOffered() const { return m_offered; }
    // The desktop binds the chosen hotkey to the command.
    bool keybindingSet() const { return m_offered && m_boundKey == m_hotkeyType; }
    QString keybindingText() const;
    // The button's label: what toggleKeybinding() does.
    QString keybindingAction() const
    {
        return keybindingSet() ? QStringLiteral("Remove from Desktop") : QStringLiteral("Set Up in Desktop");
    }
    bool refused() const { return m_refused; }
    bool refusalNoticeOpen() const { return m_noticeOpen; }
    QString refusalText() const;

    // Reads what the desktop has now (the menu calls it when it opens).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setUpKeybinding();
    Q_INVOKABLE void removeKeybinding();
    Q_INVOKABLE void toggleKeybinding() { keybindingSet() ? removeKeybinding() : setUpKeybinding(); }
    // After a capture attempt that showed no overlay: a refusal kept by the
    // desktop is shown once, until the user asks again.
    Q_INVOKABLE void captureFailed();
    Q_INVOKABLE void askAgain();
    Q_INVOKABLE void closeRefusalNotice();

signals:
    void changed();

private:
    platform::DesktopSetupService *service();

    std::unique_ptr<platform::DesktopSetupService> m_own;
    platform::DesktopSetupService *m_service = nullptr;
    bool m_serviceMade = false;
    QStringList m_command;
    QString m_hotkeyType;
    QString m_boundKey;
    bool m_offered = false;
    bool m_refused = false;
    bool m_noticeOpen = false;
    bool m_noticeShown = false;
};

} // namespace ombrix::screenshot
