#include <QtTest>
class TestCaptureE2e : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestCaptureE2e)
#include "tst_capture_e2e.moc"
