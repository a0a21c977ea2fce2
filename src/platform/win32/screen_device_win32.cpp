/*
 * Implements the screen device interface with direct user32, GDI and heap calls. A capture goes
 * from the screen DC through a compatible DC and bitmap to BitBlt, and getDIBits then copies the
 * pixels into plain memory. Handles cross the interface as DeviceHandle values and are cast back
 * at each call, so callers need no Windows headers. The object holds no state: whoever obtains a
 * DC, bitmap or block must hand it back through the matching release method.
 */
#include "platform/win32/screen_device_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

namespace ombrix::screenshot {

namespace {

// The interface declares its own copies of these structures and constants. getDIBits casts a
// DibInfo pointer straight to BITMAPINFO, so a difference in size has to stop the build.
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(DibHeader), "DIB header layout");
static_assert(sizeof(BITMAPINFO) == sizeof(DibInfo), "DIB info layout");
static_assert(SRCCOPY == 0x00CC0020 && CAPTUREBLT == 0x40000000, "raster operation");
static_assert(SM_CXSCREEN == kSmCxScreen && SM_CYSCREEN == kSmCyScreen, "metrics");
static_assert(DIB_RGB_COLORS == kDibRgbColors && BI_RGB == kBiRgb, "DIB constants");

template <typename T> T *asHandle(DeviceHandle h) { return reinterpret_cast<T *>(h); }
template <typename T> DeviceHandle fromHandle(T *h) { return reinterpret_cast<DeviceHandle>(h); }

class GdiScreenDevice final : public ScreenDevice {
public:
    int getSystemMetrics(int index) override { return GetSystemMetrics(index); }
    DeviceHandle getScreenDC() override { return fromHandle(GetDC(nullptr)); }
    // A DC from GetDC goes back through ReleaseDC; deleteDC is for those made by
    // createCompatibleDC.
    int releaseScreenDC(DeviceHandle dc) override { return ReleaseDC(nullptr, asHandle<HDC__>(dc)); }
    DeviceHandle createCompatibleDC(DeviceHandle dc) override
    {
        return fromHandle(CreateCompatibleDC(asHandle<HDC__>(dc)));
    }
    DeviceHandle createCompatibleBitmap(DeviceHandle dc, int width, int height) override
    {
        return fromHandle(CreateCompatibleBitmap(asHandle<HDC__>(dc), width, height));
    }
    DeviceHandle selectObject(DeviceHandle dc, DeviceHandle object) override
    {
        // Returns the object selected before. GDI expects it to be selected back before the new
        // one is deleted.
        return fromHandle(SelectObject(asHandle<HDC__>(dc), reinterpret_cast<HGDIOBJ>(object)));
    }
    bool bitBlt(DeviceHandle dest, int x, int y, int width, int height, DeviceHandle source, int xSource,
                int ySource, std::uint32_t rop) override
    {
        return BitBlt(asHandle<HDC__>(dest), x, y, width, height, asHandle<HDC__>(source), xSource, ySource,
                      DWORD(rop)) != FALSE;
    }
    int getDIBits(DeviceHandle dc, DeviceHandle bitmap, unsigned startLine, unsigned lines, void *bits,
                  DibInfo *info, unsigned usage) override
    {
        const int copied = GetDIBits(asHandle<HDC__>(dc), asHandle<HBITMAP__>(bitmap), startLine, lines, bits,
                                     reinterpret_cast<BITMAPINFO *>(info), usage);
        // GDI leaves the fourth byte of a 32-bit copy undefined (0 in practice):
        // the screen is opaque, so say so, as the X11 device does; otherwise
        // the picture, its mosaic and its PNG come out fully transparent.
        if (copied > 0 && bits && info && info->header.biBitCount == 32) {
            // Counts the lines really copied, not those asked for, so nothing past the copied data
            // is written. A width of 1920 with 1080 lines copied gives 2073600 pixels. Rows of
            // 32-bit pixels need no padding, so one running index covers them all.
            const std::size_t pixels =
                std::size_t(info->header.biWidth < 0 ? -info->header.biWidth : info->header.biWidth)
                * std::size_t(copied);
            auto *p = static_cast<unsigned char *>(bits);
            for (std::size_t i = 0; i < pixels; ++i)
                p[i * 4 + 3] = 0xFF;
        }
        return copied;
    }
    bool deleteObject(DeviceHandle object) override
    {
        return DeleteObject(reinterpret_cast<HGDIOBJ>(object)) != FALSE;
    }
    bool deleteDC(DeviceHandle dc) override { return DeleteDC(asHandle<HDC__>(dc)) != FALSE; }
    void *allocateBlock(std::size_t bytes) override
    {
        // A request for 0 bytes becomes 1, so a null result means failure and not an empty block.
        return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
    }
    void freeBlock(void *block) override { HeapFree(GetProcessHeap(), 0, block); }
};

} // namespace

std::unique_ptr<ScreenDevice> makeGdiScreenDevice() { return std::make_unique<GdiScreenDevice>(); }

} // namespace ombrix::screenshot
