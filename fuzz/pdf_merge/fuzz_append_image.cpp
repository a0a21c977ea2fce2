// Arbitrary bytes as a picture in the merge list (PNG or JPEG, told apart by
// content): checked, decoded where it is not a JPEG, checked against the size
// cap, embedded, written out. A JPEG is only checked from its markers, so one
// the merge takes must also decode: libjpeg (through Qt, scaled to an eighth)
// is the judge of what a viewer shows.
#include "fuzz_target.h"
#include "pdf_merge/jpeg_stream.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

void checkDecodes(const uint8_t *data, size_t size)
{
    if (!ombrix::pdf_merge::looksLikeJpeg(reinterpret_cast<const char *>(data), qsizetype(size)))
        return;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAllocationLimit(0);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(QSize(std::max(1, full.width() / 8), std::max(1, full.height() / 8)));
    ombrix::fuzz::check(!reader.read().isNull());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ombrix::fuzz::appendAndWrite(data, size, "input.png", [&](ombrix::pdf_merge::MergeDocument &d, const QString &p) {
        d._appendImageFile(p);
        checkDecodes(data, size); // reached only when the merge took the picture
    });
    return 0;
}
