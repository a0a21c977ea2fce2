#include "capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ombrix::screenshot {

DisplayRect getCurrentDisplayBounds(const std::vector<platform::DisplayInfo> &displays,
                                    platform::ScreenPoint cursor, ScreenDevice &device)
{
    if (displays.empty()) {
        return {0, 0, double(device.getSystemMetrics(kSmCxScreen)),
                double(device.getSystemMetrics(kSmCyScreen))};
    }
    auto rectOf = [](const platform::DisplayInfo &d) {
        const platform::ScreenPoint o = d.visibleOrigin.value_or(platform::ScreenPoint{});
        return DisplayRect{o.x, o.y, o.x + d.width, o.y + d.height};
    };
    for (const auto &d : displays) {
        if (!(d.width > 0) || !(d.height > 0))
            continue;
        const DisplayRect r = rectOf(d);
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
                logical.right = logical.left + n.width / d.pixelRatio;
                logical.bottom = logical.top + n.height / d.pixelRatio;
            }
            return {logical, p};
        }
    }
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
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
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
        older = spare.address;
        spare.address = address;
        spare.size = size;
    }
    std::free(older);
}

QImage allocateCaptureImage(int width, int height)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (bytes < (std::size_t(1) << 20))
        return QImage(width, height, QImage::Format_ARGB32);
    void *memory = nullptr;
    {
        auto &spare = spareImageMemory();
        std::lock_guard guard(spare.lock);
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
        if (!image.isNull() && image.bytesPerLine() == qsizetype(width) * 4) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // ARGB32 is stored as blue, green, red, alpha here: the device's order.
            std::memcpy(image.bits(), pixels, pixelBytes);
#else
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
        freeBlocks();
        releaseObjects();
        throw;
    }
    freeBlocks();
    releaseObjects();
    if (!built)
        throw std::runtime_error("not enough memory for a " + std::to_string(width) + " x " +
                                 std::to_string(height) + " image");
    return image;
}

namespace {

struct PngSink {
    QByteArray *out;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    sink->out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp message)
{
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    if (error)
        *error = message ? message : "PNG encoding failed";
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool isOpaque(const QImage &image)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        quint32 all = 0xFF000000u;
        for (int x = 0; x < w; ++x)
            all &= line[x];
        if ((all & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    return true;
}

// Only plain data lives in this frame: libpng leaves it through longjmp.
bool encodeRows(png_structp png, png_infop info, const QImage &image, bool opaque, PngSink *sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, sink, pngWrite, pngFlush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Rows are blue, green, red, alpha in memory.
    png_set_bgr(png);
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    return true;
}

} // namespace

QByteArray encodePngFast(const QImage &source)
{
    if (source.isNull())
        throw std::runtime_error("cannot encode an empty image as PNG");
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
#else
    const QImage image = source.convertToFormat(QImage::Format_ARGB32).rgbSwapped(); // never taken on x86
#endif
    const bool opaque = image.format() == QImage::Format_RGB32 || isOpaque(image);

    QByteArray out;
    out.reserve(qsizetype(image.width()) * image.height() / 2 + 1024);
    PngSink sink{&out};
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png)
        throw std::runtime_error("cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    const bool ok = info && encodeRows(png, info, image, opaque, &sink);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        throw std::runtime_error(error.empty() ? std::string("PNG encoding failed") : error);
    return out;
}

QString captureFilePath(const QString &dir, qint64 msSinceEpoch)
{
    return QDir(dir).filePath(QStringLiteral("ombrix_gdi_%1.png").arg(msSinceEpoch));
}

namespace {
std::runtime_error systemError(const QString &what, int err)
{
    return std::runtime_error((what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)))
                                  .toStdString());
}
} // namespace

QString privateCaptureDirectory(const QString &tempRoot)
{
#ifdef Q_OS_UNIX
    const QString dir = QDir(tempRoot).filePath(QStringLiteral("ombrix-captures-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw systemError(QStringLiteral("cannot create ") + dir, errno);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw systemError(QStringLiteral("cannot inspect ") + dir, errno);
    // Someone else's folder, or a link planted in a shared temporary folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::runtime_error((dir + QStringLiteral(" is not a private folder of this user")).toStdString());
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw systemError(QStringLiteral("cannot make private ") + dir, errno);
    return dir;
#else
    return tempRoot;
#endif
}

void removeEarlierCaptureFiles(const QString &path)
{
    const QFileInfo kept(path);
    QDir dir = kept.absoluteDir();
    const QStringList names = dir.entryList({QStringLiteral("ombrix_gdi_*.png")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        if (name != kept.fileName())
            dir.remove(name);
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw systemError(QStringLiteral("cannot write ") + path, errno);
    auto fail = [&](const QString &what) {
        const int err = errno;
        ::close(fd);
        return systemError(what + path, err);
    };
    if (::fchmod(fd, 0600) != 0)
        throw fail(QStringLiteral("cannot make private "));
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fail(QStringLiteral("cannot write "));
        }
        p += n;
        left -= n;
    }
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        throw fail(QStringLiteral("cannot flush "));
    if (::close(fd) != 0)
        throw systemError(QStringLiteral("cannot close ") + path, errno);
#else
    // The same words as above, so the line names the file on Windows too.
    QFile file(path);
    auto fail = [&](const QString &what) {
        return std::runtime_error((what + path + QStringLiteral(": ") + file.errorString()).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw fail(QStringLiteral("cannot write "));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        throw fail(QStringLiteral("cannot write "));
    if (!file.flush())
        throw fail(QStringLiteral("cannot flush "));
    file.close();
#endif
}

} // namespace ombrix::screenshot
