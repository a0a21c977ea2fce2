#pragma once
// The merged PDF being built: one A4 page per source page or picture, in the
// order they are appended, and its writing to disk in one piece at the end.
// Pure logic: no Qt Quick, safe to run on a worker thread (one per thread).
#include "merge_error.h"

#include <QString>

#include <memory>
#include <vector>

class QPDF;

namespace ombrix::pdf_merge {

struct PreparedImage;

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
    // The same from a picture prepared beforehand (possibly on another thread).
    void appendImage(PreparedImage &&image);

    int pageCount() const;

    // Writes beside `path` first and renames over it only when complete, so a
    // failure leaves whatever was at `path` untouched.
    void writeTo(const QString &path);

private:
    struct Source;
    std::unique_ptr<QPDF> m_pdf;
    std::vector<std::unique_ptr<Source>> m_sources;
};

} // namespace ombrix::pdf_merge
