/*
 * Stands in for the screen device, the display list and standard output, so that a capture runs
 * without a real desktop and leaves a readable trace. The device hands out fixed handles and
 * writes each call as one line of text with its arguments, so a test compares strings instead of
 * handles. The size given when the bitmap is created is kept and later drives both the header
 * check and the pixel pattern in getDIBits. Tests set the faults, displays and cursor before the
 * capture starts and read the recorded calls, problems and unfreed blocks afterwards.
 */
#pragma once
// Test doubles for the capture: a screen device that records its calls and
// can fail at any of them, a display-geometry service, and a stdout catcher
// for diagnostic lines.
#include "display_geometry.h"
#include "platform/screen_device.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace ombrix::test {

// Calls are recorded before the fault is looked at, so a call that fails still shows in the list.
// Releasing and deleting report success whatever failAt says, which lets the cleanup after a fault
// be observed.
class FakeScreenDevice final : public screenshot::ScreenDevice {
public:
    // Name of the call that returns 0: "GetDC", "CreateCompatibleDC",
    // "CreateCompatibleBitmap", "BitBlt", "GetDIBits", "alloc".
    QString failAt;
    QStringList calls;
    int screenWidth = 1920, screenHeight = 1080;
    // Names of header fields that differed from what checkHeader expects. An empty list means
    // nothing was found, but also that getDIBits may never have been reached.
    QStringList headerProblems;

    static constexpr screenshot::DeviceHandle kScreen = 0x11, kMemory = 0x22, kBitmap = 0x33, kStock = 0x44;

    int getSystemMetrics(int index) override
    {
        calls << QStringLiteral("GetSystemMetrics %1").arg(index);
        return index == screenshot::kSmCxScreen ? screenWidth : index == screenshot::kSmCyScreen ? screenHeight : 0;
    }
    screenshot::DeviceHandle getScreenDC() override
    {
        calls << QStringLiteral("GetDC");
        return failAt == QLatin1String("GetDC") ? 0 : kScreen;
    }
    int releaseScreenDC(screenshot::DeviceHandle dc) override
    {
        calls << QStringLiteral("ReleaseDC ") + name(dc);
        return 1;
    }
    screenshot::DeviceHandle createCompatibleDC(screenshot::DeviceHandle dc) override
    {
        calls << QStringLiteral("CreateCompatibleDC ") + name(dc);
        return failAt == QLatin1String("CreateCompatibleDC") ? 0 : kMemory;
    }
    screenshot::DeviceHandle createCompatibleBitmap(screenshot::DeviceHandle dc, int w, int h) override
    {
        calls << QStringLiteral("CreateCompatibleBitmap %1 %2x%3").arg(name(dc)).arg(w).arg(h);
        // Kept even when the call is about to fail, since getDIBits has no size argument of its
        // own for the width.
        m_width = w;
        m_height = h;
        return failAt == QLatin1String("CreateCompatibleBitmap") ? 0 : kBitmap;
    }
    screenshot::DeviceHandle selectObject(screenshot::DeviceHandle dc, screenshot::DeviceHandle object) override
    {
        calls << QStringLiteral("SelectObject %1 %2").arg(name(dc), name(object));
        // Gives back what was selected before, as GDI does. The first call returns kStock, so a
        // caller that puts the old object back shows up as "SelectObject memory previous".
        const auto previous = m_selected;
        m_selected = object;
        return previous;
    }
    bool bitBlt(screenshot::DeviceHandle dest, int x, int y, int w, int h, screenshot::DeviceHandle source,
                int xs, int ys, std::uint32_t rop) override
    {
        // The raster operation is padded to eight hex digits, so 0x40cc0020 ends the line as
        // "40cc0020".
        calls << QStringLiteral("BitBlt %1 %2,%3 %4x%5 %6 %7,%8 %9")
                     .arg(name(dest)).arg(x).arg(y).arg(w).arg(h).arg(name(source)).arg(xs).arg(ys)
                     .arg(rop, 8, 16, QLatin1Char('0'));
        return failAt != QLatin1String("BitBlt");
    }
    int getDIBits(screenshot::DeviceHandle dc, screenshot::DeviceHandle bitmap, unsigned start, unsigned lines,
                  void *bits, screenshot::DibInfo *info, unsigned usage) override
    {
        // Also records what is selected at this moment, so a test can tell whether the bitmap was
        // taken out of the memory context before its bits were read.
        calls << QStringLiteral("GetDIBits %1 %2 %3 %4 usage %5 selected %6")
                     .arg(name(dc), name(bitmap)).arg(start).arg(lines).arg(usage).arg(name(m_selected));
        checkHeader(*info);
        if (failAt == QLatin1String("GetDIBits"))
            return 0;
        auto *p = static_cast<std::uint8_t *>(bits);
        // Writes m_width * m_height * 4 bytes whatever number of lines was asked for, so the
        // caller's buffer must hold the whole bitmap: 384 bytes for 12 x 8. Column and row are
        // stored in the pixel itself, which makes swapped axes or channels visible. The values
        // wrap at 256.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x, p += 4) {
                p[0] = std::uint8_t(x);       // blue
                p[1] = std::uint8_t(y);       // green
                p[2] = 0x80;                  // red
                p[3] = std::uint8_t(0x40 + x); // fourth byte
            }
        return int(lines);
    }
    bool deleteObject(screenshot::DeviceHandle object) override
    {
        calls << QStringLiteral("DeleteObject ") + name(object);
        return true;
    }
    bool deleteDC(screenshot::DeviceHandle dc) override
    {
        calls << QStringLiteral("DeleteDC ") + name(dc);
        return true;
    }
    void *allocateBlock(std::size_t bytes) override
    {
        calls << QStringLiteral("alloc %1").arg(bytes);
        // The header block is still handed out under this fault, so the failure comes with one
        // block already held and the caller has to free it.
        if (failAt == QLatin1String("alloc") && bytes != sizeof(screenshot::DibInfo))
            return nullptr;
        void *block = std::calloc(1, bytes);
        // The label is chosen by size alone and is what "free info" or "free pixels" is built
        // from.
        m_blocks.push_back({block, bytes == sizeof(screenshot::DibInfo) ? "info" : "pixels"});
        return block;
    }
    void freeBlock(void *block) override
    {
        // Only blocks still in the list are released. A pointer that is foreign or was freed
        // before is noted as unknown and left alone, so a double free becomes a line in calls
        // instead of a crash.
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (it->first == block) {
                calls << QStringLiteral("free ") + QLatin1String(it->second);
                m_blocks.erase(it);
                std::free(block);
                return;
            }
        calls << QStringLiteral("free unknown");
    }
    ~FakeScreenDevice() override
    {
        // Releases what the capture left behind, after allBlocksFreed() has had its chance to
        // report it.
        for (auto &b : m_blocks)
            std::free(b.first);
    }
    bool allBlocksFreed() const { return m_blocks.empty(); }

private:
    static QString name(screenshot::DeviceHandle h)
    {
        switch (h) {
        case kScreen: return QStringLiteral("screen");
        case kMemory: return QStringLiteral("memory");
        case kBitmap: return QStringLiteral("bitmap");
        case kStock: return QStringLiteral("previous");
        default: return QStringLiteral("0x%1").arg(h, 0, 16);
        }
    }
    void checkHeader(const screenshot::DibInfo &info)
    {
        const auto &h = info.header;
        if (h.biSize != 40) headerProblems << "biSize";
        if (h.biWidth != m_width) headerProblems << "biWidth";
        // A negative height means rows run from top to bottom, which is the order in which
        // getDIBits fills them.
        if (h.biHeight != -m_height) headerProblems << "biHeight";
        if (h.biPlanes != 1) headerProblems << "biPlanes";
        if (h.biBitCount != 32) headerProblems << "biBitCount";
        if (h.biCompression != 0) headerProblems << "biCompression";
        if (h.biSizeImage || h.biXPelsPerMeter || h.biYPelsPerMeter || h.biClrUsed || h.biClrImportant)
            headerProblems << "other fields";
        if (info.colors[0] || info.colors[1] || info.colors[2] || info.colors[3])
            headerProblems << "colour table";
    }
    int m_width = 0, m_height = 0;
    screenshot::DeviceHandle m_selected = kStock;
    std::vector<std::pair<void *, const char *>> m_blocks;
};

class FakeDisplayGeometry final : public platform::DisplayGeometryService {
public:
    platform::ScreenPoint cursor;
    std::vector<platform::DisplayInfo> list;
    QStringList calls;
    // Called after the request is recorded and before cursor is read, so it can look at the state
    // of the program at that moment or still move the cursor.
    std::function<void()> onCursor; // runs when the capture asks for the cursor
    platform::ScreenPoint cursorPosition() override
    {
        calls << QStringLiteral("cursor");
        if (onCursor)
            onCursor();
        return cursor;
    }
    std::vector<platform::DisplayInfo> displays() override
    {
        calls << QStringLiteral("displays");
        return list;
    }
};

// Collects what is written to standard output (where diagnostic lines go)
// while it lives.
class StdoutCatcher {
public:
    // Flushes first, so text already buffered goes to the real output and not into the file. The
    // old descriptor is duplicated before descriptor 1 is pointed at the temporary file.
    StdoutCatcher()
    {
        std::fflush(stdout);
        m_file = std::tmpfile();
        m_saved = ::dup(1);
        ::dup2(::fileno(m_file), 1);
    }
    ~StdoutCatcher() { restore(); if (m_file) std::fclose(m_file); }
    // Returns everything caught since construction, not just what is new since the last call. The
    // file and descriptor 1 share one offset, and reading to the end leaves it where later output
    // continues.
    QString text()
    {
        std::fflush(stdout);
#ifndef Q_OS_WIN
        ::fsync(1);
#endif
        std::fseek(m_file, 0, SEEK_END);
        const long n = std::ftell(m_file);
        std::rewind(m_file);
        QByteArray bytes(n, '\0');
        if (n > 0 && std::fread(bytes.data(), 1, size_t(n), m_file) != size_t(n))
            bytes.clear();
        return QString::fromUtf8(bytes);
    }
    // Can be called more than once: m_saved becomes -1 the first time, and the destructor then has
    // nothing left to undo. The flush comes before the switch so that buffered text still lands in
    // the file.
    void restore()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, 1);
            ::close(m_saved);
            m_saved = -1;
        }
    }

private:
    std::FILE *m_file = nullptr;
    int m_saved = -1;
};

} // namespace ombrix::test
