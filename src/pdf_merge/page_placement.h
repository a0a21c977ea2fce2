#pragma once
// Where things go on an output page: every source page and every picture is
// fitted into the 24-point margin of an A4 portrait page and centred, drawn
// through what a viewer shows of it (CropBox within MediaBox) and turned the
// way its rotation or EXIF orientation asks.
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

class QPDF;
class QPDFPageObjectHelper;

namespace ombrix::pdf_merge {

inline constexpr double kPageWidth = 595.0;
inline constexpr double kPageHeight = 842.0;
inline constexpr double kFitMargin = 24.0;

// Left, top, right, bottom, measured from the box's top left corner.
struct FitRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Scales content w x h to touch the 24-point margin of box W x H (up or down),
// keeping its aspect ratio, and centres it.
FitRect _fitRect(double w, double h, double boxWidth, double boxHeight);

// Clips `form` (a source page as a form XObject) to what a viewer shows of
// `page` and returns the content that draws it, as `resourceName`, fitted on an
// A4 page. Throws a MergeError naming `fileName` when the page has no size.
std::string fittedPageContent(QPDFPageObjectHelper &page, QPDFObjectHandle form, const std::string &resourceName,
                              const QString &fileName);

// The content that draws an image XObject of w x h stored pixels, as
// `resourceName`, fitted on an A4 page and turned upright by its EXIF orientation.
std::string fittedImageContent(int width, int height, int orientation, const std::string &resourceName);

// A new A4 page of `pdf` drawing `xobject` under `resourceName` with `content`.
QPDFObjectHandle newA4Page(QPDF &pdf, const std::string &resourceName, QPDFObjectHandle xobject,
                           const std::string &content);

} // namespace ombrix::pdf_merge
