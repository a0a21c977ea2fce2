#pragma once
#include "desktop_setup_service.h"

#include <QStringList>
#include <stdexcept>

namespace ombrix::platform {

// Keeps the binding and the answer in memory; `failWith` makes the writes throw.
class FakeDesktopSetupService final : public DesktopSetupService {
public:
    bool offered = true;
    QString key, failWith;
    QStringList command;
    ScreenshotPermission permission = ScreenshotPermission::NotAsked;
    QStringList calls;

    bool keybindingOffered() override { return offered; }
    QString boundKey(const QStringList &c) override { return c == command ? key : QString(); }
    void bindKey(const QString &k, const QStringList &c) override
    {
        calls << "bind " + k + " " + c.join(' ');
        fail();
        key = k;
        command = c;
    }
    void unbindKey() override
    {
        calls << "unbind";
        fail();
        key.clear();
        command.clear();
    }
    ScreenshotPermission screenshotPermission() override { return permission; }
    void forgetScreenshotAnswer() override
    {
        calls << "forget";
        fail();
        permission = ScreenshotPermission::NotAsked;
    }

private:
    void fail()
    {
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
    }
};

} // namespace ombrix::platform
