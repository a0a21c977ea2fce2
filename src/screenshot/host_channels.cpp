/*
 * Serves the host side of the clipboard channel. registerHostChannels installs a handler that
 * passes a copy request to copyImageToClipboard, which checks the arguments, rebuilds the image
 * from raw pixels and hands it to the system clipboard. Bad input, lack of memory and a missing
 * clipboard are reported by throwing ChannelError, before the clipboard's content is touched.
 */
#include "host_channels.h"
#include "channel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QVariantMap>
#include <cstring>

namespace ombrix::screenshot {

namespace {

[[noreturn]] void badArguments(const QString &why)
{
    throw channel::ChannelError(QStringLiteral("badArguments"),
                                QStringLiteral("PlatformException(badArguments, %1)").arg(why));
}

// Puts the exported image on the system clipboard: the PNG bytes as
// "image/png" and the pixels as the native image, so every kind of target
// (office documents, chat, image editors) finds a format it takes.
QVariant copyImageToClipboard(const QVariant &arguments)
{
    // A missing or non-numeric width or height leaves its ok flag false and is refused below.
    const QVariantMap map = arguments.toMap();
    bool okW = false, okH = false;
    const qint64 width = map.value(QStringLiteral("width")).toLongLong(&okW);
    const qint64 height = map.value(QStringLiteral("height")).toLongLong(&okH);
    const QByteArray bytes = map.value(QStringLiteral("bytes")).toByteArray();
    const QByteArray png = map.value(QStringLiteral("pngBytes")).toByteArray();
    // The limit of 32768 per side keeps width x height x 4 at 4 GiB or less, well inside qint64,
    // so the size check below cannot overflow.
    if (!okW || !okH || width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15)
        badArguments(QStringLiteral("width and height must be positive"));
    // An exact match is required, because the copy loop reads four bytes for each pixel without
    // further checks.
    if (bytes.size() != width * height * 4)
        badArguments(QStringLiteral("bytes must hold width x height x 4 bytes"));

    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        throw channel::ChannelError(QStringLiteral("noMemory"), QStringLiteral("PlatformException(noMemory, image too large)"));
    const char *src = bytes.constData();
    for (int y = 0; y < image.height(); ++y) {
        // Bytes arrive as blue, green, red, alpha; qRgba builds the word by value, so this works
        // in either byte order. The quint8 casts stop a signed char from turning negative.
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, src += 4)
            row[x] = qRgba(quint8(src[2]), quint8(src[1]), quint8(src[0]), quint8(src[3]));
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw channel::ChannelError(QStringLiteral("noClipboard"), QStringLiteral("PlatformException(noClipboard, no system clipboard)"));
    auto *mime = new QMimeData;
    // The PNG is optional: without it the native image is still offered.
    if (!png.isEmpty())
        mime->setData(QStringLiteral("image/png"), png);
    mime->setImageData(image);
    clipboard->setMimeData(mime, QClipboard::Clipboard); // the clipboard owns it
    return QVariant(true);
}

} // namespace

void registerHostChannels()
{
    channel::NamedChannels::setMethodCallHandler(kClipboardChannel, [](const QString &method, const QVariant &args) {
        if (method == kCopyImageMethod)
            return copyImageToClipboard(args);
        // Reached for any method name other than kCopyImageMethod.
        channel::notImplemented(kClipboardChannel, method);
    });
}

} // namespace ombrix::screenshot
