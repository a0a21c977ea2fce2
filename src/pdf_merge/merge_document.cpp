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

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(_fileNameOf(path), file.errorString()).toStdString());
    return bytes;
}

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
        if (m_buffer.size() + len > kChunk)
            flush();
        if (len >= kChunk)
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
    QByteArray bytes; // the PDF's bytes; the source reads from them until written
    QPDF pdf;
};

MergeDocument::MergeDocument() : m_pdf(std::make_unique<QPDF>())
{
#ifdef __GLIBC__
    // qpdf sets up a fresh zlib state (about 256 KiB) for every stream it
    // writes; with glibc's defaults each one grows and trims the heap again,
    // which made writing 600 pages take 2.6 s instead of 0.2 s. Keeping 16 MiB
    // at the top of the heap ends that churn.
    static std::once_flag padded;
    std::call_once(padded, [] { mallopt(M_TOP_PAD, 16 << 20); });
#endif
    m_pdf->emptyPDF();
}

MergeDocument::~MergeDocument()
{
    // The target refers into its sources: release it first.
    m_pdf.reset();
    m_sources.clear();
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
    source->pdf.processMemoryFile(description.c_str(), source->bytes.constData(), size_t(source->bytes.size()));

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
    const EmbeddedImage image = embedImage(*m_pdf, readWholeFile(path), _fileNameOf(path));
    const std::string content = fittedImageContent(image.width, image.height, image.orientation, "/Im0");
    QPDFPageDocumentHelper(*m_pdf).addPage(
        QPDFPageObjectHelper(newA4Page(*m_pdf, "/Im0", image.xobject, content)), false);
    ++m_imageCount;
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
