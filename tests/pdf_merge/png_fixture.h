#pragma once
// PNG files of every kind the format allows, written with libpng itself so the
// fixture does not depend on which formats Qt's writer happens to pick.
#include <QByteArray>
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
    const int maxValue = (1 << kind.depth) - 1;
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        const int entries = 1 << kind.depth;
        std::vector<png_color> palette(static_cast<size_t>(entries));
        std::vector<png_byte> alpha(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i) {
            // Two colours at depth 1: black ink on white, as a scanned signature.
            palette[size_t(i)] = entries == 2 ? png_color{png_byte(i ? 255 : 20), png_byte(i ? 255 : 30),
                                                          png_byte(i ? 255 : 90)}
                                              : png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 91)};
            alpha[size_t(i)] = entries == 2 ? png_byte(i ? 0 : 255) : png_byte((i * 53) & 0xFF);
        }
        png_set_PLTE(png, info, palette.data(), entries);
        if (kind.trns)
            png_set_tRNS(png, info, alpha.data(), entries, nullptr);
    } else if (kind.trns) {
        png_color_16 transparent{};
        // White transparent for grey (the scanned-signature case); one sample value for RGB.
        transparent.gray = png_uint_16(maxValue);
        transparent.red = png_uint_16(pngSample(0, 0, 0, kind.depth));
        transparent.green = png_uint_16(pngSample(0, 0, 1, kind.depth));
        transparent.blue = png_uint_16(pngSample(0, 0, 2, kind.depth));
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    if (kind.depth == 16)
        png_set_swap(png); // rows below hold native-endian 16-bit samples

    const int channels = png_get_channels(png, info);
    const int bitsPerPixel = channels * kind.depth;
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < height; ++y) {
        png_byte *row = rows[size_t(y)].data();
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                unsigned v = pngSample(x, y, c, kind.depth);
                const bool alphaChannel = (kind.colorType & PNG_COLOR_MASK_ALPHA) && c == channels - 1;
                if (alphaChannel && ((x / 3 + y / 2) % 4 == 0))
                    v = 0; // some fully transparent pixels besides the partial ones
                if (kind.colorType == PNG_COLOR_TYPE_PALETTE && kind.depth == 1)
                    v = ((x / 2 + y) % 3 == 0) ? 0u : 1u; // ink strokes on a transparent ground
                else if (kind.colorType == PNG_COLOR_TYPE_GRAY && kind.depth == 1 && kind.trns)
                    v = ((x + y / 2) % 3 == 0) ? 0u : 1u;
                if (kind.depth == 16) {
                    auto *s = reinterpret_cast<png_uint_16 *>(row) + size_t(x) * channels + c;
                    *s = png_uint_16(v);
                } else if (kind.depth == 8) {
                    row[size_t(x) * channels + c] = png_byte(v);
                } else {
                    const size_t bit = size_t(x) * kind.depth;
                    const int shift = 8 - kind.depth - int(bit % 8);
                    row[bit / 8] |= png_byte(v << shift);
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
