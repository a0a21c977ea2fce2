#pragma once
// The window service on Windows: Qt creates the native window, the Qt-free
// win32::Window drives it through its HWND (styles, aspect lock while
// sizing, minimum track size, top-most, taskbar button).
#include "platform/qt_window_service.h"
#include "platform/win32/window_win32.h"

#include <memory>

namespace ombrix::platform {

class Win32WindowService final : public QtWindowService {
public:
    Win32WindowService();
    ~Win32WindowService() override;

    void setIcon(const QString &path) override;
    void setAspectRatio(double ratio) override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;
    void setTitle(const QString &title) override;
    void setSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    Bounds bounds() const override;
    void center() override;
    bool isMinimized() const override;
    bool isMaximized() const override;
    void unmaximize() override;
    void restore() override;
    void show() override;
    void focus() override;

private:
    void apply(Change change) override;
    void windowAttached() override;
    win32::Window &native() const;

    std::unique_ptr<win32::Window> m_native;
};

} // namespace ombrix::platform
