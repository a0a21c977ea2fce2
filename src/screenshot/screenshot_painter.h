#pragma once
#include "annotation.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <utility>

class QPainter;

namespace ombrix::screenshot {

class ScreenshotOverlayState;


// Everything the painter draws in one frame, as handed over by the overlay.
struct PainterInputs {
    std::optional<LogicalRect> selection;
    QList<Annotation> annotations;
    std::optional<QPointF> drawStart;
    std::optional<QPointF> drawCurrent;
    QList<QPointF> currentPath;
    DrawTool currentTool = DrawTool::arrow;
    QRgb currentColor = kPaletteRed;
    QImage mosaicTile; // null until the tile has loaded
};

// Draws the overlay's layers above the captured picture: the dimming, the
// selection border, the annotations, the stroke under way and the mosaic preview.
class ScreenshotPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("overlay_state.h")
    Q_PROPERTY(ombrix::screenshot::ScreenshotOverlayState *overlayState READ overlayState WRITE setOverlayState NOTIFY overlayStateChanged)
public:
    static constexpr double kStrokeWidth = 3.0;
    static constexpr double kBorderWidth = 1.5;
    static constexpr double kArrowHeadLength = 16.0;
    static constexpr double kMosaicSquare = 28.0;
    static constexpr double kMosaicSpacing = 11.5;
    static constexpr double kTileOpacity = 0.7;
    static constexpr QRgb kDimming = 0x73000000;        // black at 45 %
    static constexpr QRgb kFallbackMosaic = 0x38000000; // black at 22 %

    explicit ScreenshotPainter(QQuickItem *parent = nullptr);

    ScreenshotOverlayState *overlayState() const;
    void setOverlayState(ScreenshotOverlayState *state);

    void paint(QPainter *painter) override;

    // One frame of the overlay at size W x H, in overlay units.
    static void paintFrame(QPainter &painter, QSizeF size, const PainterInputs &in);
    static void _drawPreviewMosaic(QPainter &painter, const QList<QPointF> &points, const QImage &tile);

    static QList<QPointF> _spacedPathPoints(const QList<QPointF> &points, double spacing = kMosaicSpacing);
    static LogicalRect _normalizedRect(const LogicalRect &r);
    // The two ends of the open arrow head for a shaft from s to e.
    static std::pair<QPointF, QPointF> arrowHead(QPointF s, QPointF e, double length = kArrowHeadLength);

signals:
    void overlayStateChanged();

protected:
    // Hidden, it keeps no backing image: none is painted, uploaded or held.
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void onRepaintRequested(const QRectF &area);

    QPointer<ScreenshotOverlayState> m_state;
};

} // namespace ombrix::screenshot
