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
    // The captured display's size in units; with it the picture's own pixels
    // per unit place it (a Wayland compositor may scale an output by 1.5
    // while Qt draws the window at 2).
    Q_PROPERTY(QSizeF displaySize READ displaySize WRITE setDisplaySize NOTIFY displaySizeChanged)
public:
    explicit CapturedImageView(QQuickItem *parent = nullptr);

    QVariant image() const { return m_image.isNull() ? QVariant() : QVariant::fromValue(m_image); }
    void setImage(const QVariant &image);
    bool hasImage() const { return !m_image.isNull(); }
    QSizeF displaySize() const { return m_displaySize; }
    void setDisplaySize(QSizeF size);
    // Picture pixels per unit: from the display size when the picture spans
    // it, else `windowRatio`.
    static double pictureRatio(QSize picture, QSizeF displaySize, double windowRatio);

    // Where the picture lands inside a box of `size` units at `pixelRatio`
    // device pixels per unit.
    static QRectF placement(QSize picture, QSizeF size, double pixelRatio = 1);
    // The picture as the texture takes it: the same pixels, alpha ignored.
    static QImage textureImage(const QImage &picture);

signals:
    void imageChanged();
    void displaySizeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QImage m_image;
    QSizeF m_displaySize;
    bool m_textureDirty = false;
};

} // namespace ombrix::screenshot
