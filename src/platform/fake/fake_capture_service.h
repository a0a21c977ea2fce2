#pragma once
#include "capture_service.h"

#include <QList>
#include <QStringList>

namespace ombrix::platform {

// Answers each capture with the next queued result (the last one again when
// the queue runs out), at once or when told, and records the calls.
class FakeCaptureService final : public CaptureService {
public:
    QString fakeName = QStringLiteral("fake");
    QList<CaptureResult> results;
    // Hold answers until answerPending().
    bool deferred = false;
    // What prepare() answers.
    bool usable = true;
    QString unusableWhy;
    QStringList calls;
    int releases = 0;

    QString name() const override { return fakeName; }
    void prepare(std::function<void(bool, const QString &)> ready) override
    {
        calls << QStringLiteral("prepare");
        if (ready)
            ready(usable, unusableWhy);
    }
    void capture(std::function<void(CaptureResult)> done) override
    {
        calls << QStringLiteral("capture");
        m_pending.append(std::move(done));
        if (!deferred)
            answerPending();
    }
    void answerPending()
    {
        while (!m_pending.isEmpty()) {
            auto done = m_pending.takeFirst();
            CaptureResult r = results.isEmpty() ? CaptureResult::failed(CaptureFailure::Kind::Failed,
                                                                        QStringLiteral("nothing queued"))
                                                : results.size() > 1 ? results.takeFirst() : results.first();
            done(std::move(r));
        }
    }
    int pending() const { return int(m_pending.size()); }
    void releaseIdleMemory() override { ++releases; }

private:
    QList<std::function<void(CaptureResult)>> m_pending;
};

} // namespace ombrix::platform
