/*
 * Picks the display to capture and copies its pixels into a QImage through a ScreenDevice. The
 * screen is copied to a memory bitmap, read out as 32-bit rows and then moved into an image of our
 * own. Large images live in malloc blocks that go to a single process-wide spare slot, guarded by
 * a mutex, once the last QImage sharing them is gone. The next capture of the same byte size takes
 * the block from there.
 */
#include "screen_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace ombrix::screenshot {

DisplayRect getCurrentDisplayBounds(const std::vector<platform::DisplayInfo> &displays,
                                    platform::ScreenPoint cursor, ScreenDevice &device)
{
    if (displays.empty()) {
        return {0, 0, double(device.getSystemMetrics(kSmCxScreen)),
                double(device.getSystemMetrics(kSmCyScreen))};
    }
    // A display without a visible origin is placed at (0, 0).
    auto rectOf = [](const platform::DisplayInfo &d) {
        const platform::ScreenPoint o = d.visibleOrigin.value_or(platform::ScreenPoint{});
        return DisplayRect{o.x, o.y, o.x + d.width, o.y + d.height};
    };
    for (const auto &d : displays) {
        // The negated form skips NaN sizes along with zero and negative ones.
        if (!(d.width > 0) || !(d.height > 0))
            continue;
        const DisplayRect r = rectOf(d);
        // Right and bottom edges are exclusive: with two 1920-wide displays side by side, x = 1920
        // belongs to the second one only.
        if (r.left <= cursor.x && cursor.x < r.right && r.top <= cursor.y && cursor.y < r.bottom)
            return r;
    }
    return rectOf(displays.front());
}

CaptureTarget chooseCaptureTarget(const std::vector<platform::DisplayInfo> &displays, platform::ScreenPoint cursor,
                                  std::optional<platform::ScreenPoint> nativeCursor, ScreenDevice &device)
{
    auto logicalOf = [](const platform::DisplayInfo &d) {
        const platform::ScreenPoint o = d.visibleOrigin.value_or(platform::ScreenPoint{});
        return DisplayRect{o.x, o.y, o.x + d.width, o.y + d.height};
    };
    auto pixelsOf = [](const platform::NativeRect &n) {
        return DisplayRect{double(n.x), double(n.y), double(n.x) + n.width, double(n.y) + n.height};
    };
    // One display without a native rectangle sends the whole choice back to logical units, because
    // native and logical coordinates cannot be compared with one pointer position.
    const bool native = nativeCursor && !displays.empty() &&
                        std::all_of(displays.begin(), displays.end(), [](const auto &d) { return d.nativeRect.has_value(); });
    if (!native) {
        const DisplayRect r = getCurrentDisplayBounds(displays, cursor, device);
        return {r, r};
    }
    for (const auto &d : displays) {
        const platform::NativeRect &n = *d.nativeRect;
        if (n.width <= 0 || n.height <= 0 || !(d.width > 0) || !(d.height > 0))
            continue;
        const DisplayRect p = pixelsOf(n);
        if (p.left <= nativeCursor->x && nativeCursor->x < p.right && p.top <= nativeCursor->y &&
            nativeCursor->y < p.bottom) {
            DisplayRect logical = logicalOf(d);
            // The size in units unrounded, so the export's pixels per unit is
            // the display's own ratio.
            if (d.pixelRatio > 0 && std::isfinite(d.pixelRatio)) {
                // For 2560 pixels at ratio 1.5 this gives about 1706.67 units, not a rounded 1707,
                // and dividing back yields 1.5 again.
                logical.right = logical.left + n.width / d.pixelRatio;
                logical.bottom = logical.top + n.height / d.pixelRatio;
            }
            return {logical, p};
        }
    }
    // The native pointer is on no usable display, so the first one is taken, without the ratio
    // correction above.
    const auto &first = displays.front();
    // A logically empty first display gives an empty target, which the
    // capture refuses like any other display without a size.
    const DisplayRect logical = logicalOf(first);
    return {logical, (logical.width() > 0 && logical.height() > 0) ? pixelsOf(*first.nativeRect) : logical};
}

namespace {

// Truncation toward zero that cannot overflow on absurd inputs.
int truncToInt(double v)
{
    // NaN and infinity become 0, which as a width or height makes the capture return a null image.
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    // Clamped before the cast, since converting an out-of-range double to int is undefined
    // behaviour.
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return int(t);
}

// A whole display is tens of megabytes, and on a busy machine fresh pages
// cost more than the copy itself. The memory of the latest captured image
// is kept when the image goes and reused by the next capture of that size.
struct SpareImageMemory {
    // Guards the two fields below. A QImage may be destroyed on a different thread from the one
    // that captures.
    std::mutex lock;
    void *address = nullptr;
    std::size_t size = 0;
};
SpareImageMemory &spareImageMemory()
{
    static SpareImageMemory spare;
    return spare;
}

void releaseImageMemory(void *address, std::size_t size)
{
    auto &spare = spareImageMemory();
    void *older = nullptr;
    {
        std::lock_guard guard(spare.lock);
        // The newest block replaces the older one, so at most one is kept. Only pointers change
        // hands under the lock; the free happens after it.
        older = spare.address;
        spare.address = address;
        spare.size = size;
    }
    std::free(older);
}

QImage allocateCaptureImage(int width, int height)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    // Below 1 MiB Qt allocates the image itself and the spare block is left alone: 500 x 500 x 4
    // is 1,000,000 bytes, just under the limit.
    if (bytes < (std::size_t(1) << 20))
        return QImage(width, height, QImage::Format_ARGB32);
    void *memory = nullptr;
    {
        auto &spare = spareImageMemory();
        std::lock_guard guard(spare.lock);
        // Only the byte count has to match, so a 1080 x 1920 capture can reuse the block of a 1920
        // x 1080 one (8,294,400 bytes). A null address marks the slot empty, whatever size still
        // says.
        if (spare.address && spare.size == bytes) {
            memory = spare.address;
            spare.address = nullptr;
        }
    }
    if (!memory)
        memory = std::malloc(bytes);
    if (!memory)
        return {};
    struct Block {
        void *address;
        std::size_t size;
    };
    // QImage does not own a buffer passed in like this. The cleanup function runs when the last
    // image sharing it goes, and Block carries the size that the spare slot needs.
    return QImage(
        static_cast<uchar *>(memory), width, height, qsizetype(width) * 4, QImage::Format_ARGB32,
        [](void *info) {
            auto *block = static_cast<Block *>(info);
            releaseImageMemory(block->address, block->size);
            delete block;
        },
        new Block{memory, bytes});
}

} // namespace

void releaseSpareCaptureMemory()
{
    auto &spare = spareImageMemory();
    void *older = nullptr;
    {
        std::lock_guard guard(spare.lock);
        older = std::exchange(spare.address, nullptr);
        spare.size = 0;
    }
    std::free(older);
}

QImage captureMemoryDirect(const DisplayRect &rect, ScreenDevice &device)
{
    // The size comes from the untruncated difference: 0.5 to 100.4 is 99.9, so 99 pixels, copied
    // from x = 0.
    const int width = truncToInt(rect.right - rect.left);
    const int height = truncToInt(rect.bottom - rect.top);
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(height) * 4;

    const DeviceHandle screen = device.getScreenDC();
    if (!screen)
        return {};
    const DeviceHandle memory = device.createCompatibleDC(screen);
    if (!memory) {
        device.releaseScreenDC(screen);
        return {};
    }
    const DeviceHandle bitmap = device.createCompatibleBitmap(screen, width, height);
    if (!bitmap) {
        device.deleteDC(memory);
        device.releaseScreenDC(screen);
        return {};
    }
    const DeviceHandle previous = device.selectObject(memory, bitmap);
    // Undoes the acquisitions in reverse. The previous object must be selected back first, because
    // GDI does not delete a bitmap that is still selected into a device context.
    auto releaseObjects = [&] {
        device.selectObject(memory, previous);
        device.deleteObject(bitmap);
        device.deleteDC(memory);
        device.releaseScreenDC(screen);
    };
    if (!device.bitBlt(memory, 0, 0, width, height, screen, truncToInt(rect.left), truncToInt(rect.top),
                       kSrcCopyCaptureBlt)) {
        releaseObjects();
        return {};
    }

    auto *info = static_cast<DibInfo *>(device.allocateBlock(sizeof(DibInfo)));
    // Not attempted when the header block failed; freeBlocks copes with either pointer being null.
    void *pixels = info ? device.allocateBlock(pixelBytes) : nullptr;
    auto freeBlocks = [&] {
        if (pixels)
            device.freeBlock(pixels);
        if (info)
            device.freeBlock(info);
    };
    if (!info || !pixels) {
        freeBlocks();
        releaseObjects();
        return {};
    }
    info->header.biSize = sizeof(DibHeader);
    info->header.biWidth = width;
    info->header.biHeight = -height; // top-down rows
    info->header.biPlanes = 1;
    info->header.biBitCount = 32;
    info->header.biCompression = kBiRgb;

    if (device.getDIBits(memory, bitmap, 0, unsigned(height), pixels, info, kDibRgbColors) == 0) {
        freeBlocks();
        releaseObjects();
        return {};
    }

    QImage image;
    bool built = false;
    try {
        // Our own copy of the bytes: the device's blocks go back below.
        image = allocateCaptureImage(width, height);
        // One memcpy of the whole picture is right only when rows carry no padding.
        if (!image.isNull() && image.bytesPerLine() == qsizetype(width) * 4) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // ARGB32 is stored as blue, green, red, alpha here: the device's order.
            std::memcpy(image.bits(), pixels, pixelBytes);
#else
            // Here the pixel's bytes are put together by value, as the in-memory order of QRgb
            // differs from the device's.
            const auto *src = static_cast<const uchar *>(pixels);
            for (int y = 0; y < height; ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < width; ++x, src += 4)
                    line[x] = qRgba(src[2], src[1], src[0], src[3]);
            }
#endif
            built = true;
        }
    } catch (...) {
        // Both clean-ups run before rethrowing, so an exception leaks no device object.
        freeBlocks();
        releaseObjects();
        throw;
    }
    freeBlocks();
    releaseObjects();
    // Device failures have already returned a null image; reaching this point means the image
    // memory could not be had.
    if (!built)
        throw std::runtime_error("not enough memory for a " + std::to_string(width) + " x " +
                                 std::to_string(height) + " image");
    return image;
}

} // namespace ombrix::screenshot
