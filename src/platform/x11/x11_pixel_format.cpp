/*
 * Converts rows of server pixels to 0xAARRGGBB words. The format checks come first: channel tables
 * are built from the masks, and the arithmetic relies on masks that isSupported accepts. The
 * constructor works out a shift, a width and, for narrow channels, a lookup table, so that each
 * pixel then costs a few shifts and lookups.
 */
#include "x11/x11_pixel_format.h"

namespace ombrix::platform {

namespace {

bool contiguous(std::uint32_t mask)
{
    // Zero must leave here, since the loop below would never find a set bit.
    if (!mask)
        return false;
    while (!(mask & 1))
        mask >>= 1;
    // A solid run of ones plus one shares no bit with it: 0xF800 shifts to 0x1F, and 0x1F & 0x20
    // is 0. Mask 0xA shifts to 5, and 5 & 6 is 4, so it fails.
    return (mask & (mask + 1)) == 0;
}

int bitCount(std::uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

} // namespace

bool isSupported(const XPixelFormat &f)
{
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32)
        return false;
    if (f.scanlinePad != 8 && f.scanlinePad != 16 && f.scanlinePad != 32)
        return false;
    // Computed in 64 bits because shifting a 32-bit value by 32 is undefined.
    const std::uint64_t limit = (std::uint64_t(1) << f.bitsPerPixel) - 1;
    for (std::uint32_t m : {f.redMask, f.greenMask, f.blueMask})
        if (!contiguous(m) || m > limit || bitCount(m) > 16)
            return false;
    return !(f.redMask & f.greenMask) && !(f.redMask & f.blueMask) && !(f.greenMask & f.blueMask);
}

bool isDirectBgrx(const XPixelFormat &f)
{
    return f.bitsPerPixel == 32 && !f.msbFirst && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
           f.blueMask == 0xFF;
}

std::size_t rowStride(const XPixelFormat &f, int width)
{
    const std::size_t bits = std::size_t(width) * std::size_t(f.bitsPerPixel);
    const std::size_t pad = std::size_t(f.scanlinePad > 0 ? f.scanlinePad : 8);
    // Rounds up to whole pad units: 3 pixels of 24 bits are 72 bits, padded to 96 with a 32-bit
    // pad, so 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

PixelConverter::Channel PixelConverter::channelFor(std::uint32_t mask)
{
    Channel c;
    if (!mask)
        return c;
    while (!((mask >> c.shift) & 1))
        ++c.shift;
    c.bits = bitCount(mask);
    if (c.bits > 10)
        return c; // wide channels are narrowed by shifting, no table
    const std::uint32_t max = (1u << c.bits) - 1;
    for (std::uint32_t v = 0; v <= max; ++v) {
        if (c.bits >= 8) {
            c.table[v] = std::uint8_t(v >> (c.bits - 8));
        } else {
            // Repeat the bits: 5-bit 31 -> 255, 5-bit 16 -> 132.
            std::uint32_t out = 0;
            int filled = 0;
            // 5-bit 16 is doubled to 10 bits, 528, and the final shift by 2 leaves 132.
            while (filled < 8) {
                out = (out << c.bits) | v;
                filled += c.bits;
            }
            c.table[v] = std::uint8_t(out >> (filled - 8));
        }
    }
    return c;
}

PixelConverter::PixelConverter(const XPixelFormat &format)
    : m_format(format), m_red(channelFor(format.redMask)), m_green(channelFor(format.greenMask)),
      m_blue(channelFor(format.blueMask))
{
}

std::uint8_t PixelConverter::widen(const Channel &c, std::uint32_t pixel) const
{
    if (!c.bits)
        return 0;
    // For RGB565 red, 0xF800 >> 11 is 31, which the table turns into 255.
    const std::uint32_t v = (pixel >> c.shift) & ((c.bits >= 32 ? 0 : (1u << c.bits)) - 1);
    return c.bits <= 10 ? c.table[v] : std::uint8_t(v >> (c.bits - 8));
}

std::uint32_t PixelConverter::convertPixel(std::uint32_t pixel) const
{
    return 0xFF000000u | (std::uint32_t(widen(m_red, pixel)) << 16) | (std::uint32_t(widen(m_green, pixel)) << 8) |
           widen(m_blue, pixel);
}

void PixelConverter::convertRow(const std::uint8_t *src, int width, std::uint32_t *dst) const
{
    const int bytes = m_format.bitsPerPixel / 8;
    const bool msb = m_format.msbFirst;
    // Pixels are put together byte by byte, so src needs no alignment and the host's byte order
    // does not matter. Row padding is not read; the caller steps by rowStride.
    for (int x = 0; x < width; ++x, src += bytes) {
        std::uint32_t p = 0;
        if (msb) {
            for (int i = 0; i < bytes; ++i)
                p = (p << 8) | src[i];
        } else {
            for (int i = bytes - 1; i >= 0; --i)
                p = (p << 8) | src[i];
        }
        dst[x] = convertPixel(p);
    }
}

} // namespace ombrix::platform
