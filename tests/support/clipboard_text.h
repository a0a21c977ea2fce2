#pragma once
// The clipboard's text as a pasting program would read it: on X11 from
// another client (xclip), while our own event loop keeps running to answer
// it. The Windows build's suites run on Qt's offscreen platform under Wine,
// whose clipboard lives in the process: read it there (the Wine black-box
// tests read the real one from the X side).
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace ombrix::test {

inline QString clipboardText()
{
#ifdef Q_OS_WIN
    return QGuiApplication::clipboard()->text();
#else
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!xclip.waitForStarted(5000))
        return QStringLiteral("<xclip did not start>");
    QElapsedTimer t;
    t.start();
    while (xclip.state() != QProcess::NotRunning && t.elapsed() < 10000)
        QTest::qWait(20);
    return QString::fromUtf8(xclip.readAllStandardOutput());
#endif
}

} // namespace ombrix::test
