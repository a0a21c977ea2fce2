/*
 * Captures the screen over X through GDI-style handles. The first call that needs the server opens
 * the connection and settles the pixel format; screen DCs, memory DCs and bitmaps then live in one
 * handle map. A capture selects a bitmap into a memory DC, fills it from the root window with
 * bitBlt and reads it out with getDIBits. One shared segment and one large pixel block are kept
 * between captures, and a bitmap has to be deleted before another can use the segment.
 */
#include "platform/x11/screen_device_x11.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

namespace ombrix::screenshot {

X11ScreenDevice::X11ScreenDevice() = default;

X11ScreenDevice::~X11ScreenDevice()
{
    std::free(m_spareBlock);
    m_objects.clear();
    // The server can only be told to detach the segment while the connection is still open.
    dropShared();
    if (m_conn)
        xcb_disconnect(m_conn);
}

// Opens the connection once; later calls only report whether it still works. An unsupported pixel
// format does not make it fail, so the screen size stays available while getScreenDC refuses
// through m_formatOk.
bool X11ScreenDevice::connect()
{
    if (m_conn)
        return !xcb_connection_has_error(m_conn);
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_conn))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    const xcb_screen_t *screen = it.data;
    m_root = screen->root;
    m_rootWidth = screen->width_in_pixels;
    m_rootHeight = screen->height_in_pixels;
    m_msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

    // 8-bit channels in 32-bit pixels are copied as they are; other TrueColor
    // layouts (16-bit, 30-bit) are converted row by row.
    platform::XPixelFormat format;
    format.msbFirst = m_msbFirst;
    bool formatFound = false;
    xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup);
    // Depth and storage size differ: a 24-bit root is commonly stored in 32-bit pixels, so size
    // and padding come from the format entry for the root's depth.
    for (; f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) {
            format.bitsPerPixel = f.data->bits_per_pixel;
            format.scanlinePad = f.data->scanline_pad;
            formatFound = true;
        }
    bool trueColor = false;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                trueColor = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
                format.redMask = v.data->red_mask;
                format.greenMask = v.data->green_mask;
                format.blueMask = v.data->blue_mask;
            }
    }
    m_format = format;
    m_formatOk = formatFound && trueColor && platform::isSupported(format);
    // A 30-bit screen can also use 32 bits per pixel, so the size alone does not prove 8-bit
    // channels and the masks are compared too.
    m_direct = m_formatOk && format.bitsPerPixel == 32 && format.redMask == 0xFF0000 && format.greenMask == 0xFF00 &&
               format.blueMask == 0xFF;
    if (m_formatOk && !m_direct)
        m_converter = std::make_unique<platform::PixelConverter>(format);
    return true;
}

int X11ScreenDevice::getSystemMetrics(int index)
{
    if (!connect())
        return 0;
    if (index == kSmCxScreen)
        return m_rootWidth;
    if (index == kSmCyScreen)
        return m_rootHeight;
    return 0;
}

// Returns null for an unknown handle and for one of another kind, so a DC passed as a bitmap is
// refused.
X11ScreenDevice::Object *X11ScreenDevice::find(DeviceHandle h, Object::Kind kind)
{
    auto it = m_objects.find(h);
    return it != m_objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

DeviceHandle X11ScreenDevice::getScreenDC()
{
    if (!connect() || !m_formatOk)
        return 0;
    // Handles count up from 0x100, clear of 0, which means failure, and of the stock bitmap's
    // 0x10.
    const DeviceHandle h = m_next++;
    m_objects.emplace(h, Object{Object::ScreenDC, 0, nullptr});
    return h;
}

int X11ScreenDevice::releaseScreenDC(DeviceHandle dc)
{
    return find(dc, Object::ScreenDC) && m_objects.erase(dc) ? 1 : 0;
}

DeviceHandle X11ScreenDevice::createCompatibleDC(DeviceHandle dc)
{
    if (!find(dc, Object::ScreenDC))
        return 0;
    const DeviceHandle h = m_next++;
    // The stock bitmap has no entry in the map, so bitBlt fails until a real bitmap is selected.
    m_objects.emplace(h, Object{Object::MemoryDC, kStockBitmap, nullptr});
    return h;
}

DeviceHandle X11ScreenDevice::createCompatibleBitmap(DeviceHandle dc, int width, int height)
{
    if (!find(dc, Object::ScreenDC) || width <= 0 || height <= 0)
        return 0;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    // The segment backs one bitmap at a time; a second one, a converted format or a failed set-up
    // goes to the heap. The in-use test has to come before ensureShared, which may unmap the old
    // segment to get a larger one.
    if (m_direct && !m_shmInUse && ensureShared(bytes)) {
        // Captures follow one another: the segment is kept and reused.
        m_shmInUse = true;
        bitmap->inShared = true;
        bitmap->pixels = m_shmAddr;
    } else {
        try {
            bitmap->heap.assign(bytes, 0);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        bitmap->pixels = bitmap->heap.data();
    }
    const DeviceHandle h = m_next++;
    m_objects.emplace(h, Object{Object::BitmapObject, 0, std::move(bitmap)});
    return h;
}

// Returns the previous selection so that the caller can put it back, which deleteObject needs
// before it will delete the bitmap.
DeviceHandle X11ScreenDevice::selectObject(DeviceHandle dc, DeviceHandle object)
{
    Object *mem = find(dc, Object::MemoryDC);
    if (!mem || (object != kStockBitmap && !find(object, Object::BitmapObject)))
        return 0;
    const DeviceHandle previous = mem->selected;
    mem->selected = object;
    return previous;
}

bool X11ScreenDevice::bitBlt(DeviceHandle dest, int x, int y, int width, int height, DeviceHandle source,
                             int xSource, int ySource, std::uint32_t rop)
{
    Object *mem = find(dest, Object::MemoryDC);
    if (!mem || !find(source, Object::ScreenDC) || rop != kSrcCopyCaptureBlt)
        return false;
    Object *bmp = find(mem->selected, Object::BitmapObject);
    if (!bmp || width <= 0 || height <= 0)
        return false;
    return copyRoot(*bmp->bitmap, x, y, width, height, xSource, ySource);
}

bool X11ScreenDevice::copyRoot(Bitmap &dest, int x, int y, int width, int height, int xSource, int ySource)
{
    // Clip to the bitmap, then to the root window; what lies off the screen
    // stays black, as a GDI copy leaves it.
    const long long left = std::max<long long>({0, x});
    const long long top = std::max<long long>({0, y});
    const long long right = std::min<long long>(dest.width, (long long)x + width);
    const long long bottom = std::min<long long>(dest.height, (long long)y + height);
    // Clipping an edge in the bitmap moves the source edge by the same amount. Copying 1920
    // columns to x 0 from xSource -100 on a 1920-wide root gives sx0 0 and sx1 1820.
    const long long sx0 = std::max<long long>(0, xSource + (left - x));
    const long long sy0 = std::max<long long>(0, ySource + (top - y));
    const long long sx1 = std::min<long long>(m_rootWidth, xSource + (right - x));
    const long long sy1 = std::min<long long>(m_rootHeight, ySource + (bottom - y));
    // True only when nothing was clipped and the copy covers the full bitmap. The shared path
    // needs this because the server writes its rows packed from the start of the segment.
    const bool whole = left == 0 && top == 0 && right == dest.width && bottom == dest.height &&
                       sx0 == xSource && sy0 == ySource && sx1 - sx0 == dest.width && sy1 - sy0 == dest.height;

    if (m_direct && whole && dest.inShared && m_shmUsable && dest.width <= 0x7FFF && dest.height <= 0x7FFF) {
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(
            m_conn,
            xcb_shm_get_image(m_conn, m_root, int16_t(sx0), int16_t(sy0), uint16_t(dest.width),
                              uint16_t(dest.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, 0),
            &error);
        std::free(error);
        // The pixels arrive in the segment, not in the reply; the reply only tells that they are
        // there.
        if (reply) {
            std::free(reply);
            return true;
        }
        // Fall through to the plain request.
    }

    const std::size_t stride = std::size_t(dest.width) * 4;
    // A reused segment may still hold an earlier capture, so a partial copy blackens the bitmap
    // first. A whole copy overwrites every pixel anyway.
    if (!whole)
        std::memset(dest.pixels, 0, stride * std::size_t(dest.height));
    if (sx1 <= sx0 || sy1 <= sy0)
        return true;
    const int w = int(sx1 - sx0);
    // Shifts the target by what was clipped from the start of the source: with xSource -100 and x
    // 0, dx is 100, which leaves 100 black columns on the left.
    const int dx = int(left + (sx0 - (xSource + (left - x))));
    const int dy = int(top + (sy0 - (ySource + (top - y))));
    const std::size_t srcStride = m_direct ? std::size_t(w) * 4 : platform::rowStride(m_format, w);
    // Row bands keep each reply well below the server's reply limits.
    const int band = std::max(1, int((16u << 20) / std::max<std::size_t>(srcStride, 1)));
    // A direct row of 3840 pixels takes 15360 bytes, so a band is 1092 rows and a 2160-row screen
    // needs two requests. A band is at least one row, so the loop always advances.
    for (long long row = sy0; row < sy1; row += band) {
        const int h = int(std::min<long long>(band, sy1 - row));
        xcb_generic_error_t *error = nullptr;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_conn,
            xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(sx0), int16_t(row), uint16_t(w),
                          uint16_t(h), ~0u),
            &error);
        std::free(error);
        if (!reply)
            return false;
        const auto *data = xcb_get_image_data(reply);
        const std::size_t length = std::size_t(xcb_get_image_data_length(reply));
        // A short reply would make the row loop read past its end. Bands copied before a failure
        // stay in the bitmap.
        if (length < srcStride * std::size_t(h)) {
            std::free(reply);
            return false;
        }
        for (int r = 0; r < h; ++r) {
            std::uint8_t *out = dest.pixels + std::size_t(dy + (row - sy0) + r) * stride + std::size_t(dx) * 4;
            if (m_direct)
                std::memcpy(out, data + std::size_t(r) * srcStride, std::size_t(w) * 4);
            else
                m_converter->convertRow(data + std::size_t(r) * srcStride, w, reinterpret_cast<std::uint32_t *>(out));
        }
        std::free(reply);
    }
    return true;
}

// Returns the number of lines copied, or 0 unless the header describes a 32-bit uncompressed
// picture of exactly the bitmap's size. The bitmap need not be selected into the memory DC.
int X11ScreenDevice::getDIBits(DeviceHandle dc, DeviceHandle bitmap, unsigned startLine, unsigned lines,
                               void *bits, DibInfo *info, unsigned usage)
{
    Object *mem = find(dc, Object::MemoryDC);
    Object *bmp = find(bitmap, Object::BitmapObject);
    if (!mem || !bmp || !bits || !info || usage != kDibRgbColors)
        return 0;
    const Bitmap &b = *bmp->bitmap;
    const DibHeader &h = info->header;
    if (h.biSize != sizeof(DibHeader) || h.biBitCount != 32 || h.biCompression != kBiRgb ||
        h.biWidth != b.width || (h.biHeight != b.height && h.biHeight != -b.height))
        return 0;
    // Has to precede the unsigned subtraction below, which would wrap. With 1080 rows, startLine
    // 1000 and 200 lines, count becomes 80.
    if (startLine >= unsigned(b.height))
        return 0;
    const unsigned count = std::min(lines, unsigned(b.height) - startLine);
    const bool topDown = h.biHeight < 0;
    const std::size_t words = std::size_t(b.width);
    auto *out = static_cast<std::uint32_t *>(bits);
    for (unsigned i = 0; i < count; ++i) {
        // Bottom-up DIB lines count from the bottom of the picture.
        const unsigned line = startLine + i;
        const unsigned srcRow = topDown ? line : unsigned(b.height) - 1 - line;
        const auto *src = reinterpret_cast<const std::uint32_t *>(b.pixels + std::size_t(srcRow) * words * 4);
        std::uint32_t *dst = out + std::size_t(i) * words;
        // The X pad byte means nothing: a screen is opaque. Converted pixels
        // are native words already.
        if (!m_direct || !m_msbFirst) {
            for (std::size_t k = 0; k < words; ++k)
                dst[k] = src[k] | 0xFF000000u;
        } else {
            // Direct pixels keep the server's byte order, so MSB-first ones are swapped before the
            // alpha byte is set.
            for (std::size_t k = 0; k < words; ++k)
                dst[k] = __builtin_bswap32(src[k]) | 0xFF000000u;
        }
    }
    return int(count);
}

bool X11ScreenDevice::deleteObject(DeviceHandle object)
{
    Object *bmp = find(object, Object::BitmapObject);
    if (!bmp)
        return false;
    for (auto &[h, o] : m_objects)
        if (o.kind == Object::MemoryDC && o.selected == object)
            return false; // still selected, as GDI refuses too
    // Frees the segment for the next bitmap; this has to be read before the erase destroys the
    // bitmap.
    if (bmp->bitmap->inShared)
        m_shmInUse = false;
    m_objects.erase(object);
    return true;
}

bool X11ScreenDevice::deleteDC(DeviceHandle dc)
{
    return find(dc, Object::MemoryDC) && m_objects.erase(dc);
}

void *X11ScreenDevice::allocateBlock(std::size_t bytes)
{
    // The pixel block of the previous capture is kept: populating tens of
    // megabytes of fresh pages costs more than the copy into them.
    if (m_spareBlock && m_spareSize == bytes) {
        void *block = m_spareBlock;
        m_spareBlock = nullptr;
        // Marks the block so that freeBlock keeps it again; m_lastLargeSize still holds its size.
        m_lastLarge = block;
        std::memset(block, 0, bytes);
        return block;
    }
    // Requests below 1 MiB leave the spare alone, so small blocks between captures do not cost the
    // kept frame.
    if (m_spareBlock && bytes >= (std::size_t(1) << 20)) {
        std::free(m_spareBlock); // another display size now
        m_spareBlock = nullptr;
    }
    void *block = std::calloc(1, bytes ? bytes : 1);
    if (block && bytes >= (std::size_t(1) << 20)) {
        m_lastLarge = block;
        m_lastLargeSize = bytes;
    }
    return block;
}

void X11ScreenDevice::freeBlock(void *block)
{
    if (!block)
        return;
    // Only the latest large block can be kept, since m_lastLargeSize records the size of that one
    // alone.
    if (m_spareBlock == nullptr && m_lastLarge == block) {
        m_spareBlock = block;
        m_spareSize = m_lastLargeSize;
        return;
    }
    std::free(block);
}

void X11ScreenDevice::releaseIdleMemory()
{
    // A bitmap in the segment may hold a capture that is still to be read, and dropping the pages
    // would zero it.
    if (m_shmInUse)
        return;
    // The spare pixel block and the shared segment's pages each hold a whole
    // frame of the last capture. The segment stays attached to the server (no
    // new set-up next time); only its pages go, and come back as zeros.
    std::free(m_spareBlock);
    m_spareBlock = nullptr;
    // A large block still handed out is now really freed on return instead of becoming the spare.
    m_lastLarge = nullptr;
    if (m_shmAddr && m_shmSize)
        ::madvise(m_shmAddr, m_shmSize, MADV_REMOVE);
}

// Provides a segment of at least the given size, replacing a smaller one, so no bitmap may be
// using it. A failed set-up clears m_shmUsable for good, and later bitmaps go to the heap without
// another try.
bool X11ScreenDevice::ensureShared(std::size_t bytes)
{
    if (!m_shmChecked) {
        m_shmChecked = true;
        xcb_shm_query_version_reply_t *version =
            xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr);
        m_shmUsable = version != nullptr;
        std::free(version);
    }
    if (!m_shmUsable)
        return false;
    if (m_shmAddr && m_shmSize >= bytes)
        return true;
    dropShared();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        m_shmUsable = false;
        return false;
    }
    void *addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_shmUsable = false;
        return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(m_conn);
    // The check waits for the server's answer, so the segment is marked for removal only after the
    // attach has been settled. The last argument asks for write access, which the server needs to
    // deliver pixels.
    xcb_generic_error_t *error = xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, seg, id, 0));
    // Once the server holds it, the segment goes away with the last detach.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(addr);
        m_shmUsable = false; // e.g. a server in another IPC namespace
        return false;
    }
    m_shmSeg = seg;
    m_shmId = id;
    m_shmAddr = static_cast<std::uint8_t *>(addr);
    m_shmSize = bytes;
    return true;
}

void X11ScreenDevice::dropShared()
{
    if (!m_shmAddr)
        return;
    // On a broken connection only the local mapping is released. Detach has no reply to wait for,
    // so the flush is what sends it.
    if (m_conn && !xcb_connection_has_error(m_conn)) {
        xcb_shm_detach(m_conn, m_shmSeg);
        xcb_flush(m_conn);
    }
    shmdt(m_shmAddr);
    m_shmAddr = nullptr;
    m_shmSize = 0;
    m_shmId = -1;
}

} // namespace ombrix::screenshot
