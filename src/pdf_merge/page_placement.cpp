#include "page_placement.h"

#include "merge_error.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ombrix::pdf_merge {

FitRect _fitRect(double w, double h, double boxWidth, double boxHeight)
{
    const double s = std::min((boxWidth - 2 * kFitMargin) / w, (boxHeight - 2 * kFitMargin) / h);
    FitRect r;
    r.left = (boxWidth - w * s) / 2;
    r.top = (boxHeight - h * s) / 2;
    r.right = r.left + w * s;
    r.bottom = r.top + h * s;
    return r;
}

namespace {

std::string number(double v)
{
    // Six decimals keep a scaled page within a thousandth of a point; trailing zeros trimmed.
    QByteArray text = QByteArray::number(std::abs(v) < 5e-7 ? 0.0 : v, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text.toStdString();
}

// `cm` operands that map the unit square, or a box (llx, lly, w, h), onto the
// fitted rectangle of an A4 page (whose y axis points up).
std::string placement(double scaleX, double scaleY, double offsetX, double offsetY)
{
    return number(scaleX) + " 0 0 " + number(scaleY) + " " + number(offsetX) + " " + number(offsetY) + " cm";
}

// `cm` operands that draw an image XObject's unit square into the fitted
// rectangle, turned or mirrored the way its EXIF orientation asks.
std::string orientedPlacement(const FitRect &r, int orientation)
{
    // Where a stored pixel at (sx, sy), as fractions from the stored top left,
    // shows in the upright picture.
    auto upright = [orientation](double sx, double sy) -> std::pair<double, double> {
        switch (orientation) {
        case 2: return {1 - sx, sy};
        case 3: return {1 - sx, 1 - sy};
        case 4: return {sx, 1 - sy};
        case 5: return {sy, sx};
        case 6: return {1 - sy, sx};
        case 7: return {1 - sy, 1 - sx};
        case 8: return {sy, 1 - sx};
        default: return {sx, sy};
        }
    };
    // Image space runs u to the right and v upwards: (u, v) is the stored (u, 1 - v).
    auto onPage = [&](double u, double v) {
        const auto [x, y] = upright(u, 1 - v);
        return std::pair<double, double>(r.left + x * r.width(), kPageHeight - (r.top + y * r.height()));
    };
    const auto [e, f] = onPage(0, 0);
    const auto [ux, uy] = onPage(1, 0);
    const auto [vx, vy] = onPage(0, 1);
    return number(ux - e) + " " + number(uy - f) + " " + number(vx - e) + " " + number(vy - f) + " " + number(e) + " "
        + number(f) + " cm";
}

// What a viewer shows of a page: its CropBox (else MediaBox) within the MediaBox.
QPDFObjectHandle::Rectangle visibleBox(QPDFPageObjectHelper &page)
{
    auto normalised = [](QPDFObjectHandle box) {
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                           std::max(r.lly, r.ury));
    };
    const QPDFObjectHandle::Rectangle media = normalised(page.getMediaBox());
    const QPDFObjectHandle::Rectangle crop = normalised(page.getCropBox());
    const QPDFObjectHandle::Rectangle both(std::max(media.llx, crop.llx), std::max(media.lly, crop.lly),
                                           std::min(media.urx, crop.urx), std::min(media.ury, crop.ury));
    return both.urx > both.llx && both.ury > both.lly ? both : media;
}

} // namespace

QPDFObjectHandle newA4Page(QPDF &pdf, const std::string &resourceName, QPDFObjectHandle xobject,
                           const std::string &content)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, kPageWidth, kPageHeight)));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey(resourceName, xobject);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    return pdf.makeIndirectObject(page);
}

std::string fittedPageContent(QPDFPageObjectHelper &page, QPDFObjectHandle form, const std::string &resourceName,
                              const QString &fileName)
{
    // Fitted and clipped to what a viewer shows, not to the smaller TrimBox
    // qpdf gives the form. The matrix only turns: the placement below
    // moves whatever box it is given into place.
    const QPDFObjectHandle::Rectangle bbox = visibleBox(page);
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(bbox));
    QPDFMatrix matrix; // identity unless the page is rotated or scaled
    if (form.getDict().getKey("/Matrix").isMatrix())
        matrix = QPDFMatrix(form.getDict().getKey("/Matrix").getArrayAsMatrix());
    const QPDFObjectHandle::Rectangle shown = matrix.transformRectangle(bbox);
    const double w = shown.urx - shown.llx, h = shown.ury - shown.lly;
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h))
        throw MergeError(fileName + QStringLiteral(" has a page without a size."));

    const FitRect r = _fitRect(w, h, kPageWidth, kPageHeight);
    const double s = r.width() / w;
    return "q\n" + placement(s, s, r.left - s * shown.llx, (kPageHeight - r.bottom) - s * shown.lly) + "\n"
        + resourceName + " Do\nQ\n";
}

std::string fittedImageContent(int width, int height, int orientation, const std::string &resourceName)
{
    // Orientations 5 to 8 swap the picture's sides.
    const int w = orientation >= 5 ? height : width;
    const int h = orientation >= 5 ? width : height;
    const FitRect r = _fitRect(w, h, kPageWidth, kPageHeight);
    return "q\n" + orientedPlacement(r, orientation) + "\n" + resourceName + " Do\nQ\n";
}

} // namespace ombrix::pdf_merge
