#pragma once
// Turning the X server's pixels (any TrueColor layout: 16-bit RGB565, 24-bit,
// 30-bit RGB101010 in 32-bit words, either byte order) into the 8-bit
// blue-green-red-alpha words the capture works in. Pure functions, so they
// are tested with made-up pixel rows.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrix::platform {

struct XPixelFormat {
    int bitsPerPixel = 32;   // 16, 24 or 32
    int scanlinePad = 32;    // each row is padded to a multiple of this many bits
    bool msbFirst = false;   // the server's image byte order
    std::uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

// True when the layout can be read: 16, 24 or 32 bits per pixel and three
// non-empty contiguous masks that fit in the pixel.
bool isSupported(const XPixelFormat &format);

// 32 bits per pixel with 8-bit red, green and blue in the low three bytes of
// each little-endian word: rows copy as they are (only the pad byte changes).
bool isDirectBgrx(const XPixelFormat &format);

// Bytes in one row of `width` pixels, padding included.
std::size_t rowStride(const XPixelFormat &format, int width);

// A precomputed converter for one format: each channel widened or narrowed to
// 8 bits (a narrow channel's bits repeated, so full scale stays full scale),
// alpha always 255.
class PixelConverter {
public:
    explicit PixelConverter(const XPixelFormat &format);
    // Writes `width` words 0xAARRGGBB (native endianness) from one row.
    void convertRow(const std::uint8_t *src, int width, std::uint32_t *dst) const;
    std::uint32_t convertPixel(std::uint32_t pixel) const;

private:
    struct Channel {
        int shift = 0;
        int bits = 0;
        std::array<std::uint8_t, 1024> table{}; // for channels up to 10 bits
    };
    static Channel channelFor(std::uint32_t mask);
    std::uint8_t widen(const Channel &c, std::uint32_t pixel) const;

    XPixelFormat m_format;
    Channel m_red, m_green, m_blue;
};

} // namespace ombrix::platform
