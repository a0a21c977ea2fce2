#pragma once
// Assembles PDFs and images into one PDF of A4 portrait pages: Word documents
// converted first, then every file appended in list order and the whole written
// at once. Pure logic: no Qt Quick, safe to run on a worker thread (one
// pipeline per thread).
#include "image_embedding.h"
#include "merge_document.h"
#include "merge_error.h"
#include "page_placement.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ombrix::pdf_merge {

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

// Appends `files` (Word documents already converted) to `document` in list
// order, pictures prepared on up to `workers` threads meanwhile; `appended`
// runs after each file. Throws at the first file that fails.
void appendInOrder(MergeDocument &document, const QStringList &files, int workers,
                   const std::function<void()> &appended = {});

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
