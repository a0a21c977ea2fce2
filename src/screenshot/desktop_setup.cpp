/*
 * Keeps a copy of what the desktop reports about the bound key and the screenshot permission, so
 * the property getters read members and never call the service. refresh() fills the copy; setting
 * up or removing the key calls the service and then refreshes, so the menu shows what the desktop
 * holds rather than what was asked for. captureFailed(), askAgain() and closeRefusalNotice() run
 * the notice about refused screenshots on top of the same state. Exceptions from calls on the
 * service are logged and go no further.
 */
#include "desktop_setup.h"

#include "common/diag.h"
#include "platform/desktop_setup_service.h"
#include "platform/platform_services.h"
#include "platform/services.h"
#include "platform/window_service.h"

#include <QCoreApplication>

#include <stdexcept>

namespace ombrix::screenshot {

DesktopSetup::DesktopSetup(QObject *parent)
    : QObject(parent), m_command{QCoreApplication::applicationFilePath(), QStringLiteral("--capture")}
{
}

// Defined here because the header only forward-declares the service type, and the unique_ptr needs
// it complete to delete it.
DesktopSetup::~DesktopSetup() = default;

void DesktopSetup::setService(platform::DesktopSetupService *service)
{
    // Not owned, so the caller keeps it alive for as long as it is set here.
    m_service = service;
    m_serviceMade = true;
}

platform::DesktopSetupService *DesktopSetup::service()
{
    // A flag rather than a null test: when creation yields no service, that answer is kept and
    // creation is not tried again.
    if (!m_serviceMade) {
        m_serviceMade = true;
        m_own = platform::createDesktopSetupService();
        m_service = m_own.get();
    }
    return m_service;
}

void DesktopSetup::setHotkeyType(const QString &value)
{
    if (value == m_hotkeyType)
        return;
    m_hotkeyType = value;
    emit changed();
}

QString DesktopSetup::keybindingText() const
{
    if (!m_offered)
        return {};
    if (keybindingSet())
        return QStringLiteral("The desktop runs the capture on %1.").arg(m_hotkeyType);
    if (!m_boundKey.isEmpty())
        return QStringLiteral("The desktop runs the capture on %1, not on %2.").arg(m_boundKey, m_hotkeyType);
    return QStringLiteral("This desktop takes no hotkey from programs: let it run the capture on %1.")
        .arg(m_hotkeyType);
}

QString DesktopSetup::refusalText() const
{
    return QStringLiteral("The desktop refused to take the screenshot. It asked \"Allow Applications to Take "
                          "Screenshots?\" and the answer was Deny, so it refuses every capture now. Choose Ask "
                          "Again, press the hotkey, and choose Allow.");
}

void DesktopSetup::refresh()
{
    platform::DesktopSetupService *s = service();
    bool offered = false;
    QString bound;
    // Starts from the last known answer, so a missing service or a failing call does not withdraw
    // a refusal.
    bool refused = m_refused;
    if (s) {
        try {
            offered = s->keybindingOffered();
            if (offered)
                bound = s->boundKey(m_command);
            refused = s->screenshotPermission() == platform::ScreenshotPermission::Refused;
        } catch (const std::exception &e) {
            diag("读取桌面快捷键失败: ", std::string_view(e.what()));
        }
    }
    if (offered == m_offered && bound == m_boundKey && refused == m_refused)
        return;
    m_offered = offered;
    m_boundKey = bound;
    m_refused = refused;
    emit changed();
}

void DesktopSetup::setUpKeybinding()
{
    platform::DesktopSetupService *s = service();
    if (!s || m_hotkeyType.isEmpty())
        return;
    try {
        s->bindKey(m_hotkeyType, m_command);
    } catch (const std::exception &e) {
        diag("设置桌面快捷键失败: ", std::string_view(e.what()));
    }
    // Also after a failure, to show the binding the desktop has now.
    refresh();
}

void DesktopSetup::removeKeybinding()
{
    platform::DesktopSetupService *s = service();
    if (!s)
        return;
    try {
        s->unbindKey();
    } catch (const std::exception &e) {
        diag("删除桌面快捷键失败: ", std::string_view(e.what()));
    }
    refresh();
}

void DesktopSetup::captureFailed()
{
    platform::DesktopSetupService *s = service();
    if (!s)
        return;
    bool refused = false;
    try {
        refused = s->screenshotPermission() == platform::ScreenshotPermission::Refused;
    } catch (const std::exception &e) {
        diag("读取截图权限失败: ", std::string_view(e.what()));
    }
    // Opens once per refusal. refresh() may have set m_refused already without opening anything,
    // so an unchanged refusal must still get past the next test.
    const bool open = refused && !m_noticeShown;
    if (refused == m_refused && !open)
        return;
    m_refused = refused;
    if (open)
        m_noticeOpen = m_noticeShown = true;
    emit changed();
    if (!open)
        return;
    // The key was pressed over another program: bring the notice to the
    // user (a desktop that refuses the focus shows that the window asks).
    if (auto *ws = platform::Services::window()) {
        try {
            if (ws->window()) {
                ws->show();
                ws->focus();
            }
        } catch (const std::exception &e) {
            diag("Restore Error: ", std::string_view(e.what()));
        }
    }
}

void DesktopSetup::askAgain()
{
    platform::DesktopSetupService *s = service();
    if (!s)
        return;
    try {
        s->forgetScreenshotAnswer();
    } catch (const std::exception &e) {
        diag("重置截图权限失败: ", std::string_view(e.what()));
        // The desktop may still refuse, so the notice and the flags stay as they are.
        return;
    }
    m_refused = false;
    m_noticeOpen = false;
    m_noticeShown = false; // a new refusal is shown again
    emit changed();
}

void DesktopSetup::closeRefusalNotice()
{
    if (!m_noticeOpen)
        return;
    // m_noticeShown stays set, so further failed captures do not reopen the notice until
    // askAgain() clears it.
    m_noticeOpen = false;
    emit changed();
}

} // namespace ombrix::screenshot
