#include "merge_document.h"

#include "file_list.h"
#include "image_embedding.h"
#include "page_placement.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ombrix::pdf_merge {

namespace {

// Writes straight into the save file so the output never sits in memory twice.
// The file is unbuffered (a failed write then carries the system's reason, such
// as a full disk); qpdf's many small writes are gathered here instead.
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile &file) : Pipeline("merged output", nullptr), m_file(file)
    {
        m_buffer.reserve(kChunk);
    }
    void write(unsigned char const *data, size_t len) override
    {
        // A photo's stream goes out as it is, not through the gathering buffer.
        if (m_buffer.size() + len > kChunk || len >= kDirect)
            flush();
        if (len >= kDirect)
            put(reinterpret_cast<const char *>(data), len);
        else
            m_buffer.append(reinterpret_cast<const char *>(data), len);
    }
    void finish() override {} // flushed by the caller, where a failure may be thrown
    void flush()
    {
        put(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    static constexpr size_t kDirect = 64 << 10;
    void put(const char *data, size_t len)
    {
        errno = 0;
        if (len && m_file.write(data, qint64(len)) != qint64(len)) {
            // Qt reports a short write on a full disk as "Unknown error": the
            // system's own reason is what the user needs to see.
            const int reason = errno;
            throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                         .arg(QDir::toNativeSeparators(m_file.fileName()),
                                              reason ? QString::fromLocal8Bit(std::strerror(reason)) : m_file.errorString())
                                         .toStdString());
        }
    }
    QSaveFile &m_file;
    std::string m_buffer;
};

} // namespace

struct MergeDocument::Source {
    std::shared_ptr<Buffer> bytes; // the PDF's bytes; the source reads from them until written
    QPDF pdf;
};

MergeDocument::MergeDocument() : m_pdf(std::make_unique<QPDF>())
{
#ifdef __GLIBC__
    // qpdf sets up a fresh zlib state (about 256 KiB) for every stream it
    // writes and gathers each stream in a fresh buffer before writing it;
    // photos are held in buffers of a megabyte or more. With glibc's defaults
    // the heap grew and trimmed again for every stream (600 pages took 2.6 s to
    // write instead of 0.2 s), and keeping 16 MiB at its top alone also fixed
    // the mapping threshold at 128 KiB: every photo-sized block was then
    // mapped, faulted in page by page and unmapped again. Blocks up to 32 MiB
    // now come from the heap and are reused, and nothing is trimmed while a
    // merge runs; the destructor hands the memory back. The same for any order
    // of inputs.
    static std::once_flag tuned;
    std::call_once(tuned, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
    });
#endif
    m_pdf->emptyPDF();
}

MergeDocument::~MergeDocument()
{
    // The target refers into its sources: release it first.
    m_pdf.reset();
    m_sources.clear();
#ifdef __GLIBC__
    malloc_trim(0); // what the merge took goes back, as it would with trimming on
#endif
}

int MergeDocument::pageCount() const
{
    return int(QPDFPageDocumentHelper(*m_pdf).getAllPages().size());
}

void MergeDocument::_appendPdfFile(const QString &path)
{
    const QString name = _fileNameOf(path);
    auto source = std::make_unique<Source>();
    source->bytes = readWholeFile(path);
    source->pdf.setSuppressWarnings(true);
    const std::string description = name.toStdString();
    source->pdf.processMemoryFile(description.c_str(), reinterpret_cast<const char *>(source->bytes->getBuffer()),
                                  source->bytes->getSize());

    // A page holds what prints: form fields get their appearances and every
    // printable annotation (field values, stamps, ink, ticks) is drawn into the
    // page's content. Hidden and screen-only annotations stay out, as on paper;
    // links have no appearance and are dropped.
    QPDFAcroFormDocumentHelper forms(source->pdf);
    if (forms.getNeedAppearances()) {
        forms.generateAppearancesIfNeeded();
        // qpdf draws a field's value through a filter applied when its own
        // document is written; pages are copied into another document, so the
        // drawing is made part of the appearance's data here.
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(source->pdf).getAllPages()) {
            for (QPDFAnnotationObjectHelper &widget : forms.getWidgetAnnotationsForPage(page)) {
                QPDFObjectHandle appearance = widget.getAppearanceStream("/N");
                if (!appearance.isStream())
                    continue;
                std::shared_ptr<Buffer> drawn = appearance.getStreamData(qpdf_dl_generalized);
                appearance.replaceStreamData(
                    std::string(reinterpret_cast<const char *>(drawn->getBuffer()), drawn->getSize()),
                    QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            }
        }
    }
    QPDFPageDocumentHelper(source->pdf).flattenAnnotations(an_print, an_invisible | an_hidden);

    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source->pdf).getAllPages();
    if (pages.empty())
        throw MergeError(name + QStringLiteral(" has no pages."));

    QPDFPageDocumentHelper target(*m_pdf);
    for (QPDFPageObjectHelper &page : pages) {
        // The page as a form XObject; its /Matrix carries the page's rotation.
        QPDFObjectHandle form = page.getFormXObjectForPage(true);
        const std::string content = fittedPageContent(page, form, "/Fx0", name);
        QPDFObjectHandle copied = m_pdf->copyForeignObject(form);
        target.addPage(QPDFPageObjectHelper(newA4Page(*m_pdf, "/Fx0", copied, content)), false);
    }
    m_sources.push_back(std::move(source));
}

void MergeDocument::_appendImageFile(const QString &path)
{
    appendImage(prepareImage(path));
}

void MergeDocument::appendImage(PreparedImage &&image)
{
    const std::string content =
        fittedImageContent(image.image.width, image.image.height, image.orientation, "/Im0");
    QPDFObjectHandle xobject = imageXObject(*m_pdf, std::move(image));
    QPDFPageDocumentHelper(*m_pdf).addPage(QPDFPageObjectHelper(newA4Page(*m_pdf, "/Im0", xobject, content)), false);
}

void MergeDocument::writeTo(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
    SaveFilePipeline pipeline(file);
    QPDFWriter writer(*m_pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setMinimumPDFVersion("1.7");
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    pipeline.flush();
    errno = 0;
    if (!file.commit()) {
        const int reason = errno;
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(path),
                                          reason ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString())
                                     .toStdString());
    }
}

} // namespace ombrix::pdf_merge
