#include "output_choice.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ombrix::screenshot {

QList<OutputInfo> currentOutputs()
{
    QList<OutputInfo> out;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        out.append({primary->geometry(), primary->devicePixelRatio(), primary->name()});
    for (QScreen *s : QGuiApplication::screens())
        if (s != primary)
            out.append({s->geometry(), s->devicePixelRatio(), s->name()});
    return out;
}

int chooseOutput(const QList<OutputInfo> &outputs, const QString &activeName, std::optional<QPoint> pointer,
                 std::optional<QPoint> focusedWindowCentre)
{
    if (outputs.isEmpty())
        return -1;
    if (!activeName.isEmpty())
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i].name == activeName)
                return i;
    for (const auto &p : {pointer, focusedWindowCentre}) {
        if (!p)
            continue;
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i].logical.contains(*p))
                return i;
    }
    return 0;
}

QSize nativeSize(const OutputInfo &output)
{
    const double r = output.pixelRatio > 0 ? output.pixelRatio : 1;
    return QSize(int(std::lround(output.logical.width() * r)), int(std::lround(output.logical.height() * r)));
}

namespace {

// The picture's pixels per unit of the outputs' rectangles; nothing when
// there is no such picture or output.
std::optional<QSizeF> pictureScale(const QImage &desktop, const QList<OutputInfo> &outputs)
{
    QRect all;
    for (const OutputInfo &o : outputs)
        all = all.united(o.logical);
    if (desktop.isNull() || all.isEmpty())
        return std::nullopt;
    return QSizeF(double(desktop.width()) / all.width(), double(desktop.height()) / all.height());
}

// GNOME in its default layout gives the outputs (through xdg-output) in
// device pixels, while the windows on a scale-2 output measure half of
// that: its picture has one pixel per unit of those rectangles.
bool layoutInDevicePixels(QSizeF scale, double ratio)
{
    return ratio > 1 + 1e-6 && std::abs(scale.width() - 1) < 0.01 && std::abs(scale.height() - 1) < 0.01;
}

double ratioOf(const OutputInfo &o) { return o.pixelRatio > 0 ? o.pixelRatio : 1; }

} // namespace

QRectF outputRect(const QImage &desktop, const QList<OutputInfo> &outputs, int index)
{
    if (index < 0 || index >= outputs.size())
        return {};
    const QRectF rect(outputs[index].logical);
    const auto scale = pictureScale(desktop, outputs);
    const double ratio = ratioOf(outputs[index]);
    if (!scale || !layoutInDevicePixels(*scale, ratio))
        return rect;
    return QRectF(rect.topLeft(), rect.size() / ratio);
}

QImage cropToOutput(const QImage &desktop, const QList<OutputInfo> &outputs, int index)
{
    if (desktop.isNull() || index < 0 || index >= outputs.size())
        return QImage();
    QRect all;
    for (const OutputInfo &o : outputs)
        all = all.united(o.logical);
    if (all.isEmpty())
        return QImage();
    // Some portals shoot one output only (the one they consider current):
    // a picture of exactly this output's size is this output.
    const QSize own = nativeSize(outputs[index]);
    if (outputs.size() > 1 && desktop.size() == own && all.size() != outputs[index].logical.size())
        return desktop.convertToFormat(QImage::Format_ARGB32);
    const double sx = double(desktop.width()) / all.width();
    const double sy = double(desktop.height()) / all.height();
    const QRect l = outputs[index].logical.translated(-all.topLeft());
    const QRect cut(int(std::lround(l.x() * sx)), int(std::lround(l.y() * sy)), int(std::lround(l.width() * sx)),
                    int(std::lround(l.height() * sy)));
    if (cut.isEmpty() || !desktop.rect().contains(cut))
        return QImage();
    QImage part = desktop.copy(cut).convertToFormat(QImage::Format_ARGB32);
    // Qt 6.4 on Wayland rounds a fractional output scale up (1.25 and 1.5
    // read as 2): a picture whose scale rounds up to the reported ratio is
    // that output's own pixels and stays as it is.
    const double ratio = ratioOf(outputs[index]);
    if (layoutInDevicePixels(QSizeF(sx, sy), ratio))
        return part;
    if (std::abs(sx - sy) < 0.01 && std::ceil(sx - 1e-6) == std::ceil(ratio - 1e-6) && sx <= ratio + 1e-6)
        return part;
    // Outputs of different scales in one picture: the portal drew it at one
    // scale; bring this output's part to its own pixel count.
    if (part.size() != own)
        part = part.scaled(own, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return part;
}

} // namespace ombrix::screenshot
