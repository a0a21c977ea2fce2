// The GDI screen device under Wine: a window of four known colours is painted
// on the X display, copied back through the device in the capture's own
// order of calls, and its pixels read as blue, green, red, alpha.
#include "platform/win32/screen_device_win32.h"
#include "wine_check.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "win32_pump.h"

#include <cstring>

using namespace ombrix::screenshot;

namespace {

constexpr int kX = 140, kY = 120, kW = 240, kH = 160;
// Top-left, top-right, bottom-left, bottom-right.
constexpr COLORREF kColours[4] = {RGB(0xE0, 0x10, 0x20), RGB(0x12, 0x34, 0x56), RGB(0x20, 0xC0, 0x40),
                                  RGB(0xFE, 0xFD, 0x01)};

LRESULT CALLBACK paintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        for (int q = 0; q < 4; ++q) {
            RECT r{(q % 2) * kW / 2, (q / 2) * kH / 2, (q % 2 + 1) * kW / 2, (q / 2 + 1) * kH / 2};
            HBRUSH b = CreateSolidBrush(kColours[q]);
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}


} // namespace

int wmain()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = paintProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OmbrixGdiTarget";
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"gdi target", WS_POPUP,
                                kX, kY, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
    CHECK(hwnd != nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    ombrix::test::pumpMessages(1500);
    RECT placed{};
    GetWindowRect(hwnd, &placed);
    CHECK_EQ(placed.left, kX);
    CHECK_EQ(placed.top, kY);

    std::unique_ptr<ScreenDevice> device = makeGdiScreenDevice();
    CHECK(device->getSystemMetrics(kSmCxScreen) >= kX + kW);
    CHECK(device->getSystemMetrics(kSmCyScreen) >= kY + kH);

    // The capture's sequence: screen DC, memory DC, bitmap, select, block
    // copy, header and pixel blocks, GetDIBits, then every release.
    const DeviceHandle screen = device->getScreenDC();
    CHECK(screen != 0);
    const DeviceHandle memory = device->createCompatibleDC(screen);
    CHECK(memory != 0);
    const DeviceHandle bitmap = device->createCompatibleBitmap(screen, kW, kH);
    CHECK(bitmap != 0);
    const DeviceHandle previous = device->selectObject(memory, bitmap);
    CHECK(previous != 0);
    CHECK(device->bitBlt(memory, 0, 0, kW, kH, screen, kX, kY, kSrcCopyCaptureBlt));

    auto *info = static_cast<DibInfo *>(device->allocateBlock(sizeof(DibInfo)));
    auto *pixels = static_cast<unsigned char *>(device->allocateBlock(std::size_t(kW) * kH * 4));
    CHECK(info && pixels);
    if (!info || !pixels)
        return winecheck::finish("gdi capture");
    info->header.biSize = sizeof(DibHeader);
    info->header.biWidth = kW;
    info->header.biHeight = -kH;
    info->header.biPlanes = 1;
    info->header.biBitCount = 32;
    info->header.biCompression = kBiRgb;
    CHECK_EQ(device->getDIBits(memory, bitmap, 0, kH, pixels, info, kDibRgbColors), kH);

    // Every pixel of each quadrant (rows top-down, no gaps) in B, G, R, A order,
    // and A opaque: GDI leaves it 0, the device must not.
    int wrong = 0, transparent = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const COLORREF c = kColours[(y >= kH / 2) * 2 + (x >= kW / 2)];
            const unsigned char *p = pixels + (std::size_t(y) * kW + x) * 4;
            if (p[0] != GetBValue(c) || p[1] != GetGValue(c) || p[2] != GetRValue(c))
                ++wrong;
            if (p[3] != 0xFF)
                ++transparent;
        }
    }
    CHECK_EQ(wrong, 0);
    CHECK_EQ(transparent, 0);
    const unsigned char *corner = pixels + (std::size_t(kH - 1) * kW + (kW - 1)) * 4;
    CHECK_EQ(corner[0], 0x01);
    CHECK_EQ(corner[1], 0xFD);
    CHECK_EQ(corner[2], 0xFE);

    device->freeBlock(pixels);
    device->freeBlock(info);
    CHECK_EQ(device->selectObject(memory, previous), bitmap);
    CHECK(device->deleteObject(bitmap));
    CHECK(device->deleteDC(memory));
    CHECK_EQ(device->releaseScreenDC(screen), 1);

    // A second, tiny capture of the screen's corner (the desktop, not our
    // window) is opaque as well.
    {
        const DeviceHandle s = device->getScreenDC();
        const DeviceHandle m = device->createCompatibleDC(s);
        const DeviceHandle b = device->createCompatibleBitmap(s, 4, 4);
        const DeviceHandle prev = device->selectObject(m, b);
        CHECK(device->bitBlt(m, 0, 0, 4, 4, s, 0, 0, kSrcCopyCaptureBlt));
        DibInfo small{};
        small.header.biSize = sizeof(DibHeader);
        small.header.biWidth = 4;
        small.header.biHeight = -4;
        small.header.biPlanes = 1;
        small.header.biBitCount = 32;
        unsigned char px[4 * 4 * 4];
        std::memset(px, 0, sizeof px);
        CHECK_EQ(device->getDIBits(m, b, 0, 4, px, &small, kDibRgbColors), 4);
        int opaque = 0;
        for (int i = 0; i < 16; ++i)
            opaque += px[i * 4 + 3] == 0xFF;
        CHECK_EQ(opaque, 16);
        device->selectObject(m, prev);
        device->deleteObject(b);
        device->deleteDC(m);
        device->releaseScreenDC(s);
    }

    // A failed step answers 0 / false, which the capture turns into "no image".
    CHECK_EQ(device->createCompatibleDC(DeviceHandle(0x1234)), 0);
    CHECK(!device->bitBlt(DeviceHandle(0x1234), 0, 0, 4, 4, DeviceHandle(0x5678), 0, 0, kSrcCopyCaptureBlt));

    DestroyWindow(hwnd);
    return winecheck::finish("gdi capture");
}
