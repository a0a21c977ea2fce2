#include "captured_image_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <algorithm>
#include <cmath>

namespace ombrix::screenshot {

CapturedImageView::CapturedImageView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CapturedImageView::setImage(const QVariant &image)
{
    m_image = image.canConvert<QImage>() ? image.value<QImage>() : QImage();
    m_textureDirty = true;
    update();
    emit imageChanged();
}

void CapturedImageView::setDisplaySize(QSizeF size)
{
    if (size == m_displaySize)
        return;
    m_displaySize = size;
    update();
    emit displaySizeChanged();
}

double CapturedImageView::pictureRatio(QSize picture, QSizeF displaySize, double windowRatio)
{
    if (picture.isEmpty() || !(displaySize.width() > 0) || !(displaySize.height() > 0))
        return windowRatio;
    const double rx = picture.width() / displaySize.width(), ry = picture.height() / displaySize.height();
    // The same scale both ways: the picture is that display at its own pixels.
    if (std::abs(rx - ry) * std::max(displaySize.width(), displaySize.height()) < 2)
        return rx;
    return windowRatio;
}

QRectF CapturedImageView::placement(QSize picture, QSizeF size, double pixelRatio)
{
    if (picture.isEmpty() || size.isEmpty())
        return QRectF();
    if (!(pixelRatio > 0) || !std::isfinite(pixelRatio))
        pixelRatio = 1;
    const double pw = picture.width() / pixelRatio, ph = picture.height() / pixelRatio;
    // A display whose size in units was rounded (1366 pixels at 1.5 are 910.67
    // units, the window 911) is filled exactly rather than left a sliver short.
    if (std::abs(pw - size.width()) < 1 && std::abs(ph - size.height()) < 1)
        return QRectF(QPointF(0, 0), size);
    const double scale = std::min({1.0, size.width() / pw, size.height() / ph});
    const double w = pw * scale, h = ph * scale;
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

QImage CapturedImageView::textureImage(const QImage &picture)
{
    // The picture is opaque: as ARGB32 it would be premultiplied into a
    // full-size copy on its way up; read as RGB32 it goes up as it is.
    if (picture.format() != QImage::Format_ARGB32)
        return picture;
    auto *keep = new QImage(picture);
    return QImage(keep->constBits(), keep->width(), keep->height(), keep->bytesPerLine(), QImage::Format_RGB32,
                  [](void *p) { delete static_cast<QImage *>(p); }, keep);
}

void CapturedImageView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode *CapturedImageView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        // Uploaded once; the picture never changes while the overlay is up.
        node->setTexture(window()->createTextureFromImage(textureImage(m_image), QQuickWindow::TextureIsOpaque));
        m_textureDirty = false;
    }
    const double ratio = window()->effectiveDevicePixelRatio();
    const QRectF target = placement(m_image.size(), size(), pictureRatio(m_image.size(), m_displaySize, ratio));
    node->setRect(target);
    node->setSourceRect(QRectF(0, 0, m_image.width(), m_image.height()));
    // One texel per device pixel: no filtering, so the picture stays sharp.
    const QSizeF device = target.size() * ratio;
    const bool exact = std::abs(device.width() - m_image.width()) < 1 && std::abs(device.height() - m_image.height()) < 1;
    node->setFiltering(exact ? QSGTexture::Nearest : QSGTexture::Linear);
    return node;
}

} // namespace ombrix::screenshot
