/*
 * Encodes an image as PNG in memory and manages the files such bytes are stored in. The encoder
 * hands libpng four small callbacks: output collects in a byte array, and an error travels back by
 * a long jump, then becomes a C++ exception once libpng's structures are freed. The file functions
 * build a timestamped name, prepare a per-user folder on Unix, write bytes readable by the owner
 * alone there, and delete older captures. They share no state, only the file name pattern, so a
 * caller can use each on its own.
 */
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

namespace {

struct PngSink {
    QByteArray *out;
};

// libpng delivers the stream in pieces, so each call appends to the array behind the sink.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    sink->out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Memory needs no flushing, but a null callback would make libpng use its default, which treats
// the sink as a stdio file.
void pngFlush(png_structp) {}

// libpng requires that this does not return. The text is stored first, because the jump lands in
// encodeRows, which can only report false.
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
        // ANDing a row keeps an alpha of 255 only if each pixel has it: 0xFF and 0x80 leave 0x80.
        // Testing once per row keeps the inner loop free of branches, and the first translucent
        // row ends the scan.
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
    // The lowest compression level and no row filter trade file size for speed.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Rows are blue, green, red, alpha in memory.
    png_set_bgr(png);
    // Pixels still take four bytes in memory, so libpng must drop the fourth when the file has
    // three channels. This depends on the colour type set in the header above.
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
    // RGB32 has no meaningful alpha, so its fourth byte is not scanned.
    const bool opaque = image.format() == QImage::Format_RGB32 || isOpaque(image);

    QByteArray out;
    // A starting guess of half a byte per pixel: 1920 x 1080 reserves 1,037,824 bytes. The cast
    // comes first so that the product is not computed in int.
    out.reserve(qsizetype(image.width()) * image.height() / 2 + 1024);
    PngSink sink{&out};
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png)
        throw std::runtime_error("cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    const bool ok = info && encodeRows(png, info, image, opaque, &sink);
    // Freed before either outcome is acted on, so the throw below leaks nothing.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        throw std::runtime_error(error.empty() ? std::string("PNG encoding failed") : error);
    return out;
}

QString captureFilePath(const QString &dir, qint64 msSinceEpoch)
{
    // The name must keep matching the pattern in removeEarlierCaptureFiles, or old captures pile
    // up.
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
    // An existing folder was accepted above, so it is examined here. lstat reports a link itself,
    // not its target, so a link fails the directory test.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw systemError(QStringLiteral("cannot inspect ") + dir, errno);
    // Someone else's folder, or a link planted in a shared temporary folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::runtime_error((dir + QStringLiteral(" is not a private folder of this user")).toStdString());
    // Mode 0755 leaves 055 under this mask and is tightened; 0700 leaves 0 and is not touched.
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
    // Only the file named in the path survives. A failed removal is ignored, so cleaning up never
    // stops the caller.
    for (const QString &name : names)
        if (name != kept.fileName())
            dir.remove(name);
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail if the last part of the path is a link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw systemError(QStringLiteral("cannot write ") + path, errno);
    auto fail = [&](const QString &what) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        return systemError(what + path, err);
    };
    // The mode given to open counts only for a new file; an existing one keeps its own, so it is
    // narrowed before any bytes go in.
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
        // A write may take only part: if 4096 of 10000 bytes go out, the next pass starts there
        // with 5904 left.
        p += n;
        left -= n;
    }
    // EINVAL and EROFS mean that the file does not support syncing, which is not treated as a
    // failed write.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        throw fail(QStringLiteral("cannot flush "));
    // Closing can report a delayed write error. The fail helper is not used here, since it would
    // close the descriptor a second time.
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
    // QFile buffers, so a full disk may show up only here.
    if (!file.flush())
        throw fail(QStringLiteral("cannot flush "));
    file.close();
#endif
}

} // namespace ombrix::screenshot
