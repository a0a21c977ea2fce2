#pragma once
// Which output a capture covers, and a desktop picture (a screenshot
// portal's) cut down to that output. The picture spans every output's logical rectangle;
// its scale to logical units is what the portal chose (native pixels of the
// outputs, as a rule), so the cut is found by that scale and then given the
// output's own native size, so the overlay shows one picture pixel per
// device pixel.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

namespace ombrix::screenshot {

struct OutputInfo {
    QRect logical;         // in the desktop's logical coordinates
    double pixelRatio = 1; // device pixels per logical unit on this output
    QString name;          // the compositor's output name ("Virtual-1", "HEADLESS-1")
};

// The outputs as Qt sees them, primary first.
QList<OutputInfo> currentOutputs();

// The output the user is working on: the one the compositor names as active,
// else the one under the pointer, else the focused window's, else the first
// (primary). -1 only when there is no output.
int chooseOutput(const QList<OutputInfo> &outputs, const QString &activeName, std::optional<QPoint> pointer,
                 std::optional<QPoint> focusedWindowCentre);

// The native size of an output: its logical size times its pixel ratio.
QSize nativeSize(const OutputInfo &output);

// The part of `desktop` that shows `outputs[index]`, at that output's native
// size; a picture at a fractional scale that Qt reports rounded up keeps its
// own pixels. A null image when the picture does not cover it.
QImage cropToOutput(const QImage &desktop, const QList<OutputInfo> &outputs, int index);

// The output's rectangle in the units of its windows: its logical one, but
// where the picture shows the outputs' rectangles one pixel per unit on an
// output of a higher ratio (GNOME's layout in device pixels), that size
// divided by the ratio. Empty for an index out of range.
QRectF outputRect(const QImage &desktop, const QList<OutputInfo> &outputs, int index);

} // namespace ombrix::screenshot
