#pragma once
// Assembles PDFs and images into one PDF of A4 portrait pages. Pure logic: no
// Qt Quick, safe to run on a worker thread (one pipeline per thread).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPDF;

namespace ombrix::pdf_merge {

// A failure raised with one of the merge's own messages (shown to the user as is).
class MergeError : public std::runtime_error {
public:
    explicit MergeError(const QString &message);
    QString message() const;
};

inline constexpr double kPageWidth = 595.0;
inline constexpr double kPageHeight = 842.0;
inline constexpr double kFitMargin = 24.0;

// What a decoded picture may take: above 50-megapixel phone photos, below what
// would exhaust memory (a 16-bit RGBA picture of this size decodes to 480 MB).
inline constexpr qint64 kMaxImagePixels = 60'000'000;
inline constexpr int kMaxDecodedMegabytes = 512;

// Left, top, right, bottom, measured from the box's top left corner.
struct FitRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Scales content w x h to touch the 24-point margin of box W x H (up or down),
// keeping its aspect ratio, and centres it.
FitRect _fitRect(double w, double h, double boxWidth, double boxHeight);

// The document being built, plus the sources it draws from: pages are copied
// lazily, so every source stays alive until the document has been written.
class MergeDocument {
public:
    MergeDocument();
    ~MergeDocument();
    MergeDocument(const MergeDocument &) = delete;
    MergeDocument &operator=(const MergeDocument &) = delete;

    // One A4 page per source page, each page's content kept as vector drawing.
    void _appendPdfFile(const QString &path);
    // One A4 page holding the image; JPEG bytes go in unchanged, anything else
    // the codec reads is stored losslessly with its alpha as a soft mask.
    void _appendImageFile(const QString &path);

    int pageCount() const;

    // Writes beside `path` first and renames over it only when complete, so a
    // failure leaves whatever was at `path` untouched.
    void writeTo(const QString &path);

private:
    struct Source;
    std::unique_ptr<QPDF> m_pdf;
    std::vector<std::unique_ptr<Source>> m_sources;
    int m_imageCount = 0;
};

// Converts one Word document into `folder`; returns the PDF's path or throws.
class WordConverter {
public:
    virtual ~WordConverter() = default;
    virtual QString _convertWordToPdf(const QString &file, const QString &folder) = 0;
    // Every Word document of a run, in order; one PDF path per document or throws
    // naming the first document that failed. One by one unless a converter can do better.
    virtual QStringList convertAll(const QStringList &files, const QString &folder);
};

// Tells the user which step a long run is in ("Converting 2 Word files…").
using MergeProgress = std::function<void(const QString &step)>;

// "<folder>/<microseconds since 1970>_<file name>.pdf"
QString convertedFilePath(const QString &folder, const QString &source);

// Creates "<system temp>/ombrix_pdf_merge_<milliseconds since 1970>", private to the user.
QString createMergeTempFolder();

// The files to assemble, in order, with Word documents replaced by their PDFs.
QStringList _prepareFiles(const QStringList &files, WordConverter &converter, const MergeProgress &progress = {});

// Prepares, assembles and writes `files` to `outputPath`; throws on any failure
// without having touched `outputPath`.
void _mergeTo(const QStringList &files, const QString &outputPath, WordConverter &converter,
              const MergeProgress &progress = {});

// Runs _mergeTo and catches every failure: empty on success, otherwise the text
// the "Merge failed" dialog shows.
QString mergeReportingFailure(const QStringList &files, const QString &outputPath, WordConverter &converter,
                              const MergeProgress &progress = {});

// What the "Merge failed" dialog shows for a failure's description.
QString failureTextOf(const QString &description);

} // namespace ombrix::pdf_merge
