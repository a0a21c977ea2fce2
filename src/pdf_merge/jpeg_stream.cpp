#include "jpeg_stream.h"

#include <algorithm>
#include <cstring>

namespace ombrix::pdf_merge {

int exifOrientation(const unsigned char *t, qsizetype n)
{
    if (n < 8)
        return 1;
    bool big = false;
    if (t[0] == 'M' && t[1] == 'M')
        big = true;
    else if (!(t[0] == 'I' && t[1] == 'I'))
        return 1;
    auto u16 = [&](qint64 at) -> quint32 { return big ? (t[at] << 8) | t[at + 1] : t[at] | (t[at + 1] << 8); };
    auto u32 = [&](qint64 at) -> quint32 {
        return big ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16);
    };
    if (u16(2) != 42)
        return 1;
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > n)
        return 1;
    const quint32 count = u16(ifd);
    for (quint32 k = 0; k < count; ++k) {
        const qint64 entry = ifd + 2 + 12 * qint64(k);
        if (entry + 12 > n)
            return 1;
        if (u16(entry) != 0x0112)
            continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) // one SHORT
            return 1;
        const quint32 value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

bool looksLikeJpeg(const char *data, qsizetype size)
{
    return size >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

namespace {

struct Component {
    int id = 0, h = 0, v = 0, quantTable = 0;
};

enum class Table : unsigned char { Undefined, Good, Bad };

// The walk keeps what later segments are checked against, as libjpeg does.
struct Walk {
    bool frameSeen = false, scanSeen = false, arithmetic = false;
    bool moreScans = false; // after the first: progressive, or it left components out
    bool quantDefined[4] = {};
    Table dcTables[4] = {}, acTables[4] = {};
    Component components[4];
    int componentCount = 0;
};

bool frameHeader(Walk &w, unsigned char marker, const unsigned char *s, int content, JpegInfo &info)
{
    if (w.frameSeen || content < 6) // a second frame: libjpeg stops
        return false;
    w.frameSeen = true;
    info.bits = s[0];
    info.height = (s[1] << 8) | s[2];
    info.width = (s[3] << 8) | s[4];
    info.components = s[5];
    info.progressive = marker == 0xC2 || marker == 0xCA;
    w.arithmetic = marker >= 0xC9;
    // Height 0 means a DNL marker gives it later, which decoders do not take;
    // libjpeg's largest side is 65500.
    if (info.bits != 8 || info.width <= 0 || info.height <= 0 || info.width > 65500 || info.height > 65500
        || (info.components != 1 && info.components != 3 && info.components != 4)
        || content != 6 + 3 * info.components)
        return false;
    w.componentCount = info.components;
    for (int c = 0; c < info.components; ++c) {
        const unsigned char *e = s + 6 + 3 * c;
        Component &k = w.components[c];
        k.id = e[0];
        k.h = e[1] >> 4;
        k.v = e[1] & 0x0F;
        k.quantTable = e[2];
        if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4)
            return false;
    }
    // libjpeg upsamples a component only by whole factors of the largest one.
    int maxH = 1, maxV = 1;
    for (int c = 0; c < info.components; ++c) {
        maxH = std::max(maxH, w.components[c].h);
        maxV = std::max(maxV, w.components[c].v);
    }
    for (int c = 0; c < info.components; ++c) {
        if (maxH % w.components[c].h != 0 || maxV % w.components[c].v != 0)
            return false;
    }
    return true;
}

// Arithmetic conditioning: pairs of a table index (DC 0-15, AC 16-31) and a
// value, a DC table's lower bound not above its upper one.
bool conditioning(const unsigned char *s, int content)
{
    if (content % 2 != 0)
        return false;
    for (int at = 0; at < content; at += 2) {
        const int index = s[at], value = s[at + 1];
        if (index >= 32 || (index < 16 && (value & 0x0F) > (value >> 4)))
            return false;
    }
    return true;
}

// Each table: its index (0-3) and precision, then 64 one- or two-byte values,
// whole: libjpeg reads all 64 and refuses a segment they overrun.
bool quantTables(Walk &w, const unsigned char *s, int content)
{
    int at = 0;
    while (at < content) {
        const int index = s[at] & 0x0F;
        const bool wide = (s[at] >> 4) != 0;
        if (index > 3)
            return false;
        w.quantDefined[index] = true;
        at += 1 + (wide ? 128 : 64);
    }
    return at == content;
}

// A table of code lengths and values decodes only when its codes fit their
// lengths (none of them all ones) and a DC table's values stay within 0-15.
Table huffmanTable(bool dc, const unsigned char *counts, const unsigned char *values, int total)
{
    int last = 16;
    while (last > 0 && counts[last - 1] == 0)
        --last;
    qint64 code = 0;
    for (int length = 1; length <= last; ++length) {
        code += counts[length - 1];
        if (code >= (qint64(1) << length))
            return Table::Bad;
        code <<= 1;
    }
    if (dc) {
        for (int k = 0; k < total; ++k) {
            if (values[k] > 15)
                return Table::Bad;
        }
    }
    return Table::Good;
}

bool huffmanTables(Walk &w, const unsigned char *s, int content)
{
    int at = 0;
    while (at < content) {
        if (content - at <= 16)
            return false;
        const unsigned char index = s[at];
        const unsigned char *counts = s + at + 1;
        int total = 0;
        for (int k = 0; k < 16; ++k)
            total += counts[k];
        at += 17;
        if (total > 256 || total > content - at)
            return false;
        const bool ac = index & 0x10;
        const int slot = index & ~0x10;
        if (slot > 3)
            return false;
        (ac ? w.acTables : w.dcTables)[slot] = huffmanTable(!ac, counts, s + at, total);
        at += total;
    }
    return true;
}

// A Huffman table a scan uses: bad ones stop libjpeg; missing ones 0 and 1 of
// a sequential frame are the standard tables (as in motion JPEG), a
// progressive frame has no such fallback.
bool usable(const Table *tables, int index, bool progressive)
{
    return index <= 3 && (tables[index] == Table::Good || (tables[index] == Table::Undefined && index <= 1 && !progressive));
}

bool scanHeader(Walk &w, const unsigned char *s, int content, const JpegInfo &info)
{
    if (!w.frameSeen || content < 1)
        return false;
    const int count = s[0];
    if (count < 1 || count > 4 || content != 4 + 2 * count)
        return false;
    const int ss = s[1 + 2 * count], se = s[2 + 2 * count], ah = s[3 + 2 * count] >> 4, al = s[3 + 2 * count] & 0x0F;
    const bool dcBand = ss == 0;
    if (info.progressive) {
        // What libjpeg checks of a progressive scan before it decodes one.
        if ((dcBand && se != 0) || (!dcBand && (se < ss || se > 63 || count != 1)) || (ah != 0 && al != ah - 1)
            || al > 13)
            return false;
    }
    int blocks = 0;
    int previous = -1;
    for (int c = 0; c < count; ++c) {
        const int id = s[1 + 2 * c], dc = s[2 + 2 * c] >> 4, ac = s[2 + 2 * c] & 0x0F;
        // In the frame's order, each once: libjpeg looks for a scan's
        // component only after the one before it.
        const Component *k = nullptr;
        for (int f = previous + 1; f < w.componentCount && !k; ++f) {
            if (w.components[f].id == id) {
                k = &w.components[f];
                previous = f;
            }
        }
        if (!k || k->quantTable > 3 || !w.quantDefined[k->quantTable])
            return false;
        if (!w.arithmetic) {
            const bool needsDc = info.progressive ? dcBand && ah == 0 : true;
            const bool needsAc = info.progressive ? !dcBand : true;
            if ((needsDc && !usable(w.dcTables, dc, info.progressive))
                || (needsAc && !usable(w.acTables, ac, info.progressive)))
                return false;
        }
        blocks += k->h * k->v;
    }
    return count == 1 || blocks <= 10; // more blocks to a unit than decoders hold
}

// From just past a scan header to the marker that ends the scan's compressed
// data: 0xFF 0x00 is a stuffed 0xFF and restart markers belong to the data.
// Returns the marker's position (its 0xFF), or n when the data runs out.
qsizetype endOfScan(const unsigned char *p, qsizetype n, qsizetype i)
{
    while (i < n) {
        const void *ff = std::memchr(p + i, 0xFF, size_t(n - i));
        if (!ff)
            return n;
        const qsizetype at = static_cast<const unsigned char *>(ff) - p;
        qsizetype next = at + 1;
        while (next < n && p[next] == 0xFF) // fill bytes
            ++next;
        if (next >= n)
            return n;
        const unsigned char m = p[next];
        if (m != 0x00 && !(m >= 0xD0 && m <= 0xD7))
            return next - 1;
        i = next + 1;
    }
    return n;
}

} // namespace

JpegCheck checkJpeg(const char *data, qsizetype size, qint64 maxPixels, JpegInfo &info)
{
    Walk w;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const qsizetype n = size;
    if (!looksLikeJpeg(data, size))
        return JpegCheck::Broken;
    qsizetype i = 2;
    for (;;) {
        // Bytes before a marker are skipped, as decoders do (with a warning).
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return JpegCheck::Broken; // no EOI: the file was cut short
        const unsigned char marker = p[i++];
        if (marker == 0x00)
            continue; // a stuffed byte outside a scan: more skipped bytes
        if (marker == 0xD9) // EOI
            return w.scanSeen ? JpegCheck::Ok : JpegCheck::Broken;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length and nothing to check
        if (marker == 0xD8)
            return JpegCheck::Broken; // a second SOI
        // Every other marker starts a segment with its length.
        if (i + 2 > n)
            return JpegCheck::Broken;
        const int length = (p[i] << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return JpegCheck::Broken;
        const unsigned char *s = p + i + 2; // the segment's content
        const int content = length - 2;
        switch (marker) {
        case 0xC0: case 0xC1: case 0xC2: case 0xC9: case 0xCA: // baseline, extended, progressive; Huffman or arithmetic
            // The claimed size first: it is the reason a person can act on.
            if (content >= 5 && qint64((s[3] << 8) | s[4]) * ((s[1] << 8) | s[2]) > maxPixels) {
                info.width = (s[3] << 8) | s[4];
                info.height = (s[1] << 8) | s[2];
                return JpegCheck::TooLarge;
            }
            if (!frameHeader(w, marker, s, content, info))
                return JpegCheck::Broken;
            break;
        case 0xC4:
            if (!huffmanTables(w, s, content))
                return JpegCheck::Broken;
            break;
        case 0xDB:
            if (!quantTables(w, s, content))
                return JpegCheck::Broken;
            break;
        case 0xDD: // restart interval
            if (length != 4)
                return JpegCheck::Broken;
            break;
        case 0xDA:
            if (!scanHeader(w, s, content, info))
                return JpegCheck::Broken;
            // A sequential picture whose first scan holds every component is
            // done with it: libjpeg refuses a second one.
            if (w.scanSeen && !w.moreScans)
                return JpegCheck::Broken;
            if (!w.scanSeen)
                w.moreScans = info.progressive || s[0] < info.components;
            w.scanSeen = true;
            i = endOfScan(p, n, i + length);
            if (i >= n)
                return JpegCheck::Broken;
            continue;
        case 0xCC: // arithmetic conditioning
            if (!conditioning(s, content))
                return JpegCheck::Broken;
            break;
        case 0xDC: // DNL, skipped as decoders do
        case 0xFE: // comment
            break;
        default:
            if (marker >= 0xE0 && marker <= 0xEF) {
                if (marker == 0xEE && content >= 5 && std::memcmp(s, "Adobe", 5) == 0)
                    info.adobe = true;
                // The first EXIF block counts, as in image viewers.
                if (marker == 0xE1 && !info.exifSeen && content >= 6 && std::memcmp(s, "Exif\0\0", 6) == 0) {
                    info.exifSeen = true;
                    info.orientation = exifOrientation(s + 6, content - 6);
                }
                break;
            }
            // Lossless and hierarchical frames, reserved and unknown markers:
            // libjpeg stops at each.
            return JpegCheck::Broken;
        }
        i += length;
    }
}

} // namespace ombrix::pdf_merge
