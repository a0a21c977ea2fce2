/*
 * Turns drags and keys into a selection and a list of annotations, both in overlay units, and
 * renders them into an image for the clipboard or a saved PNG. The first drag makes the selection;
 * later drags that begin inside it add strokes. Changes to the drawing go through changed() with
 * the area to repaint, and painterInputs() hands the state to the painter. Export draws into a
 * crop of the picture at its own pixels, decoded once and kept until _release(). A successful copy
 * or save emits cancel(); a failure is logged and leaves the state as it was.
 */
#include "overlay_state.h"
#include "channel.h"
#include "common/diag.h"
#include "export.h"
#include "host_channels.h"
#include "mosaic.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ombrix::screenshot {

namespace {

// In overlay units. A drag shorter than this in either direction leaves no selection: 40 x 1.5 is
// dropped, 2 x 2 is kept.
constexpr double kSelectionMin = 2.0;
// How far a stroke's pixels reach beyond its points: the arrow head, or half a
// mosaic square, plus the stroke and anti-aliasing.
constexpr double kArrowReach = ScreenshotPainter::kArrowHeadLength + ScreenshotPainter::kStrokeWidth;
constexpr double kPenReach = ScreenshotPainter::kStrokeWidth;
// In overlay units and used for repaint areas only; imaging::kMosaicReach is a different value, in
// image pixels.
constexpr double kMosaicReach = ScreenshotPainter::kMosaicSquare / 2 + 1;

// Compares exactly, because QPointF's own == is fuzzy and would take nearly equal points for the
// same one.
bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

// Bounding box of both points in any order, grown by the reach. Two equal points at (10, 10) with
// reach 3 give a 6 x 6 box from (7, 7), so a single dot is repainted too.
QRectF around(QPointF a, QPointF b, double reach)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())))
        .adjusted(-reach, -reach, reach, reach);
}

// Our own failures carry "Exception: " before their message in the log.
QString errorText(const std::exception &e)
{
    return QString::fromUtf8(kExceptionPrefix.data(), qsizetype(kExceptionPrefix.size())) + QString::fromStdString(e.what());
}

const QString kAssetName = QStringLiteral("assets/mosaic/mosaic_tile.png");

} // namespace

QString screenshotSaveFolder(const QString &pictures, const QString &home)
{
    // A folder the desktop names but never made is no place to start.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QFileInfo(pictures).absoluteFilePath();
    return home;
}

ScreenshotOverlayState::ScreenshotOverlayState(QObject *parent)
    : QObject(parent), m_mosaicTilePath(QStringLiteral(":/") + kAssetName)
{
}

ScreenshotOverlayState::~ScreenshotOverlayState() { _release(); }

void ScreenshotOverlayState::setImagePath(const QString &path)
{
    if (path == m_imagePath)
        return;
    m_imagePath = path;
    emit inputsChanged();
}

QVariant ScreenshotOverlayState::capturedImage() const
{
    return m_capturedImage.isNull() ? QVariant() : QVariant::fromValue(m_capturedImage);
}

void ScreenshotOverlayState::setCapturedImage(const QVariant &image)
{
    // A value that is no image clears the picture. The first export converts it and keeps the
    // result until _release(), so the picture has to be set before that.
    m_capturedImage = image.canConvert<QImage>() ? image.value<QImage>() : QImage();
    emit inputsChanged();
}

void ScreenshotOverlayState::setDisplaySize(QSizeF size)
{
    if (size == m_displaySize)
        return;
    m_displaySize = size;
    emit inputsChanged();
}

void ScreenshotOverlayState::setOverlaySize(QSizeF size)
{
    if (size == m_overlaySize)
        return;
    m_overlaySize = size;
    emit viewChanged();
}

void ScreenshotOverlayState::setMosaicTilePath(const QString &path)
{
    if (path == m_mosaicTilePath)
        return;
    m_mosaicTilePath = path;
    emit inputsChanged();
}

QVariantList ScreenshotOverlayState::palette() const
{
    QVariantList out;
    for (QRgb c : kPalette)
        out.append(QColor::fromRgba(c));
    return out;
}

PainterInputs ScreenshotOverlayState::painterInputs() const
{
    PainterInputs in;
    in.selection = _selection;
    in.annotations = _annotations;
    in.drawStart = _drawStart;
    in.drawCurrent = _drawCurrent;
    in.currentPath = _currentPath;
    in.currentTool = _currentTool;
    in.currentColor = _currentColor;
    // The premultiplied copy for the preview; the export uses _mosaicTilePixels instead.
    in.mosaicTile = _mosaicTileTexture;
    return in;
}

void ScreenshotOverlayState::changed(const QRectF &area)
{
    emit viewChanged();
    // QRectF() is null and goes out as "repaint everything". QRectF(0, 0, 0, -1) is empty but not
    // null, so callers pass it to announce a state change without repainting.
    if (!area.isEmpty() || area.isNull())
        emit repaintRequested(area);
}

QRectF ScreenshotOverlayState::selectionArea() const
{
    // Not a null rectangle (that means "everything"): an empty one repaints nothing.
    if (!_selection)
        return QRectF(0, 0, 0, -1);
    // The margin also keeps a selection of no size from becoming a null rectangle: it turns into 4
    // x 4 units.
    return _selection->toQRectF().normalized().adjusted(-2, -2, 2, 2);
}

QRectF ScreenshotOverlayState::strokeArea(DrawTool tool, const std::optional<QPointF> &a,
                                          const std::optional<QPointF> &b) const
{
    if (!a || !b)
        return QRectF(0, 0, 0, -1);
    // Arrow and rectangle share the arrow head's reach.
    const double reach = tool == DrawTool::mosaic ? kMosaicReach : tool == DrawTool::pen ? kPenReach : kArrowReach;
    return around(*a, *b, reach);
}

// Lifecycle ------------------------------------------------------------------

void ScreenshotOverlayState::_start()
{
    if (m_shown)
        return;
    m_shown = true;
    diag("ScreenshotOverlay initState started", std::string_view());
    _loadMosaicTile();
}

void ScreenshotOverlayState::_release()
{
    // Cleared so that a tile still being loaded is dropped when it arrives.
    m_shown = false;
    _decodedScreenshot = QImage();
    _mosaicTileTexture = QImage(); // frees its memory with the last reference
    _mosaicTilePixels = QImage();
    // A file chosen after this finds no bytes and writes nothing.
    m_pendingSave.clear();
}

// Pointer ---------------------------------------------------------------------

void ScreenshotOverlayState::onDragStart(QPointF p)
{
    m_ignoreDrag = false;
    if (!_selection) {
        // Only the corners are set here. _selection stays unset until the first move, so a click
        // without movement selects nothing.
        _selectionStart = p;
        _selectionEnd = p;
        _isSelecting = true;
        changed(QRectF(0, 0, 0, -1));
        return;
    }
    if (!_selection->contains(p)) {
        m_ignoreDrag = true; // a press outside the selection starts nothing
        return;
    }
    const QPointF q = _clampToSelection(p);
    _drawStart = q;
    _drawCurrent = q;
    // The pressed point opens the path, so a press and release without movement still adds an
    // annotation, with one path point for pen and mosaic.
    _currentPath = QList<QPointF>{q};
    _isDrawing = true;
    changed(strokeArea(_currentTool, q, q));
}

void ScreenshotOverlayState::onDragMove(QPointF p)
{
    if (m_ignoreDrag)
        return;
    if (_isSelecting) {
        // Taken before the update: a shrinking selection must also repaint the strip it leaves.
        const QRectF before = selectionArea();
        _selectionEnd = p;
        _updateSelection();
        changed(before | selectionArea());
        return;
    }
    if (!_isDrawing)
        return;
    const QPointF q = _clampToSelection(p);
    const std::optional<QPointF> previous = _drawCurrent;
    // An arrow or rectangle is redrawn whole at each move, so the area of its old shape has to be
    // repainted along with the new one.
    const QRectF before = strokeArea(_currentTool, _drawStart, _drawCurrent);
    _drawCurrent = q;
    if (_currentTool == DrawTool::pen || _currentTool == DrawTool::mosaic) {
        // Repeated points are not stored. With a selection from (0, 0) to (100, 100), moves to
        // (120, 130) and (140, 150) both clamp to (100, 100), and the second adds nothing.
        if (!_currentPath.isEmpty() && samePoint(_currentPath.last(), q)) {
            changed(QRectF(0, 0, 0, -1));
            return;
        }
        const QPointF last = _currentPath.isEmpty() ? q : _currentPath.last();
        _currentPath.append(q);
        // Only the newest segment (pen) or the squares at the old and new last
        // point (mosaic; earlier kept points do not move) change on screen.
        changed(strokeArea(_currentTool, last, q));
        return;
    }
    Q_UNUSED(previous);
    changed(before | strokeArea(_currentTool, _drawStart, _drawCurrent));
}

void ScreenshotOverlayState::onDragEnd()
{
    // The flag covers one drag only; the release still asks for the focus below.
    if (m_ignoreDrag) {
        m_ignoreDrag = false;
    } else if (_isSelecting) {
        _isSelecting = false;
        if (_selection && (std::abs(_selection->width()) < kSelectionMin || std::abs(_selection->height()) < kSelectionMin)) {
            const QRectF before = selectionArea();
            // Without this reset the next press would meet an existing selection and could not
            // start a new one outside it.
            _selection.reset();
            _selectionStart.reset();
            _selectionEnd.reset();
            changed(before);
        } else {
            if (_selection)
                _selection = ScreenshotPainter::_normalizedRect(*_selection);
            // The last move has painted the selection already; only the end of selecting needs
            // announcing.
            changed(QRectF(0, 0, 0, -1));
        }
    } else if (_isDrawing) {
        _isDrawing = false;
        if (_drawStart && _drawCurrent) {
            Annotation a;
            a.tool = _currentTool;
            a.color = _currentColor;
            a.start = _clampToSelection(*_drawStart);
            a.end = _clampToSelection(*_drawCurrent);
            if (_currentTool == DrawTool::pen || _currentTool == DrawTool::mosaic) {
                QList<QPointF> pts;
                pts.reserve(_currentPath.size());
                for (const QPointF &pt : std::as_const(_currentPath))
                    pts.append(_clampToSelection(pt));
                a.points = std::move(pts);
            }
            _annotations.append(std::move(a));
        }
        _drawStart.reset();
        _drawCurrent.reset();
        _currentPath.clear();
        changed(selectionArea());
    }
    requestFocus();
}

void ScreenshotOverlayState::onSecondaryTap() { _clearSelection(); }

void ScreenshotOverlayState::_updateSelection()
{
    if (_selectionStart && _selectionEnd)
        _selection = ScreenshotPainter::_normalizedRect(LogicalRect::fromCorners(*_selectionStart, *_selectionEnd));
}

QPointF ScreenshotOverlayState::_clampToSelection(QPointF p) const
{
    if (!_selection)
        return p;
    // std::clamp requires its upper bound not to lie below the lower one, which std::max ensures.
    // With left 10 and right 110, an x of 150 becomes 110 and an x of 3 becomes 10.
    return QPointF(std::clamp(p.x(), _selection->left, std::max(_selection->left, _selection->right)),
                   std::clamp(p.y(), _selection->top, std::max(_selection->top, _selection->bottom)));
}

QPointF ScreenshotOverlayState::_getToolbarPosition(QSizeF overlaySize) const
{
    const double W = overlaySize.width(), H = overlaySize.height();
    const LogicalRect r = _selection ? ScreenshotPainter::_normalizedRect(*_selection) : LogicalRect{};
    // Below the selection if it fits, else inside its lower edge. If the margin were 8, the height
    // 40 and H 600, a bottom of 500 would give 508; a bottom of 590 would need 638, more than 592,
    // and so give 542.
    double top = r.bottom + kToolbarMargin;
    if (top + kToolbarHeight > H - kToolbarMargin)
        top = r.bottom - kToolbarHeight - kToolbarMargin;
    double left = r.right - kToolbarWidth;
    if (r.right > W - kToolbarMargin)
        left = W - kToolbarWidth - kToolbarMargin;
    // Tested after the right edge, so on a narrow overlay or with a selection far to the left the
    // left margin wins.
    if (left < kToolbarMargin)
        left = kToolbarMargin;
    // Comes last because moving the toolbar up may have passed the top edge; it then sits just
    // inside the selection's top.
    if (top < kToolbarMargin)
        top = r.top + kToolbarMargin;
    return QPointF(left, top);
}

// Keys, tool and colour ---------------------------------------------------------

bool ScreenshotOverlayState::_handleKeyEvent(int key, int modifiers, bool isAutoRepeat)
{
    // Held keys act once: otherwise one long Ctrl+Z would remove several annotations, and a held
    // Enter would start copy after copy.
    if (isAutoRepeat)
        return false;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (key == Qt::Key_Escape) {
        emit cancel();
        return true;
    }
    if (key == Qt::Key_Delete) {
        _clearSelection();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        _copyToClipboard();
        return true;
    }
    if (ctrl && key == Qt::Key_C) {
        _copyToClipboard();
        return true;
    }
    if (ctrl && key == Qt::Key_Z) {
        _undo();
        return true;
    }
    return false;
}

void ScreenshotOverlayState::selectTool(int tool)
{
    // The number comes from outside, so it is checked before the cast. The check relies on pen
    // being the first and mosaic the last value of DrawTool.
    if (tool >= int(DrawTool::pen) && tool <= int(DrawTool::mosaic) && tool != int(_currentTool)) {
        _currentTool = DrawTool(tool);
        emit viewChanged();
    }
    requestFocus();
}

void ScreenshotOverlayState::selectColor(const QColor &color)
{
    if (color.isValid() && color.rgba() != _currentColor) {
        // Finished annotations keep the colour copied into them at the end of their drag; a stroke
        // still being drawn takes the new one.
        _currentColor = color.rgba();
        emit viewChanged();
    }
    requestFocus();
}

void ScreenshotOverlayState::_undo()
{
    if (_annotations.isEmpty())
        return;
    // Takes back the last finished stroke only; one still being drawn is not in the list yet.
    _annotations.removeLast();
    changed(selectionArea());
}

void ScreenshotOverlayState::_clearSelection()
{
    // Read first: once the selection is reset, selectionArea() returns the rectangle that repaints
    // nothing, and the old drawing would stay on screen.
    const QRectF before = selectionArea();
    _selection.reset();
    _selectionStart.reset();
    _selectionEnd.reset();
    _drawStart.reset();
    _drawCurrent.reset();
    // With both flags down, the remaining moves of a drag in progress do nothing.
    _isSelecting = false;
    _isDrawing = false;
    _currentPath.clear();
    _annotations.clear();
    changed(before);
    requestFocus();
}

// Export ------------------------------------------------------------------------

QImage ScreenshotOverlayState::_ensureDecodedScreenshot()
{
    if (!_decodedScreenshot.isNull())
        return _decodedScreenshot;
    // The picture in memory comes before the file, which saves reading and decoding the PNG.
    if (!m_capturedImage.isNull()) {
        _decodedScreenshot = imaging::toExportFormat(m_capturedImage);
        return _decodedScreenshot;
    }
    if (!m_imagePath.isEmpty() && QFile::exists(m_imagePath)) {
        QFile file(m_imagePath);
        if (file.open(QIODevice::ReadOnly)) {
            const QImage decoded = QImage::fromData(file.readAll());
            if (!decoded.isNull()) {
                _decodedScreenshot = imaging::toExportFormat(decoded);
                return _decodedScreenshot;
            }
        }
    }
    // A failure is not cached, so the next export tries again.
    return QImage();
}

QImage ScreenshotOverlayState::_buildSelectedImage()
{
    if (!_selection)
        return QImage();
    const LogicalRect r = ScreenshotPainter::_normalizedRect(*_selection);
    const QImage img = _ensureDecodedScreenshot();
    if (img.isNull())
        return QImage();
    // The crop covers every pixel the selection touches. A picture 1500 pixels wide on a display
    // of 1000 units has sx 1.5, so a selection from x 10.5 to 20.5 spans 15.75 to 30.75 and is
    // cropped from 15 to 31.
    const CropGeometry g = imaging::cropGeometry(r, img.size(), m_displaySize);
    QImage crop = img.copy(g.rect()); // only the crop is drawn into
    // The crop is never empty, so a null copy is a failure. It is thrown because callers take a
    // null result as nothing to export and return without logging.
    if (crop.isNull())
        throw std::runtime_error("Not enough memory for the selected image");
    // List order matters: a mosaic stroke pixelates the strokes drawn before it, while later ones
    // stay sharp on top.
    for (const Annotation &a : std::as_const(_annotations))
        _drawAnnotationOnImage(crop, a, g.x0, g.y0, g.sx, g.sy);
    return crop;
}

QByteArray ScreenshotOverlayState::_buildSelectedImageBytes()
{
    const QImage image = _buildSelectedImage();
    if (image.isNull())
        return QByteArray();
    return imaging::encodePng(image, 6);
}

void ScreenshotOverlayState::_drawAnnotationOnImage(QImage &image, const Annotation &a, double x0, double y0,
                                                    double sx, double sy) const
{
    // Scales first, then subtracts, since x0 and y0 are picture pixels. With sx 1.5 and x0 15, an
    // overlay x of 20.5 lands at 15.75 in the crop.
    auto m = [&](QPointF p) { return QPointF(p.x() * sx - x0, p.y() * sy - y0); };
    auto mapAll = [&](const QList<QPointF> &pts) {
        QList<QPointF> out;
        out.reserve(pts.size());
        for (const QPointF &p : pts)
            out.append(m(p));
        return out;
    };
    // A stroke has one width for both directions; where the two scales differ, the smaller counts.
    const double scale = std::min(sx, sy);
    switch (a.tool) {
    case DrawTool::arrow:
        imaging::_drawArrowOnImage(image, m(a.start), m(a.end), a.color, scale);
        break;
    case DrawTool::rect:
        imaging::_drawRectOnImage(image, m(a.start), m(a.end), a.color, scale);
        break;
    case DrawTool::pen:
        if (a.points)
            imaging::_drawPathOnImage(image, mapAll(*a.points), a.color, scale);
        break;
    case DrawTool::mosaic:
        // Until the tile has loaded _mosaicTilePixels is null, and the stroke is exported as plain
        // pixelation.
        if (a.points)
            imaging::_drawMosaicPathOnImage(image, mapAll(*a.points), _mosaicTilePixels, scale);
        break;
    }
}

void ScreenshotOverlayState::_copyToClipboard()
{
    if (!_selection)
        return;
    QVariantMap message;
    // Everything is built before the channel is called, so a failure here sends no partial
    // message.
    try {
        const QImage image = _buildSelectedImage();
        if (image.isNull())
            return;
        message.insert(QStringLiteral("width"), image.width());
        message.insert(QStringLiteral("height"), image.height());
        message.insert(QStringLiteral("bytes"), imaging::bgraBytes(image));
        message.insert(QStringLiteral("pngBytes"), imaging::encodePng(image, 6));
    } catch (const std::exception &e) {
        diag("复制图片到剪贴板失败: ", errorText(e));
        return;
    }
    // The answer comes on a later turn of the event loop. Passing this as the context drops the
    // callbacks if the object is destroyed first, so the captured pointer stays valid whenever
    // they run.
    channel::NamedChannels::invokeMethod(
        kClipboardChannel, kCopyImageMethod, message, this,
        [this](const QVariant &) {
            diag("操作：已复制选区图片到系统剪贴板", std::string_view());
            emit cancel();
        },
        [](const QString &error) { diag("复制图片到剪贴板失败: ", error); });
}

void ScreenshotOverlayState::_downloadImage()
{
    if (!_selection)
        return;
    try {
        QByteArray bytes = _buildSelectedImageBytes();
        if (bytes.isEmpty())
            return;
        // Encoded before the dialog opens, so the saved file shows the drawing as it was at this
        // moment, whatever is changed meanwhile.
        m_pendingSave = std::move(bytes);
    } catch (const std::exception &e) {
        diag("下载保存失败: ", errorText(e));
        return;
    }
    emit saveDialogRequested(QStringLiteral("ombrix_capture_%1.png").arg(QDateTime::currentMSecsSinceEpoch()),
                             QUrl::fromLocalFile(screenshotSaveFolder(
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath())));
}

void ScreenshotOverlayState::saveChosen(const QUrl &file)
{
    // Taken out on any answer: a cancelled dialog drops the bytes too, and each save needs a new
    // _downloadImage().
    const QByteArray bytes = std::exchange(m_pendingSave, QByteArray());
    if (bytes.isEmpty())
        return;
    // A URL without the file scheme is used as its text, so a bare "/tmp/a.png" works as a path.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return; // cancelled: the overlay stays as it is
    try {
        // Writes to a temporary file beside the target. Any throw before commit() discards it and
        // leaves an existing file untouched.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(out.errorString().toStdString());
        if (out.write(bytes) != bytes.size() || !out.flush())
            throw std::runtime_error(out.errorString().toStdString());
#ifdef Q_OS_UNIX
        // flush() only hands the data to the system; fsync() puts it on disk. It has to precede
        // the rename in commit(), or a power loss could leave the final name on an incomplete
        // file.
        if (::fsync(out.handle()) != 0)
            throw std::runtime_error("could not flush the file to disk");
#endif
        if (!out.commit())
            throw std::runtime_error(out.errorString().toStdString());
    } catch (const std::exception &e) {
        diag("下载保存失败: ", QString::fromStdString(e.what()));
        return;
    }
    diag("操作：已保存到 ", path);
    emit cancel();
}

// Mosaic tile -------------------------------------------------------------------

void ScreenshotOverlayState::_loadMosaicTile()
{
    diag("MOSAIC TILE load function started", std::string_view());
    // Not waited for: the overlay shows first, the tile follows.
    QTimer::singleShot(0, this, [this]() {
        // The path is read when the timer fires, so one set right after _start() still counts.
        QFile file(m_mosaicTilePath);
        if (!file.open(QIODevice::ReadOnly)) {
            diag("加载马赛克图片失败: ", QStringLiteral("Exception: Unable to load asset: ") + kAssetName);
            return;
        }
        finishMosaicTileLoad(file.readAll());
    });
}

void ScreenshotOverlayState::finishMosaicTileLoad(const QByteArray &bytes)
{
    diag("MOSAIC TILE bytes: ", QString::number(bytes.size()));
    const QImage pixels = QImage::fromData(bytes);
    if (pixels.isNull()) {
        diag("MOSAIC TILE decodeImage failed", std::string_view());
        return;
    }
    diag("MOSAIC TILE export size: ", QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
    // The preview's form: premultiplied, the format QPainter draws fastest.
    const QImage texture = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    diag("MOSAIC TILE ui size: ", QStringLiteral("%1 x %2").arg(texture.width()).arg(texture.height()));
    // Released while the tile was on its way: storing it now would keep memory that _release() has
    // just given up.
    if (!m_shown)
        return;
    // Straight alpha for the export, which blends by each tile pixel's own alpha.
    _mosaicTilePixels = imaging::toExportFormat(pixels);
    _mosaicTileTexture = texture;
    // Everything is repainted, since mosaic strokes may already have been drawn without the tile.
    changed(QRectF());
    diag("MOSAIC TILE loaded successfully", std::string_view());
}

} // namespace ombrix::screenshot
