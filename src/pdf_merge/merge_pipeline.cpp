/*
 * Turns a mixed list of Word documents, PDFs and pictures into one PDF. mergeReportingFailure
 * wraps _mergeTo, which has _prepareFiles swap Word documents for converted PDFs, lets
 * appendInOrder add every file to a MergeDocument, and writes that document last. The steps signal
 * failure by throwing, and mergeReportingFailure turns the exception into text. List order is kept
 * throughout, because converted files and prepared pictures are matched to their sources by
 * position.
 */
#include "merge_pipeline.h"

#include "file_list.h"
#include "image_preparation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace ombrix::pdf_merge {

QString convertedFilePath(const QString &folder, const QString &source)
{
    // The time stamp keeps apart documents that share a file name but come from different folders.
    const qint64 micros = qint64(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return folder + u'/' + QString::number(micros) + u'_' + _fileNameOf(source) + QStringLiteral(".pdf");
}

QString createMergeTempFolder()
{
    namespace fs = std::filesystem;
    const QString base = QDir::tempPath();
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    std::error_code error;
    // A failure here is not checked, because create_directory below then fails as well and reports
    // it.
    fs::create_directories(fs::path(QFile::encodeName(base).toStdString()), error);
    // Each attempt moves the number on by one millisecond without waiting, so up to 100
    // neighbouring names are tried.
    for (int attempt = 0; attempt < 100; ++attempt, ++ms) {
        const QString folder = base + QStringLiteral("/ombrix_pdf_merge_") + QString::number(ms);
        const fs::path native(QFile::encodeName(folder).toStdString());
        // A folder that already exists may not be ours: take a fresh name instead.
        if (fs::create_directory(native, error)) {
            // Replaces whatever permissions the folder was created with, leaving access to its
            // owner alone. If that fails the folder is not used.
            fs::permissions(native, fs::perms::owner_all, fs::perm_options::replace, error);
            if (error)
                throw std::runtime_error(QStringLiteral("Cannot protect the temporary folder %1: %2")
                                             .arg(QDir::toNativeSeparators(folder),
                                                  QString::fromStdString(error.message()))
                                             .toStdString());
            return folder;
        }
        // No folder and no error means the name was taken, and the loop goes on. A real error
        // would meet the next name too, so it ends the search.
        if (error)
            throw std::runtime_error(QStringLiteral("Cannot create the temporary folder %1: %2")
                                         .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message()))
                                         .toStdString());
    }
    throw std::runtime_error("Cannot create a temporary folder for the merge.");
}

QStringList WordConverter::convertAll(const QStringList &files, const QString &folder)
{
    QStringList converted;
    for (const QString &file : files)
        converted << _convertWordToPdf(file, folder);
    return converted;
}

QStringList _prepareFiles(const QStringList &files, WordConverter &converter, const MergeProgress &progress)
{
    const QString folder = createMergeTempFolder();
    QStringList words;
    for (const QString &file : files) {
        if (isWordExtension(_extensionOf(file)))
            words << file;
    }
    QStringList converted;
    if (!words.isEmpty()) {
        // Calling an empty std::function throws, and the progress callback is optional.
        if (progress)
            progress(QStringLiteral("Converting %1 Word file%2…").arg(words.size()).arg(words.size() == 1 ? "" : "s"));
        converted = converter.convertAll(words, folder);
        // A converter may override convertAll, so its count is checked: the loop below pairs
        // results by position and would read past the end of a short list.
        if (converted.size() != words.size())
            throw std::runtime_error("The Word conversion gave no PDF for some documents.");
    }
    QStringList prepared;
    prepared.reserve(files.size());
    // Counts Word documents alone. For [a.docx, b.png, c.docx] with results [A, C], the list
    // becomes [A, b.png, C].
    qsizetype next = 0;
    for (const QString &file : files)
        prepared << (isWordExtension(_extensionOf(file)) ? converted.at(next++) : file);
    return prepared;
}

void appendInOrder(MergeDocument &document, const QStringList &files, int workers,
                   const std::function<void()> &appended)
{
    // Given the whole list, not just the pictures, so that the index passed to take is the file's
    // place in the list.
    ImagePreparation pictures(files, workers);
    for (int i = 0; i < int(files.size()); ++i) {
        const QString &file = files.at(i);
        const QString extension = _extensionOf(file);
        if (extension == QLatin1String("pdf"))
            document._appendPdfFile(file);
        else if (isImageExtension(extension))
            document.appendImage(pictures.take(i));
        else
            throw MergeError(_fileNameOf(file) + QStringLiteral(" is not supported yet."));
        if (appended)
            appended(); // the running count; the write at the end takes a while for big bundles
    }
}

void _mergeTo(const QStringList &files, const QString &outputPath, WordConverter &converter,
              const MergeProgress &progress)
{
    // Conversion comes first, so a Word document that fails stops the run before any page is
    // assembled.
    const QStringList prepared = _prepareFiles(files, converter, progress);
    MergeDocument document;
    auto assembling = [&] {
        if (!progress)
            return;
        const int pages = document.pageCount();
        progress(QStringLiteral("Assembling %1 page%2…").arg(pages).arg(pages == 1 ? "" : "s"));
    };
    appendInOrder(document, prepared, defaultImageWorkers(), assembling);
    // The output path is first used here, once every file has been appended.
    document.writeTo(outputPath);
}

QString mergeReportingFailure(const QStringList &files, const QString &outputPath, WordConverter &converter,
                              const MergeProgress &progress)
{
    QString description;
    // Runs as the body of a worker thread, where an escaping exception would end the program.
    // MergeError is caught before std::exception because it derives from it and would otherwise
    // never reach its own branch.
    try {
        _mergeTo(files, outputPath, converter, progress);
        return QString();
    } catch (const MergeError &e) {
        description = QStringLiteral("Exception: ") + e.message();
    } catch (const std::exception &e) {
        description = QString::fromStdString(e.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    return failureTextOf(description);
}

QString failureTextOf(const QString &description)
{
    QString text = description;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: ". Only the first occurrence goes and text before it stays:
    // "Word: Exception: no page" becomes "Word: no page".
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace ombrix::pdf_merge
