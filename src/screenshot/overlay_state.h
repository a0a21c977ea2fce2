#pragma once
#include "annotation.h"
#include "screenshot_painter.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace ombrix::screenshot {

// State of the screenshot overlay: the selection, the annotations, the tool and
// colour, the pointer and key handling and the export. The view binds to it and
// holds no logic of its own.
class ScreenshotOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs, set by the layer when the overlay is made.
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY inputsChanged)
    Q_PROPERTY(QVariant capturedImage READ capturedImage WRITE setCapturedImage NOTIFY inputsChanged)
    Q_PROPERTY(QSizeF displaySize READ displaySize WRITE setDisplaySize NOTIFY inputsChanged)
    // The overlay's own size, for placing the toolbar.
    Q_PROPERTY(QSizeF overlaySize READ overlaySize WRITE setOverlaySize NOTIFY viewChanged)
    // What the view shows.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY viewChanged)
    Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY viewChanged)
    Q_PROPERTY(bool isDrawing READ isDrawing NOTIFY viewChanged)
    Q_PROPERTY(bool toolbarVisible READ toolbarVisible NOTIFY viewChanged)
    Q_PROPERTY(QPointF toolbarPosition READ toolbarPosition NOTIFY viewChanged)
    Q_PROPERTY(QRectF selectionRect READ selectionRect NOTIFY viewChanged)
    Q_PROPERTY(int annotationCount READ annotationCount NOTIFY viewChanged)
    Q_PROPERTY(int currentTool READ currentTool NOTIFY viewChanged)
    Q_PROPERTY(QColor currentColor READ currentColor NOTIFY viewChanged)
    Q_PROPERTY(QVariantList palette READ palette CONSTANT)
    Q_PROPERTY(bool mosaicTileLoaded READ mosaicTileLoaded NOTIFY viewChanged)
    // Where the mosaic tile is read from (a resource path by default).
    Q_PROPERTY(QString mosaicTilePath READ mosaicTilePath WRITE setMosaicTilePath NOTIFY inputsChanged)

public:
    static constexpr double kToolbarWidth = 330;
    static constexpr double kToolbarHeight = 40;
    static constexpr double kToolbarMargin = 8;

    explicit ScreenshotOverlayState(QObject *parent = nullptr);
    ~ScreenshotOverlayState() override;

    QString imagePath() const { return m_imagePath; }
    void setImagePath(const QString &path);
    QVariant capturedImage() const;
    void setCapturedImage(const QVariant &image);
    void setCapturedImage(const QImage &image) { setCapturedImage(QVariant::fromValue(image)); }
    QSizeF displaySize() const { return m_displaySize; }
    void setDisplaySize(QSizeF size);
    QSizeF overlaySize() const { return m_overlaySize; }
    void setOverlaySize(QSizeF size);
    QString mosaicTilePath() const { return m_mosaicTilePath; }
    void setMosaicTilePath(const QString &path);

    bool hasSelection() const { return _selection.has_value(); }
    bool isSelecting() const { return _isSelecting; }
    bool isDrawing() const { return _isDrawing; }
    bool toolbarVisible() const { return _selection.has_value() && !_isSelecting; }
    QPointF toolbarPosition() const { return _getToolbarPosition(m_overlaySize); }
    QRectF selectionRect() const { return _selection ? _selection->toQRectF() : QRectF(); }
    int annotationCount() const { return int(_annotations.size()); }
    int currentTool() const { return int(_currentTool); }
    QColor currentColor() const { return QColor::fromRgba(_currentColor); }
    QVariantList palette() const;
    bool mosaicTileLoaded() const { return !_mosaicTilePixels.isNull(); }

    // Read access for the painter and for checks.
    const std::optional<LogicalRect> &selection() const { return _selection; }
    const std::optional<QPointF> &selectionStart() const { return _selectionStart; }
    const std::optional<QPointF> &selectionEnd() const { return _selectionEnd; }
    const std::optional<QPointF> &drawStart() const { return _drawStart; }
    const std::optional<QPointF> &drawCurrent() const { return _drawCurrent; }
    const QList<QPointF> &currentPath() const { return _currentPath; }
    const QList<Annotation> &annotations() const { return _annotations; }
    DrawTool tool() const { return _currentTool; }
    QRgb color() const { return _currentColor; }
    const QImage &mosaicTilePixels() const { return _mosaicTilePixels; }
    PainterInputs painterInputs() const;

    // Lifecycle.
    Q_INVOKABLE void _start();
    Q_INVOKABLE void _release();

    // Pointer, in overlay units.
    Q_INVOKABLE void onDragStart(QPointF p);
    Q_INVOKABLE void onDragMove(QPointF p);
    Q_INVOKABLE void onDragEnd();
    Q_INVOKABLE void onSecondaryTap();

    // Keys: only key-down events reach this; returns whether the key was handled.
    Q_INVOKABLE bool _handleKeyEvent(int key, int modifiers, bool isAutoRepeat = false);

    Q_INVOKABLE void selectTool(int tool);
    Q_INVOKABLE void selectColor(const QColor &color);
    Q_INVOKABLE void _undo();
    Q_INVOKABLE void _clearSelection();
    void _updateSelection();
    QPointF _clampToSelection(QPointF p) const;
    QPointF _getToolbarPosition(QSizeF overlaySize) const;

    // Export.
    QImage _ensureDecodedScreenshot();
    QImage _buildSelectedImage();
    QByteArray _buildSelectedImageBytes();
    void _drawAnnotationOnImage(QImage &image, const Annotation &a, double x0, double y0, double sx, double sy) const;
    Q_INVOKABLE void _copyToClipboard();
    Q_INVOKABLE void _downloadImage();
    // The save dialog's answer: a chosen file, or an empty URL when cancelled.
    Q_INVOKABLE void saveChosen(const QUrl &file);

    // Mosaic tile: started by _start, not waited for.
    void _loadMosaicTile();

signals:
    void inputsChanged();
    void viewChanged();
    // The painter redraws this area (a null rectangle: everything).
    void repaintRequested(const QRectF &area);
    void focusRequested();
    // The overlay's onCancel: ends the capture.
    void cancel();
    // The view shows the save dialog with this suggested file name, opened in
    // `folder` (the user's Pictures folder, else home).
    void saveDialogRequested(const QString &suggestedName, const QUrl &folder);

private:
    void changed(const QRectF &area);
    QRectF selectionArea() const;
    QRectF strokeArea(DrawTool tool, const std::optional<QPointF> &a, const std::optional<QPointF> &b) const;
    void requestFocus() { emit focusRequested(); }
    void finishMosaicTileLoad(const QByteArray &bytes);

    QString m_imagePath;
    QImage m_capturedImage;
    QSizeF m_displaySize;
    QSizeF m_overlaySize;
    QString m_mosaicTilePath;
    bool m_shown = false;
    QByteArray m_pendingSave;
    bool m_ignoreDrag = false;

    std::optional<LogicalRect> _selection;
    std::optional<QPointF> _selectionStart;
    std::optional<QPointF> _selectionEnd;
    bool _isSelecting = false;
    bool _isDrawing = false;
    std::optional<QPointF> _drawStart;
    std::optional<QPointF> _drawCurrent;
    QList<QPointF> _currentPath;
    QList<Annotation> _annotations;
    QImage _decodedScreenshot;
    QImage _mosaicTileTexture;
    QImage _mosaicTilePixels;
    DrawTool _currentTool = DrawTool::arrow;
    QRgb _currentColor = kPaletteRed;
};

// Where the screenshot's save dialog opens: the Pictures folder when it
// exists, else home.
QString screenshotSaveFolder(const QString &pictures, const QString &home);

} // namespace ombrix::screenshot
