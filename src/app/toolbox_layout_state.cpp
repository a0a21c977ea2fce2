#include "toolbox_layout_state.h"

#include "accessible_item.h"
#include "button_keys.h"

#include "common/dialog_popups.h"
#include "common/focus_return.h"

#include "platform/hotkey_service.h"
#include "platform/services.h"
#include "platform/window_service.h"
#include "screenshot/screenshot_controller.h"

#include <algorithm>
#include <cmath>

namespace ombrix::app {

double canvasScale(double windowWidth, double windowHeight)
{
    if (!(windowWidth > 0) || !(windowHeight > 0))
        return 1;
    return std::min(windowWidth / kCanvasWidth, windowHeight / kCanvasHeight);
}

QRectF canvasRect(double windowWidth, double windowHeight)
{
    const double s = canvasScale(windowWidth, windowHeight);
    const double w = kCanvasWidth * s;
    const double h = kCanvasHeight * s;
    // Whole pixels, so text and lines stay sharp.
    const double x = std::max(0.0, std::floor((windowWidth - w) / 2));
    const double y = std::max(0.0, std::floor((windowHeight - h) / 2));
    return QRectF(x, y, w, h);
}

ToolboxLayoutState::ToolboxLayoutState(QObject *parent)
    : QObject(parent), m_screenshot(new screenshot::ScreenshotController(this)), m_startAtLogin(new StartAtLogin(this)),
      m_desktopSetup(new screenshot::DesktopSetup(this))
{
    // The desktop's keybinding follows the chosen hotkey; an attempt that
    // showed no overlay may have met a refusal the desktop keeps.
    m_desktopSetup->setHotkeyType(m_screenshot->hotkeyType());
    connect(m_screenshot, &screenshot::ScreenshotController::hotkeyTypeChanged, m_desktopSetup,
            [this] { m_desktopSetup->setHotkeyType(m_screenshot->hotkeyType()); });
    connect(m_screenshot, &screenshot::ScreenshotController::captureAttemptFinished, m_desktopSetup, [this] {
        if (!m_screenshot->isCapturing())
            m_desktopSetup->captureFailed();
    });
    // The canvas is scaled: the accessibility tree must report scaled places.
    installAccessibleItemFixes();
    installEnterPressesButtons();
    // Every dialog of the app (file dialogs of the merge page and of the
    // screenshot's save) leaves no popup holding the pointer behind.
    installDialogPopupCleanup();
    installFocusReturn();
}

ToolboxLayoutState::~ToolboxLayoutState()
{
    // Not waited for: the process may be on its way out.
    if (auto *hotkeys = platform::Services::hotkeys()) {
        try {
            hotkeys->unregisterAll();
        } catch (...) {
        }
    }
}

void ToolboxLayoutState::componentComplete()
{
    m_screenshot->initGlobalHotkeys();
}

bool ToolboxLayoutState::overlayWindowWanted() const
{
    auto *ws = platform::Services::window();
    return ws && ws->takesOverlayWindow();
}

void ToolboxLayoutState::takeOverlayWindow(QWindow *window)
{
    if (auto *ws = platform::Services::window(); ws && ws->takesOverlayWindow())
        ws->attachOverlayWindow(window);
}

void ToolboxLayoutState::onNavigate(int index)
{
    if (index < 0 || index >= kPageCount || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

} // namespace ombrix::app
