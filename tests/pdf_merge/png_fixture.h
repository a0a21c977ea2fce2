#pragma once
// PNG files of every kind the format allows, written with libpng itself so the
// fixture does not depend on which formats Qt's writer happens to pick.
#include <QByteArray>
#include <QColor>
#include <QString>

#include <png.h>

#include <cstdio>
#include <vector>

namespace ombrix::test {

struct PngKind {
    int colorType = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    bool trns = false;
    bool interlaced = false;
};

// A deterministic, busy pattern: every sample value of the depth shows up.
inline unsigned pngSample(int x, int y, int channel, int depth)
{
    const unsigned v = unsigned(x * 7 + y * 13 + channel * 29 + ((x ^ y) & 3) * 5) * 2654435761u;
    return (v >> 11) & ((1u << depth) - 1);
}

inline int pngChannels(const PngKind &kind)
{
    switch (kind.colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1; // grey, palette index
    }
}

// The sample stored for channel c of pixel (x, y).
inline unsigned pngStored(int x, int y, int c, const PngKind &kind)
{
    const bool alphaChannel = (kind.colorType & PNG_COLOR_MASK_ALPHA) && c == pngChannels(kind) - 1;
    if (alphaChannel && ((x / 3 + y / 2) % 4 == 0))
        return 0; // some fully transparent pixels besides the partial ones
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE && kind.depth == 1)
        return ((x / 2 + y) % 3 == 0) ? 0u : 1u; // ink strokes on a transparent ground
    if (kind.colorType == PNG_COLOR_TYPE_GRAY && kind.depth == 1 && kind.trns)
        return ((x + y / 2) % 3 == 0) ? 0u : 1u;
    return pngSample(x, y, c, kind.depth);
}

inline png_color pngPaletteEntry(int i, int entries)
{
    // Two colours at depth 1: dark ink on white, as a scanned signature.
    return entries == 2 ? png_color{png_byte(i ? 255 : 20), png_byte(i ? 255 : 30), png_byte(i ? 255 : 90)}
                        : png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 91)};
}

inline png_byte pngPaletteAlpha(int i, int entries) { return entries == 2 ? png_byte(i ? 0 : 255) : png_byte((i * 53) & 0xFF); }

// The transparent value of a tRNS chunk for grey and RGB: white for grey (the
// scanned-signature case), the first pixel's colour for RGB.
inline unsigned pngTransparent(int c, const PngKind &kind)
{
    return kind.colorType == PNG_COLOR_TYPE_GRAY ? (1u << kind.depth) - 1 : pngSample(0, 0, c, kind.depth);
}

// What pixel (x, y) means by the PNG rules, as 8-bit non-premultiplied RGBA:
// the oracle a merged page is compared with.
inline QRgb pngMeaning(int x, int y, const PngKind &kind)
{
    const unsigned max = (1u << kind.depth) - 1;
    auto to8 = [&](unsigned v) { return int(kind.depth == 16 ? v >> 8 : (v * 255 + max / 2) / max); };
    unsigned s[4];
    for (int c = 0; c < pngChannels(kind); ++c)
        s[c] = pngStored(x, y, c, kind);
    switch (kind.colorType) {
    case PNG_COLOR_TYPE_GRAY: {
        const bool clear = kind.trns && s[0] == pngTransparent(0, kind);
        return qRgba(to8(s[0]), to8(s[0]), to8(s[0]), clear ? 0 : 255);
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: return qRgba(to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1]));
    case PNG_COLOR_TYPE_RGB: {
        const bool clear = kind.trns && s[0] == pngTransparent(0, kind) && s[1] == pngTransparent(1, kind)
            && s[2] == pngTransparent(2, kind);
        return qRgba(to8(s[0]), to8(s[1]), to8(s[2]), clear ? 0 : 255);
    }
    case PNG_COLOR_TYPE_RGBA: return qRgba(to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3]));
    default: {
        const int entries = 1 << kind.depth;
        const png_color c = pngPaletteEntry(int(s[0]), entries);
        return qRgba(c.red, c.green, c.blue, kind.trns ? pngPaletteAlpha(int(s[0]), entries) : 255);
    }
    }
}

inline bool writePng(const QString &path, int width, int height, const PngKind &kind)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.depth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        const int entries = 1 << kind.depth;
        std::vector<png_color> palette(static_cast<size_t>(entries));
        std::vector<png_byte> alpha(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i) {
            palette[size_t(i)] = pngPaletteEntry(i, entries);
            alpha[size_t(i)] = pngPaletteAlpha(i, entries);
        }
        png_set_PLTE(png, info, palette.data(), entries);
        if (kind.trns)
            png_set_tRNS(png, info, alpha.data(), entries, nullptr);
    } else if (kind.trns) {
        png_color_16 transparent{};
        transparent.gray = png_uint_16(pngTransparent(0, kind));
        transparent.red = png_uint_16(pngTransparent(0, kind));
        transparent.green = png_uint_16(pngTransparent(1, kind));
        transparent.blue = png_uint_16(pngTransparent(2, kind));
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    if (kind.depth == 16)
        png_set_swap(png); // rows below hold native-endian 16-bit samples

    const int channels = pngChannels(kind);
    const size_t rowBytes = (size_t(width) * channels * kind.depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < height; ++y) {
        png_byte *row = rows[size_t(y)].data();
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = pngStored(x, y, c, kind);
                if (kind.depth == 16) {
                    reinterpret_cast<png_uint_16 *>(row)[size_t(x) * channels + c] = png_uint_16(v);
                } else if (kind.depth == 8) {
                    row[size_t(x) * channels + c] = png_byte(v);
                } else {
                    const size_t bit = size_t(x) * kind.depth;
                    row[bit / 8] |= png_byte(v << (8 - kind.depth - int(bit % 8)));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace ombrix::test
