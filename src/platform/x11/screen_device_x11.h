#pragma once
#include "platform/screen_device.h"
#include "platform/x11/x11_pixel_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace ombrix::screenshot {

// The screen device over the X server: the "screen DC" is the root window,
// a memory DC holds one selected bitmap, and a bitmap is a client-side pixel
// block that the block copy fills from the root window (through MIT-SHM when
// the server offers it and its pixels are 8-bit BGRX already, else GetImage,
// converting 16-, 24- and 30-bit layouts to 8-bit BGRA). Uses a connection of its own so it
// also works without a Qt application.
class X11ScreenDevice final : public ScreenDevice {
public:
    X11ScreenDevice();
    ~X11ScreenDevice() override;
    X11ScreenDevice(const X11ScreenDevice &) = delete;
    X11ScreenDevice &operator=(const X11ScreenDevice &) = delete;

    int getSystemMetrics(int index) override;
    void releaseIdleMemory() override;
    DeviceHandle getScreenDC() override;
    int releaseScreenDC(DeviceHandle dc) override;
    DeviceHandle createCompatibleDC(DeviceHandle dc) override;
    DeviceHandle createCompatibleBitmap(DeviceHandle dc, int width, int height) override;
    DeviceHandle selectObject(DeviceHandle dc, DeviceHandle object) override;
    bool bitBlt(DeviceHandle dest, int x, int y, int width, int height, DeviceHandle source, int xSource,
                int ySource, std::uint32_t rop) override;
    int getDIBits(DeviceHandle dc, DeviceHandle bitmap, unsigned startLine, unsigned lines, void *bits,
                  DibInfo *info, unsigned usage) override;
    bool deleteObject(DeviceHandle object) override;
    bool deleteDC(DeviceHandle dc) override;
    void *allocateBlock(std::size_t bytes) override;
    void freeBlock(void *block) override;

    // False when MIT-SHM is not in use (no extension, or attaching failed).
    bool usesSharedMemory() const { return m_shmUsable; }

private:
    struct Bitmap {
        int width = 0, height = 0;
        std::uint8_t *pixels = nullptr; // width * height * 4, blue-green-red-pad
        std::vector<std::uint8_t> heap;  // when not in the shared segment
        bool inShared = false;
    };
    struct Object {
        enum Kind { ScreenDC, MemoryDC, BitmapObject } kind;
        DeviceHandle selected = 0; // memory DC: its bitmap
        std::unique_ptr<Bitmap> bitmap;
    };

    bool connect();
    bool ensureShared(std::size_t bytes);
    void dropShared();
    bool copyRoot(Bitmap &dest, int x, int y, int width, int height, int xSource, int ySource);
    Object *find(DeviceHandle h, Object::Kind kind);

    xcb_connection_t *m_conn = nullptr;
    std::uint32_t m_root = 0;
    int m_rootWidth = 0, m_rootHeight = 0;
    bool m_formatOk = false;
    bool m_direct = false; // 32-bit 8-8-8 pixels: copied as they are
    bool m_msbFirst = false;
    platform::XPixelFormat m_format;
    std::unique_ptr<platform::PixelConverter> m_converter;
    bool m_shmChecked = false;
    bool m_shmUsable = false;
    std::uint32_t m_shmSeg = 0;
    int m_shmId = -1;
    std::uint8_t *m_shmAddr = nullptr;
    std::size_t m_shmSize = 0;
    bool m_shmInUse = false;
    std::map<DeviceHandle, Object> m_objects;
    void *m_spareBlock = nullptr; // the last pixel block, kept for the next capture
    std::size_t m_spareSize = 0;
    void *m_lastLarge = nullptr;
    std::size_t m_lastLargeSize = 0;
    DeviceHandle m_next = 0x100;
};

inline constexpr DeviceHandle kStockBitmap = 0x10; // what a new memory DC holds

} // namespace ombrix::screenshot
