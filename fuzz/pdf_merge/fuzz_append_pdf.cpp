// Arbitrary bytes as a PDF in the merge list: parsed, form fields and
// annotations flattened, each page placed on A4, the whole written out.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ombrix::fuzz::appendAndWrite(data, size, "input.pdf", [](ombrix::pdf_merge::MergeDocument &d, const QString &p) {
        d._appendPdfFile(p);
        // A second time from the same file: the document holds two sources.
        d._appendPdfFile(p);
    });
    return 0;
}
