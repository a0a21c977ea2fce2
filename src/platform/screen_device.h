#pragma once
// The pixel-copy calls of a capture, one call per step, so the same capture
// code drives Windows GDI, the X server and a recording fake in tests.
// Plain C++ only: the Win32 implementation is built without Qt.
#include <cstddef>
#include <cstdint>

namespace ombrix::screenshot {

// A device context, bitmap or other object of the device; 0 means failure.
using DeviceHandle = std::uintptr_t;

inline constexpr int kSmCxScreen = 0;   // SM_CXSCREEN
inline constexpr int kSmCyScreen = 1;   // SM_CYSCREEN
inline constexpr std::uint32_t kSrcCopyCaptureBlt = 0x40CC0020; // SRCCOPY | CAPTUREBLT
inline constexpr unsigned kDibRgbColors = 0; // DIB_RGB_COLORS
inline constexpr std::uint32_t kBiRgb = 0;

// The 44-byte BITMAPINFO: a 40-byte header and one colour-table entry.
#pragma pack(push, 1)
struct DibHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
struct DibInfo {
    DibHeader header;
    std::uint8_t colors[4] = {0, 0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(DibHeader) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(DibInfo) == 44, "BITMAPINFO with one entry is 44 bytes");

class ScreenDevice {
public:
    virtual ~ScreenDevice() = default;

    virtual int getSystemMetrics(int index) = 0;
    // The device context of the whole screen (GetDC(NULL)).
    virtual DeviceHandle getScreenDC() = 0;
    // ReleaseDC(NULL, dc).
    virtual int releaseScreenDC(DeviceHandle dc) = 0;
    virtual DeviceHandle createCompatibleDC(DeviceHandle dc) = 0;
    virtual DeviceHandle createCompatibleBitmap(DeviceHandle dc, int width, int height) = 0;
    // Returns the object previously selected (0 on failure).
    virtual DeviceHandle selectObject(DeviceHandle dc, DeviceHandle object) = 0;
    virtual bool bitBlt(DeviceHandle dest, int x, int y, int width, int height, DeviceHandle source,
                        int xSource, int ySource, std::uint32_t rop) = 0;
    // Lines copied, 0 on failure.
    virtual int getDIBits(DeviceHandle dc, DeviceHandle bitmap, unsigned startLine, unsigned lines,
                          void *bits, DibInfo *info, unsigned usage) = 0;
    virtual bool deleteObject(DeviceHandle object) = 0;
    virtual bool deleteDC(DeviceHandle dc) = 0;

    // Zero-filled memory blocks of one capture (the header and the pixels);
    // nullptr on failure.
    virtual void *allocateBlock(std::size_t bytes) = 0;
    virtual void freeBlock(void *block) = 0;

    // Between captures: gives back what a device keeps ready for the next
    // one (pixel memory), keeping only what makes the next copy fast to set
    // up. Never called while a capture's objects are alive.
    virtual void releaseIdleMemory() {}
};

} // namespace ombrix::screenshot
