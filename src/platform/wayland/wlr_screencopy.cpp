/*
 * Copies one output's pixels into shared memory over a Wayland connection of its own and hands
 * them on as an upright image. capture requests a frame, and the compositor's events drive the
 * rest: a buffer offer leads to copyFrame, which supplies the memory, and a ready or failed event
 * ends the capture. dispatch reads those events, called by a socket notifier on Qt's event loop.
 * Client holds the connection, the reusable buffer and the one frame under way; its done function,
 * while set, marks a capture as running, so each ending takes it out and clears it before calling
 * it.
 */
#include "wayland/wlr_screencopy.h"

#include "wayland/sway_ipc.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace ombrix::platform {

namespace {

// wl_shm formats: little-endian words, so ARGB8888 is blue, green, red,
// alpha in memory.
constexpr std::uint32_t kArgb8888 = 0, kXrgb8888 = 1;
// These two hold red, green, blue, alpha in memory, hence the byte-ordered RGBA8888 in
// screencopyPicture.
constexpr std::uint32_t kAbgr8888 = 0x34324241, kXbgr8888 = 0x34324258;

} // namespace

// Wraps the buffer without copying, converts it to an image that owns its pixels, then undoes the
// y-inversion before the output's transform, since the inversion concerns the buffer's rows as
// they were written.
QImage screencopyPicture(const uchar *pixels, int width, int height, int stride, std::uint32_t shmFormat,
                         bool yInvert, int transform, QString *why)
{
    QImage::Format format;
    switch (shmFormat) {
    // Read with alpha so that whatever the X byte holds is masked off: the
    // desktop is opaque.
    case kArgb8888:
    case kXrgb8888: format = QImage::Format_ARGB32; break;
    case kAbgr8888:
    case kXbgr8888: format = QImage::Format_RGBA8888; break;
    default:
        *why = QStringLiteral("the compositor offers pixel format 0x%1 only").arg(shmFormat, 8, 16, QLatin1Char('0'));
        return {};
    }
    // All four formats take 4 bytes a pixel, so a 1920 pixel row needs a stride of at least 7680;
    // a larger stride means padding, which QImage skips.
    if (width <= 0 || height <= 0 || stride < width * 4) {
        *why = QStringLiteral("the compositor offers a %1 x %2 buffer with stride %3").arg(width).arg(height).arg(stride);
        return {};
    }
    // Our own copy: the shared buffer is used again by the next capture.
    QImage picture = QImage(pixels, width, height, stride, format).convertToFormat(QImage::Format_RGB32);
    // A QImage built over foreign memory does not own it; if the conversion handed back the same
    // bytes, the next capture would overwrite this picture.
    if (picture.constBits() == pixels)
        picture = picture.copy();
    if (yInvert)
        picture.mirror(false, true);
    if (transform != WL_OUTPUT_TRANSFORM_NORMAL) {
        // The buffer is in the output's own orientation: turned a quarter
        // clockwise per step of the transform, then mirrored left to right
        // for the flipped ones, it shows what the user sees (as grim does).
        const bool flipped = transform >= WL_OUTPUT_TRANSFORM_FLIPPED;
        // The low two bits count the quarter turns and values from 4 up are the flipped ones:
        // transform 5 gives 5 & 3 = 1, a turn of 90 degrees, followed by the mirroring.
        const int quarter = transform & 3;
        if (quarter != 0)
            picture = picture.transformed(QTransform().rotate(90.0 * quarter));
        if (flipped)
            picture.mirror(true, false);
    }
    return picture;
}

// One output as its wl_output events describe it. Width and height are the current mode in device
// pixels, before transform and scale; the name stays empty when the compositor's wl_output is
// older than version 4.
struct Output {
    wl_output *output = nullptr;
    std::uint32_t id = 0;
    QString name;
    int x = 0, y = 0, width = 0, height = 0, scale = 1, transform = 0;
};

// Everything tied to one connection. The listeners hold its raw address, so it lives on the heap
// and must not move; connectOnce passes on the owning pointer only, which leaves the address as it
// was.
struct WlrScreencopy::Client {
    WlrScreencopy *owner = nullptr;
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_shm *shm = nullptr;
    zwlr_screencopy_manager_v1 *manager = nullptr;
    std::uint32_t managerVersion = 0;
    std::vector<std::unique_ptr<Output>> outputs;
    QSocketNotifier *notifier = nullptr;

    // The shared buffer, kept for the next capture of the same size.
    wl_buffer *buffer = nullptr;
    void *memory = nullptr;
    std::size_t memoryBytes = 0;
    std::uint32_t bufferFormat = 0;
    int bufferWidth = 0, bufferHeight = 0, bufferStride = 0;

    // The frame under way.
    zwlr_screencopy_frame_v1 *frame = nullptr;
    // Points into outputs; registryGlobalRemove clears it when that output goes away during a
    // capture.
    Output *frameOutput = nullptr;
    bool offered = false;
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool yInvert = false;
    // Set from the request until the capture ends, and so also the busy flag that capture, finish
    // and releaseIdleMemory test.
    std::function<void(CaptureResult)> done;
    QTimer timer;

    // The notifier goes first so that it never watches a closed descriptor, and the display last,
    // because destroying the other objects still writes to its connection.
    ~Client()
    {
        delete notifier;
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        dropBuffer();
        for (auto &o : outputs)
            if (o->output)
                wl_output_destroy(o->output);
        if (manager)
            zwlr_screencopy_manager_v1_destroy(manager);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Does nothing harmful when there is no buffer, so makeBuffer can call it every time. The
    // flush sends the destroy request now; with no capture following, it could otherwise sit in
    // the client's queue and the compositor would keep its side of the memory.
    void dropBuffer()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        buffer = nullptr;
        if (memory)
            ::munmap(memory, memoryBytes);
        memory = nullptr;
        memoryBytes = 0;
        if (display)
            wl_display_flush(display);
    }

    // Makes the buffer for the offered format and size, or keeps the present one if all of them
    // match. On failure no buffer is left, as the old one is dropped first, and the next call
    // starts afresh.
    bool makeBuffer(QString *why)
    {
        if (buffer && bufferFormat == format && bufferWidth == width && bufferHeight == height && bufferStride == stride)
            return true;
        dropBuffer();
        // Widened before multiplying, so the product is not computed in int: 7680 x 1080 gives
        // 8294400 bytes.
        const std::size_t bytes = std::size_t(stride) * std::size_t(height);
        const int fd = ::memfd_create("ombrix-screencopy", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) {
            *why = QStringLiteral("no shared memory for the copy: %1").arg(qt_error_string(errno));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        void *m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            *why = QStringLiteral("cannot map the copy's memory: %1").arg(qt_error_string(errno));
            ::close(fd);
            return false;
        }
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int(bytes));
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
        // The buffer keeps the pool's memory alive on the compositor's side, and the mapping keeps
        // it alive here, so neither the pool object nor the descriptor is needed any more.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        memory = m;
        memoryBytes = bytes;
        bufferFormat = format;
        bufferWidth = width;
        bufferHeight = height;
        bufferStride = stride;
        return true;
    }
};

namespace {

using Client = WlrScreencopy::Client;

void outputGeometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                    const char *, int32_t transform)
{
    auto *o = static_cast<Output *>(data);
    o->x = x;
    o->y = y;
    o->transform = transform;
}
void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto *o = static_cast<Output *>(data);
    // A compositor may list other modes as well; only the current one gives the size.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o->width = width;
        o->height = height;
    }
}
void outputDone(void *, wl_output *) {}
void outputScale(void *data, wl_output *, int32_t factor) { static_cast<Output *>(data)->scale = factor; }
void outputName(void *data, wl_output *, const char *name) { static_cast<Output *>(data)->name = QString::fromUtf8(name); }
void outputDescription(void *, wl_output *, const char *) {}
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale, outputName,
                                            outputDescription};

void registryGlobal(void *data, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
    auto *c = static_cast<Client *>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c->shm = static_cast<wl_shm *>(wl_registry_bind(registry, id, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        // Capped at 3, the newest version whose events kFrameListener covers. The version also
        // decides when the copy may start: see frameBuffer.
        c->managerVersion = std::min<uint32_t>(version, 3);
        c->manager = static_cast<zwlr_screencopy_manager_v1 *>(
            wl_registry_bind(registry, id, &zwlr_screencopy_manager_v1_interface, c->managerVersion));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // Allocated singly because the listener keeps this address, which must hold when the
        // vector grows.
        auto o = std::make_unique<Output>();
        o->id = id;
        o->output = static_cast<wl_output *>(wl_registry_bind(registry, id, &wl_output_interface, std::min<uint32_t>(version, 4)));
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        c->outputs.push_back(std::move(o));
    }
}
void registryGlobalRemove(void *data, wl_registry *, uint32_t id)
{
    auto *c = static_cast<Client *>(data);
    for (auto it = c->outputs.begin(); it != c->outputs.end(); ++it)
        if ((*it)->id == id) {
            if (c->frameOutput == it->get())
                c->frameOutput = nullptr;
            wl_output_destroy((*it)->output);
            c->outputs.erase(it);
            return;
        }
}
const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

void frameBuffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride);
void frameFlags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
{
    static_cast<Client *>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void frameReady(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t);
void frameFailed(void *data, zwlr_screencopy_frame_v1 *);
void frameDamage(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void frameDmabuf(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t) {}
void frameBufferDone(void *data, zwlr_screencopy_frame_v1 *);

const zwlr_screencopy_frame_v1_listener kFrameListener = {frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                          frameDamage, frameDmabuf, frameBufferDone};

// Answers the compositor's offer with a buffer and asks for the copy; frameReady or frameFailed
// follows later. Without a usable offer or memory it ends the capture at once.
void copyFrame(Client *c)
{
    QString why;
    if (!c->offered || !c->makeBuffer(&why)) {
        if (why.isEmpty())
            why = QStringLiteral("the compositor offered no shared-memory buffer for the copy");
        // Taken out before the call: the callback may start another capture, which is refused
        // while done is set, and the function must outlive its own run.
        auto done = std::move(c->done);
        c->done = nullptr;
        if (done)
            done(CaptureResult::failed(CaptureFailure::Kind::Failed, why));
        return;
    }
    zwlr_screencopy_frame_v1_copy(c->frame, c->buffer);
    wl_display_flush(c->display);
}

void frameBuffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride)
{
    auto *c = static_cast<Client *>(data);
    // The first offer of a format we read; version 1 and 2 offer one only.
    if (c->offered)
        return;
    // Before version 3 there is no second offer to wait for, so even an unreadable format is
    // accepted here, and screencopyPicture then names it in its error. From version 3 on,
    // unreadable offers are passed over.
    if (format == kArgb8888 || format == kXrgb8888 || format == kAbgr8888 || format == kXbgr8888 ||
        c->managerVersion < 3) {
        c->offered = true;
        c->format = format;
        c->width = int(width);
        c->height = int(height);
        c->stride = int(stride);
    }
    // Version 3 announces the end of its offers with a separate event, so there the copy waits for
    // frameBufferDone.
    if (c->managerVersion < 3)
        copyFrame(c);
}
void frameBufferDone(void *data, zwlr_screencopy_frame_v1 *) { copyFrame(static_cast<Client *>(data)); }

} // namespace

WlrScreencopy::WlrScreencopy(QObject *parent) : QObject(parent) {}

// Defined here because deleting m_client needs the complete Client type, which the header only
// declares.
WlrScreencopy::~WlrScreencopy() = default;

// Connects at most once: a failure is remembered and repeated without another try, until dispatch
// clears m_tried after a lost connection. Where why stays empty, there is simply no usable
// compositor, and capture supplies the wording.
bool WlrScreencopy::connectOnce(QString *why)
{
    if (m_client)
        return true;
    if (m_tried) {
        *why = m_unusable;
        return false;
    }
    m_tried = true;
    auto c = std::make_unique<Client>();
    c->owner = this;
    c->display = wl_display_connect(nullptr);
    if (!c->display)
        return false; // no Wayland compositor for us
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &kRegistryListener, c.get());
    // Globals, then the outputs' own events.
    if (wl_display_roundtrip(c->display) < 0 || wl_display_roundtrip(c->display) < 0) {
        m_unusable = *why = QStringLiteral("the Wayland connection failed");
        return false;
    }
    if (!c->manager || !c->shm || c->outputs.empty())
        return false; // not a wlroots compositor
    c->notifier = new QSocketNotifier(wl_display_get_fd(c->display), QSocketNotifier::Read);
    connect(c->notifier, &QSocketNotifier::activated, this, [this] { dispatch(); });
    c->timer.setSingleShot(true);
    connect(&c->timer, &QTimer::timeout, this, [this] {
        finish(CaptureResult::failed(CaptureFailure::Kind::Failed,
                                     QStringLiteral("the compositor's copy did not arrive within 5 s")));
    });
    m_client = std::move(c);
    return true;
}

// Calls ready before it returns, as the connection is made synchronously.
void WlrScreencopy::prepare(std::function<void(bool, const QString &)> ready)
{
    QString why;
    const bool usable = connectOnce(&why);
    if (ready)
        ready(usable, why);
}

void WlrScreencopy::dispatch()
{
    if (!m_client)
        return;
    wl_display *d = m_client->display;
    // A result of 0 means the queue is empty and obliges us to read; otherwise events are already
    // waiting and are dispatched below without touching the socket.
    if (wl_display_prepare_read(d) == 0) {
        wl_display_read_events(d);
    }
    if (wl_display_dispatch_pending(d) >= 0 && wl_display_get_error(d) == 0)
        return;
    const int error = wl_display_get_error(d);
    // Ends a waiting capture now instead of leaving it to the 5 s timer.
    finish(CaptureResult::failed(CaptureFailure::Kind::Failed,
                                 QStringLiteral("the Wayland connection failed (%1)").arg(qt_error_string(error))));
    // A new connection at the next capture (the compositor may have restarted).
    QTimer::singleShot(0, this, [this] {
        // Deferred because dispatch may be running from the client's own notifier, which the reset
        // deletes. A capture begun by the callback in the meantime keeps the client.
        if (m_client && !m_client->done && wl_display_get_error(m_client->display) != 0) {
            m_client.reset();
            m_tried = false;
        }
    });
}

namespace {

void frameReady(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t)
{
    auto *c = static_cast<Client *>(data);
    QString why;
    // An output removed during the copy leaves no transform to apply, so the picture is taken as
    // it lies.
    const int transform = c->frameOutput ? c->frameOutput->transform : 0;
    QImage picture = screencopyPicture(static_cast<const uchar *>(c->memory), c->width, c->height, c->stride,
                                       c->format, c->yInvert, transform, &why);
    auto done = std::move(c->done);
    c->done = nullptr;
    if (!done)
        return;
    if (picture.isNull()) {
        done(CaptureResult::failed(CaptureFailure::Kind::Failed, why));
        return;
    }
    // The logical rectangle is filled in by the service.
    done(CaptureResult::success(std::move(picture), QRectF()));
}

void frameFailed(void *data, zwlr_screencopy_frame_v1 *)
{
    auto *c = static_cast<Client *>(data);
    auto done = std::move(c->done);
    c->done = nullptr;
    if (done)
        done(CaptureResult::failed(CaptureFailure::Kind::Failed, QStringLiteral("the compositor's screencopy failed")));
}

} // namespace

void WlrScreencopy::capture(std::function<void(CaptureResult)> done)
{
    using Kind = CaptureFailure::Kind;
    QString why;
    if (!connectOnce(&why)) {
        done(CaptureResult::failed(Kind::Unavailable,
                                   why.isEmpty() ? QStringLiteral("no wlroots screencopy in this session") : why));
        return;
    }
    Client &c = *m_client;
    // The frame's fields exist once, so a second capture is refused rather than queued.
    if (c.done) {
        done(CaptureResult::failed(Kind::Failed, QStringLiteral("a screenshot is already being taken")));
        return;
    }
    // Outputs added or changed since the last capture.
    wl_display_roundtrip(c.display);
    if (c.outputs.empty()) {
        done(CaptureResult::failed(Kind::Failed, QStringLiteral("the compositor has no output")));
        return;
    }

    // Which output: sway's focused one, else the focused window's, else the first.
    const QList<screenshot::OutputInfo> qtOutputs = m_outputs ? m_outputs() : screenshot::currentOutputs();
    QString wanted = sway::focusedOutput();
    if (wanted.isEmpty())
        if (QWindow *w = QGuiApplication::focusWindow())
            for (const auto &o : qtOutputs)
                if (o.logical.contains(w->geometry().center()))
                    wanted = o.name;
    // Stays the choice when no name is wanted or none matches.
    Output *target = c.outputs.front().get();
    for (auto &o : c.outputs)
        if (!wanted.isEmpty() && o->name == wanted)
            target = o.get();

    // Its logical rectangle: Qt's screen of that name, else the compositor's
    // figures (position, current mode over scale).
    QRectF logical;
    for (const auto &o : qtOutputs)
        if (!target->name.isEmpty() && o.name == target->name)
            logical = QRectF(o.logical);
    if (logical.isEmpty()) {
        // Odd transforms are the quarter turns, which swap the sides: a 1920 x 1080 mode with
        // transform 1 and scale 2 gives a logical 540 x 960.
        const bool turned = target->transform & 1;
        const int s = std::max(1, target->scale);
        const int w = turned ? target->height : target->width, h = turned ? target->width : target->height;
        logical = QRectF(target->x, target->y, double(w) / s, double(h) / s);
    }

    c.frameOutput = target;
    // frameBuffer ignores offers once this is set, so a value left from the last capture would
    // make it reuse the old size.
    c.offered = false;
    c.yInvert = false;
    // Wraps the caller's callback so that each way of ending destroys the frame and stops the
    // timer before the caller hears of it. The rectangle is captured by value, as the output may
    // be gone by then.
    c.done = [this, done, logical](CaptureResult r) {
        if (m_client && m_client->frame) {
            zwlr_screencopy_frame_v1_destroy(m_client->frame);
            m_client->frame = nullptr;
            m_client->timer.stop();
            wl_display_flush(m_client->display);
        }
        if (r.ok())
            r.display.logical = logical;
        done(std::move(r));
    };
    // The 0 leaves the pointer out of the picture.
    c.frame = zwlr_screencopy_manager_v1_capture_output(c.manager, 0, target->output);
    zwlr_screencopy_frame_v1_add_listener(c.frame, &kFrameListener, &c);
    wl_display_flush(c.display);
    c.timer.start(5000);
    // The notifier reports only bytes on the socket; events already read into the queue are
    // handled here.
    dispatch();
}

// Does nothing when no capture is waiting, so a connection error between captures passes without a
// callback.
void WlrScreencopy::finish(CaptureResult result)
{
    if (!m_client || !m_client->done)
        return;
    auto done = std::move(m_client->done);
    m_client->done = nullptr;
    done(std::move(result));
}

void WlrScreencopy::releaseIdleMemory()
{
    // While a capture runs, the compositor may be writing into this memory. Afterwards makeBuffer
    // creates it again on demand.
    if (m_client && !m_client->done)
        m_client->dropBuffer();
}

} // namespace ombrix::platform
