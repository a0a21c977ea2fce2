#include "captured_image_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <algorithm>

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

QRectF CapturedImageView::placement(QSize picture, QSizeF size)
{
    if (picture.isEmpty() || size.isEmpty())
        return QRectF();
    const double scale = std::min({1.0, size.width() / picture.width(), size.height() / picture.height()});
    const double w = picture.width() * scale, h = picture.height() * scale;
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2, w, h);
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
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureIsOpaque));
        m_textureDirty = false;
    }
    const QRectF target = placement(m_image.size(), size());
    node->setRect(target);
    node->setSourceRect(QRectF(0, 0, m_image.width(), m_image.height()));
    node->setFiltering(target.size() == QSizeF(m_image.size()) ? QSGTexture::Nearest : QSGTexture::Linear);
    return node;
}

} // namespace ombrix::screenshot
