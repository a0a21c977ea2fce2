#include "x11/x11_window_service.h"
#include "x11/x11_user_time.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QQuickWindow>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace ombrix::platform {

namespace {

constexpr int kMaxWindowSize = (1 << 24) - 1; // Qt's own limit

// Null when there is no application or it does not run on X11; callers then skip their X requests.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer at each call, creating the atom if it does not exist yet. A failed
// request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

bool windowManagerSupports(xcb_connection_t *c, xcb_atom_t wanted)
{
    auto cookie = xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    bool found = false;
    // A missing property comes back with format 0, so this also covers a root window without the
    // list.
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four.
        const int n = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + n, wanted) != atoms + n;
    }
    free(reply);
    return found;
}

// The window whose _NET_WM_USER_TIME counts: Qt keeps it on a separate
// _NET_WM_USER_TIME_WINDOW.
xcb_window_t userTimeWindow(xcb_connection_t *c, xcb_window_t window)
{
    auto cookie = xcb_get_property(c, 0, window, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    // The window itself is the answer when the property is missing, malformed or 0.
    xcb_window_t out = window;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        out = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    free(reply);
    return out ? out : window;
}

// Holds back the window's frames (update requests and exposes) while the
// window system grows it to `native` pixels and Qt does not know yet: a
// frame drawn at Qt's old size into the grown surface shows the scene in one
// corner and the clear colour over the rest (on a busy machine for over
// 100 ms). Once Qt has the size, one frame is asked for; once a frame at that
// size is on screen, `drawn` gives the window its own background back.
class FrameGate : public QObject {
public:
    FrameGate(QWindow *window, const QSize &native, std::function<void()> drawn)
        : QObject(window), m_window(window), m_native(native), m_drawn(std::move(drawn)),
          m_wasExposed(window->isExposed())
    {
        window->installEventFilter(this);
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            connect(quick, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::QueuedConnection);
        // A window manager that gives another size must not hold the window
        // back for long.
        QTimer::singleShot(200, this, [this] { open(); });
        QTimer::singleShot(2000, this, [this] { finish(); });
    }
    ~FrameGate() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // An expose that makes a hidden or minimised window visible goes
        // through: the render loop starts drawing the window on it.
        const bool repaint = e->type() == QEvent::UpdateRequest
            || (e->type() == QEvent::Expose && m_wasExposed && m_window->isExposed());
        if (!m_open && repaint) {
            if (!sizeKnown()) {
                m_heldBack = true;
                return true;
            }
            m_open = true;
        }
        if (e->type() == QEvent::Resize && !m_open && sizeKnown())
            QTimer::singleShot(0, this, [this] { open(); });
        return false;
    }

private:
    bool sizeKnown() const
    {
        const double dpr = m_window->devicePixelRatio();
        return std::abs(m_window->width() * dpr - m_native.width()) <= 2
            && std::abs(m_window->height() * dpr - m_native.height()) <= 2;
    }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        if (m_heldBack)
            m_window->requestUpdate();
    }
    void swapped()
    {
        if (m_open && sizeKnown())
            finish();
    }
    void finish()
    {
        open();
        if (m_drawn)
            std::exchange(m_drawn, nullptr)();
        deleteLater();
    }

    QPointer<QWindow> m_window;
    QSize m_native;
    std::function<void()> m_drawn;
    bool m_wasExposed;
    bool m_heldBack = false;
    bool m_open = false;
};

} // namespace

std::pair<int, int> aspectFraction(double ratio)
{
    // Continued fractions: 1400/900 comes out as 14/9, not 15556/10000.
    int p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = ratio;
    for (int i = 0; i < 32; ++i) {
        const double a = std::floor(x);
        // Each step folds the next whole part into the fraction: 14/9 has the parts 1, 1, 1, 4 and
        // passes through 1/1, 2/1 and 3/2 before 14/9. The first step always gives denominator 1,
        // so the result never divides by zero.
        const long p2 = long(a) * p1 + p0, q2 = long(a) * q1 + q0;
        // The last fraction within the limit is kept.
        if (q2 > 10000)
            break;
        p0 = p1; q0 = q1; p1 = int(p2); q1 = int(q2);
        // The second test also guards the division below, where x - a would be close to 0.
        if (std::fabs(double(p1) / q1 - ratio) < 1e-12 || x - a < 1e-12)
            break;
        x = 1.0 / (x - a);
    }
    return {p1, q1};
}

X11WindowService::X11WindowService() = default;

X11WindowService::~X11WindowService()
{
    if (m_filterInstalled && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

void X11WindowService::initialize()
{
    qGuiApp->installNativeEventFilter(this);
    m_filterInstalled = true;
}

void X11WindowService::prepareReadySteps()
{
    win().create(); // the native window must exist for its hints
}


void X11WindowService::setAspectRatio(double ratio)
{
    storeAspectRatio(ratio);
    m_aspectLow = m_aspectHigh = ratio;
    if (m_window)
        admitSizeIntoAspect(m_window->size());
    applyAspectHint();
}

void X11WindowService::admitSizeIntoAspect(const QSize &size)
{
    // A window manager enforces the hint on the size at once: keep a size the
    // program asks for (900 x 580 is a hair off 14 : 9) inside the allowed
    // range, so the lock does not shrink it; user resizes then stay in range.
    if (m_aspect <= 0 || size.height() <= 0)
        return;
    const double r = double(size.width()) / size.height();
    // 900 / 580 is 1.5517 against 1.5556 for 14 : 9, about 0.25 % off, so the lower bound drops to
    // 1.5517. A size 1 % or more off leaves the range alone, which keeps the lock tight however
    // many sizes are admitted.
    if (std::fabs(r / m_aspect - 1) < 0.01) {
        m_aspectLow = std::min({m_aspect, r, m_aspectLow});
        m_aspectHigh = std::max({m_aspect, r, m_aspectHigh});
    }
}

void X11WindowService::applyAspectHint()
{
    xcb_connection_t *c = connection();
    // The handle is tested before winId(), which would otherwise create the native window.
    // Skipping loses nothing: the ratio is stored and show() applies it.
    if (!c || !m_window || !m_window->handle())
        return;
    const auto id = xcb_window_t(m_window->winId());
    xcb_size_hints_t hints{};
    // Reads the current hints first, so that the size limits Qt wrote survive the write below.
    auto cookie = xcb_icccm_get_wm_normal_hints(c, id);
    if (!xcb_icccm_get_wm_normal_hints_reply(c, cookie, &hints, nullptr))
        hints = xcb_size_hints_t{};
    if (m_aspect > 0) {
        const auto [lp, lq] = aspectFraction(m_aspectLow);
        const auto [hp, hq] = aspectFraction(m_aspectHigh);
        // Stops an endless loop: the write below makes the server report a property change, the
        // filter calls this method again, and the equal values end it here.
        if ((hints.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT) && hints.min_aspect_num == lp
            && hints.min_aspect_den == lq && hints.max_aspect_num == hp && hints.max_aspect_den == hq)
            return;
        xcb_icccm_size_hints_set_aspect(&hints, lp, lq, hp, hq);
    } else {
        if (!(hints.flags & XCB_ICCCM_SIZE_HINT_P_ASPECT))
            return;
        hints.flags &= ~uint32_t(XCB_ICCCM_SIZE_HINT_P_ASPECT);
    }
    xcb_icccm_set_wm_normal_hints(c, id, &hints);
    xcb_flush(c);
}

void X11WindowService::applySkipTaskbar()
{
    xcb_connection_t *c = connection();
    // The request is meant for a window the manager already handles. For a hidden one the wish
    // stays in m_skipTaskbar, and show() sends it.
    if (!c || !m_window || !m_window->handle() || !m_window->isVisible())
        return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(m_window->winId());
    ev.type = atom(c, "_NET_WM_STATE");
    ev.data.data32[0] = m_skipTaskbar ? 1 : 0; // add / remove
    ev.data.data32[1] = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1; // normal application
    // Sent to the root with the substructure masks, which is how a window manager receives
    // requests from clients.
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

// Watches events without consuming them: every path returns false, so Qt still handles each one.
bool X11WindowService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "xcb_generic_event_t") {
        // The latest user action, for activation requests (see focus()).
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        const std::uint8_t type = ev->response_type & 0x7f;
        // Key and button events carry their time at the same offset, so one cast serves all four
        // types.
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
            type == XCB_BUTTON_RELEASE)
            noteUserActionTime(reinterpret_cast<xcb_key_press_event_t *>(ev)->time);
    }
    // Qt rewrites WM_NORMAL_HINTS whenever sizes or flags change and drops the
    // aspect: put it back each time the property changes.
    if (m_aspect <= 0 || m_reapplying || eventType != "xcb_generic_event_t" || !m_window
        || !m_window->handle())
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    auto *pn = reinterpret_cast<xcb_property_notify_event_t *>(ev);
    if (pn->window == xcb_window_t(m_window->winId()) && pn->atom == XCB_ATOM_WM_NORMAL_HINTS) {
        // Guards against re-entry during the call. The notification of our own write arrives later
        // and is ended by the comparison in applyAspectHint().
        m_reapplying = true;
        applyAspectHint();
        m_reapplying = false;
    }
    return false;
}

// Rebuilds the whole flag set from the members, so one setter cannot lose what another asked for.
void X11WindowService::applyFlags()
{
    QWindow &w = win();
    Qt::WindowFlags f = Qt::Window;
    if (m_frameless)
        f |= Qt::FramelessWindowHint;
    if (m_alwaysOnTop)
        f |= Qt::WindowStaysOnTopHint;
    if (!m_maximizable || !m_minimizable) {
        // Customizing turns off the default decorations, so title, menu and close button must be
        // named again; only the unwanted buttons are left out.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_maximizable)
            f |= Qt::WindowMaximizeButtonHint;
        if (m_minimizable)
            f |= Qt::WindowMinimizeButtonHint;
    }
    // Unchanged flags are not set again. Changed ones make Qt rewrite its hints, hence the two
    // calls that follow.
    if (w.flags() != f) {
        w.setFlags(f);
        applyAspectHint();
        applySkipTaskbar();
    }
}

void X11WindowService::applySizeLimits()
{
    QWindow &w = win();
    if (m_resizable) {
        w.setMinimumSize(m_minimum);
        w.setMaximumSize(QSize(kMaxWindowSize, kMaxWindowSize));
    } else {
        // Equal limits at the current size are what makes the window fixed.
        w.setMinimumSize(w.size());
        w.setMaximumSize(w.size());
    }
    applyAspectHint();
}

void X11WindowService::apply(Change change)
{
    switch (change) {
    case Change::AlwaysOnTop:
    case Change::TitleBar: // the X11 frame always carries its buttons
    case Change::Maximizable:
    case Change::Minimizable:
        applyFlags();
        break;
    case Change::SkipTaskbar:
        applySkipTaskbar();
        break;
    case Change::Resizable:
    case Change::MinimumSize:
        applySizeLimits();
        break;
    case Change::Shadow:
        break; // drawn by the window manager's frame on X11
    }
}

void X11WindowService::setSize(double width, double height)
{
    QWindow &w = win();
    const QSize size(int(std::lround(width)), int(std::lround(height)));
    // Limits and aspect range must admit the new size before the resize asks for it.
    prepareForSize(size);
    w.resize(size);
    applyAspectHint();
}

void X11WindowService::prepareForSize(const QSize &size)
{
    // A fixed-size window is fixed by min = max: move both to the new size
    // first, or Qt clamps the request to the old one.
    QWindow &w = win();
    if (!m_resizable) {
        w.setMinimumSize(size);
        w.setMaximumSize(size);
    }
    admitSizeIntoAspect(size);
    applyAspectHint();
}

void X11WindowService::setBounds(const Bounds &b)
{
    QWindow &w = win();
    const QRect r(int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.width)),
                  int(std::lround(b.height)));
    // On X11 the bounds are the client area: the frame's size is known only
    // after the window manager has re-framed the window (not yet right after
    // a frameless -> framed switch), and the aspect hint applies to the client.
    if (m_holdingScreen && !(b == m_heldBounds))
        releaseHeldScreen();
    prepareForSize(r.size());
    w.setGeometry(r);
    applyAspectHint();
}

void X11WindowService::keepScreenUntilDrawn(const Bounds &b)
{
    releaseHeldScreen();
    xcb_connection_t *c = connection();
    QWindow &w = win();
    if (!c || !w.handle())
        return;
    // Native pixels of the bounds: Qt keeps a screen's origin and scales
    // positions within it.
    const QRectF logical(b.x, b.y, b.width, b.height);
    QScreen *screen = QGuiApplication::screenAt(logical.center().toPoint());
    if (!screen)
        return;
    const double dpr = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QRect native(QPointF(origin + (logical.topLeft() - origin) * dpr).toPoint(),
                       QSizeF(logical.size() * dpr).toSize());
    if (native.isEmpty() || native.width() > 32767 || native.height() > 32767)
        return;
    // Until a frame at the new size is on screen, the held screen stays the
    // background: a window manager may size the window before it moves it,
    // or re-frame it, and each step is filled from the screen again.
    m_frameGate = new FrameGate(&w, native.size(), [this] { releaseHeldScreen(); });
    const xcb_window_t id = xcb_window_t(w.winId());
    const xcb_screen_t *screenInfo = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screenInfo->root;
    xcb_get_geometry_reply_t *mine = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const std::uint8_t depth = mine ? mine->depth : 0;
    free(mine);
    if (depth != screenInfo->root_depth)
        return; // a copy from the root needs its depth
    // A copy inside the server, the window's children and all: no pixels
    // travel, and it is what the display shows at this moment.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, root, std::uint16_t(native.width()), std::uint16_t(native.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE, &mode);
    xcb_copy_area(c, root, pixmap, gc, std::int16_t(native.x()), std::int16_t(native.y()), 0, 0,
                  std::uint16_t(native.width()), std::uint16_t(native.height()));
    xcb_free_gc(c, gc);
    // Forget the old contents too, or the server keeps them at the corner.
    const std::uint32_t values[] = {pixmap, XCB_GRAVITY_BIT_FORGET};
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY, values);
    xcb_free_pixmap(c, pixmap); // the window holds it while it is the background
    xcb_flush(c);
    m_holdingScreen = true;
    m_heldBounds = b;
}

void X11WindowService::releaseHeldScreen()
{
    if (m_frameGate)
        m_frameGate->deleteLater(); // lets frames through again
    m_frameGate = nullptr;
    if (!m_holdingScreen)
        return;
    m_holdingScreen = false;
    xcb_connection_t *c = connection();
    if (!c || !m_window || !m_window->handle())
        return;
    // Qt's own: no background, contents kept at the top left on a resize.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST};
    xcb_change_window_attributes(c, xcb_window_t(m_window->winId()), XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY,
                                 values);
    xcb_flush(c);
}

void X11WindowService::center()
{
    QWindow &w = win();
    // Picks the display under the pointer, or the primary one if the pointer is on none.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("no display");
    const QRect area = screen->availableGeometry();
    // Frame margins are read only while the window is visible; a hidden one is centred by its
    // client size.
    const QMargins m = w.isVisible() ? w.frameMargins() : QMargins();
    const QSize outer = w.size().grownBy(m);
    // The area's origin counts, as panels and other displays shift it: a 900 x 600 window in a
    // 1920 x 1040 area starting at (0, 40) lands at (510, 260).
    w.setFramePosition(QPoint(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2));
}

void X11WindowService::show()
{
    QWindow &w = win();
    if (!w.isVisible())
        w.show();
    w.raise();
    // The native window exists by now, so hints that were skipped earlier reach the server here.
    applyAspectHint();
    applySkipTaskbar();
}

void X11WindowService::focus()
{
    QWindow &w = win();
    w.raise();
    xcb_connection_t *c = connection();
    const std::uint32_t time = lastUserActionTime();
    xcb_atom_t active = c ? atom(c, "_NET_ACTIVE_WINDOW") : XCB_ATOM_NONE;
    // Falls back to Qt's own request when no user action has been recorded, the window is not on
    // screen, or the window manager does not list _NET_ACTIVE_WINDOW.
    if (!c || !time || !w.handle() || !w.isVisible() || !active || !windowManagerSupports(c, active)) {
        w.requestActivate();
        return;
    }
    // Qt would ask as an application with the time of the last event it saw
    // itself, which predates a global hotkey's press (the grab hands that one
    // to us alone): a window manager that guards the focus refuses such a
    // request, and keys then go to the other program. Ask with the time of
    // that user action instead, stamped on the window too, and as a direct
    // user request (source 2), which window managers carry out.
    const xcb_window_t id = xcb_window_t(w.winId());
    const std::uint32_t stamp = time;
    // Sent before the message: the server handles one connection's requests in order, so the stamp
    // is in place when the window manager reads it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, userTimeWindow(c, id), atom(c, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &stamp);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = active;
    ev.data.data32[0] = 2; // source: a user's direct request
    ev.data.data32[1] = time;
    ev.data.data32[2] = 0;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

} // namespace ombrix::platform
