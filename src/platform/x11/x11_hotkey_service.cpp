/*
 * Turns system-wide key combinations into callbacks. Registering translates a key number to a
 * keysym and then a keycode, sends the grabs, and stores the callback once the server has accepted
 * them. Presses come back through Qt's native event filter, which matches them against the stored
 * grabs, notes the press time and queues the callback on the event loop. Releasing a hotkey
 * rebuilds the same lock-key masks that grabbed it, so the Num Lock mask found in the constructor
 * must not change while grabs exist.
 */
#include "x11/x11_hotkey_service.h"
#include "x11/x11_user_time.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ombrix::platform {

namespace {
// Modifiers that count when a press is matched. The lock keys are left out, so their state cannot
// prevent a match.
constexpr std::uint16_t kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr std::uint8_t kBadAccess = 10;
} // namespace

X11HotkeyService::X11HotkeyService()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        throw std::runtime_error("global hotkeys need the X11 platform");
    m_conn = x11->connection();
    m_display = x11->display();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    if (m_display) {
        // Num Lock has no fixed modifier bit in X, so the keyboard map is asked; Mod2, its usual
        // place, is used when the map gives none.
        const unsigned mask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        m_numLock = std::uint16_t(mask ? mask : XCB_MOD_MASK_2);
    } else {
        m_numLock = XCB_MOD_MASK_2;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotkeyService::~X11HotkeyService()
{
    // The filter goes first, so no press is dispatched to this object while its grabs are
    // released.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    unregisterAll();
}

std::uint16_t X11HotkeyService::xModifiers(unsigned modifiers)
{
    std::uint16_t m = 0;
    if (modifiers & ModShift)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & ModControl)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & ModAlt)
        m |= XCB_MOD_MASK_1;
    if (modifiers & ModMeta)
        m |= XCB_MOD_MASK_4;
    return m;
}

std::uint32_t X11HotkeyService::keysymFor(std::uint32_t vk)
{
    // Letters map to the lowercase keysym: 'C' (67) gives XK_a + 2, which is XK_c. Shift travels
    // separately in the modifier mask.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= kVkF1 && vk < kVkF1 + 24)
        return XK_F1 + (vk - kVkF1);
    return 0;
}

std::vector<std::uint16_t> X11HotkeyService::lockVariants() const
{
    return {0, m_numLock, XCB_MOD_MASK_LOCK, std::uint16_t(m_numLock | XCB_MOD_MASK_LOCK)};
}

void X11HotkeyService::registerHotKey(const HotKey &hotKey, std::function<void()> onKeyDown)
{
    const std::uint32_t keysym = keysymFor(hotKey.virtualKey);
    // Keycode 0 is no real key (X keycodes start at 8), so it covers an unknown key number, a
    // missing display and a key the layout lacks.
    const KeyCode keycode = keysym && m_display ? XKeysymToKeycode(m_display, keysym) : 0;
    if (!keycode)
        throw std::runtime_error("no key on this keyboard for hotkey " + std::to_string(hotKey.virtualKey));
    const std::uint16_t mods = xModifiers(hotKey.modifiers);

    // All requests go out before the first check waits, which saves a round trip per grab.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : lockVariants())
        cookies.push_back(xcb_grab_key_checked(m_conn, 1, m_root, std::uint16_t(mods | lock), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int refused = 0;
    int otherError = 0;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_conn, cookie)) {
            (error->error_code == kBadAccess ? refused : otherError) = error->error_code;
            std::free(error);
        }
    }
    // One failed variant undoes the whole hotkey; otherwise it would work or not depending on the
    // lock keys.
    if (refused || otherError) {
        ungrab(keycode, mods);
        if (refused)
            throw std::runtime_error("the hotkey is already taken by another program");
        throw std::runtime_error("the X server refused the hotkey (error " + std::to_string(otherError) + ")");
    }
    m_grabs.push_back({std::uint8_t(keycode), mods, std::move(onKeyDown)});
}

void X11HotkeyService::ungrab(std::uint8_t keycode, std::uint16_t modifiers)
{
    for (std::uint16_t lock : lockVariants())
        xcb_ungrab_key(m_conn, keycode, m_root, std::uint16_t(modifiers | lock));
    xcb_flush(m_conn);
}

void X11HotkeyService::unregisterAll()
{
    for (const Grab &g : m_grabs)
        ungrab(g.keycode, g.modifiers);
    m_grabs.clear();
}

bool X11HotkeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (press->root != m_root)
        return false;
    // With Mod2 as Num Lock, Control plus Num Lock arrives as 4 | 16 = 20 and is masked to 4, the
    // value stored for a plain Control hotkey.
    const std::uint16_t state = press->state & kRelevant;
    for (const Grab &g : m_grabs) {
        if (g.keycode == press->detail && g.modifiers == state) {
            // The window that the action shows activates with this time.
            noteUserActionTime(press->time);
            // Run after the event is handled: the action may change hotkeys.
            auto action = g.action;
            // The lambda owns a copy of the action, so it stays valid if m_grabs is cleared before
            // the timer fires.
            QTimer::singleShot(0, QCoreApplication::instance(), [action] {
                if (action)
                    action();
            });
            return true;
        }
    }
    return false;
}

} // namespace ombrix::platform
