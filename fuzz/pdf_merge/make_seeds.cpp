// Writes the merge tests' own fixtures as seed inputs: PDFs (plain, rotated,
// encrypted, a filled form) and pictures of every PNG kind and JPEG flavour.
#include "pdf_merge/fixtures.h"
#include "pdf_merge/form_fixture.h"
#include "pdf_merge/jpeg_fixture.h"
#include "pdf_merge/png_fixture.h"

#include <QCoreApplication>
#include <QDir>

using namespace ombrix::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument names the folder for the PDFs and the second the one for the pictures;
    // with any other count the program ends with 2 before it writes a file.
    if (argc != 3)
        return 2;
    const QDir pdfs(QString::fromLocal8Bit(argv[1])), images(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(pdfs.path());
    QDir().mkpath(images.path());

    writePdf(pdfs.filePath("a4.pdf"), {QSizeF(595, 842)});
    writePdf(pdfs.filePath("mixed.pdf"), {QSizeF(842, 595), QSizeF(612, 792)}, 100, 90);
    // Generated object streams put PDF objects inside compressed streams, which also calls for a
    // cross-reference stream, so a reader takes a different parsing path than for a classic table.
    writePdf(pdfs.filePath("objstreams.pdf"), {QSizeF(300, 300)}, 7, 0,
             [](QPDFWriter &w) { w.setObjectStreamMode(qpdf_o_generate); });
    // The six false flags and qpdf_r3p_none withhold each permission, printing included; the final
    // true encrypts the metadata as well.
    writePdf(pdfs.filePath("restricted.pdf"), {QSizeF(595, 842)}, 300, 0, [](QPDFWriter &w) {
        w.setR6EncryptionParameters("", "owner", false, false, false, false, false, false, qpdf_r3p_none, true);
    });
    writeFilledForm(pdfs.filePath("form.pdf"));
    writeFilledForm(pdfs.filePath("form_drawn.pdf"), false);

    int n = 0;
    // File numbers follow the loop order, so a type or depth added in the middle renames the seeds
    // after it. As it stands: grey gives 10 files, grey with alpha 2, RGB 4, RGBA 2 and palette 8,
    // that is 26.
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA,
                     PNG_COLOR_TYPE_PALETTE}) {
        for (int depth : {1, 2, 4, 8, 16}) {
            // PNG allows all five depths for grey, up to 8 bits for a palette, and 8 or 16 for the
            // rest; RGB at depth 4 is skipped, for example.
            const bool allowed = type == PNG_COLOR_TYPE_GRAY || (type == PNG_COLOR_TYPE_PALETTE ? depth <= 8 : depth >= 8);
            if (!allowed)
                continue;
            for (bool trns : {false, true}) {
                // PNG forbids a tRNS chunk in the types that carry an alpha channel, so those get
                // one file per depth instead of two.
                if (trns && (type & PNG_COLOR_MASK_ALPHA))
                    continue;
                writePng(images.filePath(QStringLiteral("kind_%1.png").arg(n++)), 9, 7, {type, depth, trns, n % 3 == 0});
            }
        }
    }
    writeBytes(images.filePath("photo.jpg"), imageBytes(gradientImage(24, 16, false), "jpg", 80));
    writeBytes(images.filePath("grey.jpg"),
               imageBytes(gradientImage(16, 24, false).convertToFormat(QImage::Format_Grayscale8), "jpg", 70));
    // Orientation 6 means a quarter turn clockwise for display: the stored 20 x 12 picture is
    // meant to be seen as 12 x 20.
    writeBytes(images.filePath("phone.jpg"), withExifOrientation(imageBytes(gradientImage(20, 12, false), "jpg", 75), 6, true));
    // The kinds cameras and print shops write: progressive, restart markers, Adobe CMYK.
    const QImage small = gradientImage(40, 24, false);
    writeBytes(images.filePath("progressive.jpg"), jpegBytes(small, {.progressive = true, .quality = 70}));
    writeBytes(images.filePath("restarts.jpg"), jpegBytes(small, {.restartRows = 1, .quality = 70}));
    writeBytes(images.filePath("cmyk.jpg"), jpegBytes(small, {.cmyk = true, .quality = 70}));
    // Designated initializers must keep the order in which the struct declares its fields, so a
    // new option goes in at its declared place.
    writeBytes(images.filePath("grey_progressive_restarts.jpg"),
               jpegBytes(small, {.progressive = true, .restartRows = 1, .grey = true, .quality = 70}));
    return 0;
}
