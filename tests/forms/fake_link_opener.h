#pragma once
// Stands in for the system's default handler: records every link it is given
// and can be told to fail.

#include "forms/link_opener.h"

#include <QStringList>

namespace ombrix::forms::test {

class FakeLinkOpener final : public LinkOpener {
public:
    FakeLinkOpener() { setLinkOpener(this); }
    ~FakeLinkOpener() override { setLinkOpener(nullptr); }

    bool open(const QUrl &url, QString *error) override
    {
        opened.append(url.toString(QUrl::FullyEncoded));
        if (failWith.isEmpty())
            return true;
        if (error)
            *error = failWith;
        return false;
    }

    QStringList opened;
    QString failWith;
};

} // namespace ombrix::forms::test
