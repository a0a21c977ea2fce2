#pragma once
// Shared by the merge's fuzz targets: each input is written to a private
// folder and appended to a fresh merge document, as the app does with a file
// from the user's list. Every input must end in a page or a merge error.
#include "pdf_merge/merge_pipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ombrix::fuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Workspace {
    int argc = 1;
    char name[16] = "fuzz_pdf_merge";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv}; // image plugins are found through it
    QTemporaryDir dir;
};

inline Workspace &workspace()
{
    static Workspace w;
    return w;
}

// Appends `data` as the file `name` (whose extension picks nothing: the call
// does), writes the document and reads the output back.
template <typename Append>
void appendAndWrite(const uint8_t *data, size_t size, const char *name, Append append)
{
    Workspace &w = workspace();
    check(w.dir.isValid());
    const QString input = w.dir.filePath(QString::fromLatin1(name));
    const QString output = w.dir.filePath(QStringLiteral("out.pdf"));
    {
        QFile f(input);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    int pages = -1;
    try {
        pdf_merge::MergeDocument document;
        append(document, input);
        pages = document.pageCount();
        check(pages >= 1);
        document.writeTo(output);
    } catch (const pdf_merge::MergeError &e) {
        check(!e.message().isEmpty());
        return;
    } catch (const std::exception &) {
        return; // the library's own description, shown as the failure text
    }
    // What was written opens again with the same pages.
    QPDF back;
    back.setSuppressWarnings(true);
    back.processFile(QFile::encodeName(output).constData());
    check(int(QPDFPageDocumentHelper(back).getAllPages().size()) == pages);
}

} // namespace ombrix::fuzz
