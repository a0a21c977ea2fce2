#pragma once
#include <QImage>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace ombrix::screenshot {

// Shows the captured picture straight from the pixels already in memory, so
// the overlay appears without decoding the temporary file again. One picture
// pixel per device pixel (on a scaled display the native picture fills the
// display at its size), centred; a larger picture is shrunk uniformly to fit.
class CapturedImageView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
public:
    explicit CapturedImageView(QQuickItem *parent = nullptr);

    QVariant image() const { return m_image.isNull() ? QVariant() : QVariant::fromValue(m_image); }
    void setImage(const QVariant &image);
    bool hasImage() const { return !m_image.isNull(); }

    // Where the picture lands inside a box of `size` units at `pixelRatio`
    // device pixels per unit.
    static QRectF placement(QSize picture, QSizeF size, double pixelRatio = 1);

signals:
    void imageChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QImage m_image;
    bool m_textureDirty = false;
};

} // namespace ombrix::screenshot
