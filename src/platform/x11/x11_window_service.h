#pragma once
#include "qt_window_service.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>

namespace ombrix::platform {

// The main window on X11 through Qt, plus the two things Qt cannot say:
// the WM_NORMAL_HINTS aspect ratio and _NET_WM_STATE_SKIP_TASKBAR.
class X11WindowService final : public QtWindowService, public QAbstractNativeEventFilter {
public:
    X11WindowService();
    ~X11WindowService() override;

    void setAspectRatio(double ratio) override;
    void setSize(double width, double height) override;
    void setBounds(const Bounds &bounds) override;
    void center() override;
    void show() override;
    void focus() override;
    void keepScreenUntilDrawn(const Bounds &bounds) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void apply(Change change) override;
    void initialize() override;
    void prepareReadySteps() override;
    void applyFlags();
    void applyAspectHint();
    void applySkipTaskbar();
    void applySizeLimits();
    void admitSizeIntoAspect(const QSize &size);
    void prepareForSize(const QSize &size);
    void releaseHeldScreen();

    double m_aspectLow = 0, m_aspectHigh = 0; // the range in the hint
    bool m_filterInstalled = false;
    bool m_reapplying = false;
    // The screen given to the window as its background until it has drawn
    // itself at the held bounds.
    bool m_holdingScreen = false;
    Bounds m_heldBounds;
    QPointer<QObject> m_frameGate; // holds back frames until Qt knows the size
};

// The nearest fraction p / q (q <= 10000) to a ratio, for the integer aspect hint.
std::pair<int, int> aspectFraction(double ratio);

} // namespace ombrix::platform
