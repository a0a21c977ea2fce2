#pragma once
// Dialogs and panels are drawn at the window's own scale, not the canvas's. One
// that is larger than the window keeps its layout and shrinks as a whole.
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ombrix {

// Space kept between a shrunk dialog and the window's edges.
inline constexpr double kDialogMargin = 16;

// The uniform scale at which a `width` x `height` dialog fits inside a window
// of `availableWidth` x `availableHeight` with `margin` on every side: 1 where
// it fits, smaller where it does not, never larger.
double fitScale(double width, double height, double availableWidth, double availableHeight,
                double margin = kDialogMargin);

// Where a tooltip of `tipWidth` x `tipHeight` goes beside a control: level with
// `target` (centred on it vertically), past the right or left side of `edge`
// with a small gap. Rectangles in one (scene) coordinate system.
QPointF tipBeside(const QRectF &target, const QRectF &edge, double tipWidth, double tipHeight, bool toRight);

// The same for views: `WindowFit.scale(width, height, parent.width, parent.height)`.
class WindowFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double margin READ margin CONSTANT)
public:
    using QObject::QObject;
    double margin() const { return kDialogMargin; }
    Q_INVOKABLE double scale(double width, double height, double availableWidth, double availableHeight) const
    {
        return fitScale(width, height, availableWidth, availableHeight);
    }
    // A tooltip's x and y in `target`'s own coordinates (what Popup.x and y
    // take) for tipBeside. The tooltip is not scaled with a scaled target.
    Q_INVOKABLE QPointF tipPlace(QQuickItem *target, QQuickItem *edge, double tipWidth, double tipHeight,
                                 bool toRight) const;
};

} // namespace ombrix
