// Arbitrary bytes as a picture in the merge list (PNG or JPEG, told apart by
// content): decoded, checked against the size cap, embedded, written out.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ombrix::fuzz::appendAndWrite(data, size, "input.png", [](ombrix::pdf_merge::MergeDocument &d, const QString &p) {
        d._appendImageFile(p);
    });
    return 0;
}
