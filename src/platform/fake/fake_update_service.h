#pragma once
#include "update_service.h"

#include <QStringList>
#include <stdexcept>

namespace ombrix::platform {

// Records every call as text ("setFeedUrl https://…", "checkForUpdates interactive")
// and throws std::runtime_error(failWith) from checkForUpdates when failWith is set.
class FakeUpdateService final : public UpdateService {
public:
    QStringList calls;
    QString feedUrl;
    QString failWith;

    void setFeedUrl(const QString &url) override
    {
        calls << QStringLiteral("setFeedUrl ") + url;
        feedUrl = url;
    }
    void checkForUpdates(bool inBackground) override
    {
        calls << (inBackground ? QStringLiteral("checkForUpdates background")
                               : QStringLiteral("checkForUpdates interactive"));
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
    }
};

} // namespace ombrix::platform
